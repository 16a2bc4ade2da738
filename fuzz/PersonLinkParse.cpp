// Personal links arrive from e-mail and from other programs: parsing must never crash, and
// whatever it accepts must be a well-formed link that parses again to the same result.
#include "CorvanelleHelperKit/link/PersonLink.h"

#include <cstdlib>
#include <string_view>

using corvanelle::PersonLink;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = PersonLink::parse(text);
    if (!link)
        return 0;
    if (link->token.size() != 43)
        std::abort();
    if (!link->baseURL.starts_with("https://") && !link->baseURL.starts_with("http://localhost") &&
        !link->baseURL.starts_with("http://127.0.0.1"))
        std::abort();
    if (PersonLink::parse(link->link) != link)
        std::abort();
    return 0;
}

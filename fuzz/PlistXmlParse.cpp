// Strict XML reading: no crash, no sanitizer report, and whatever is accepted is written back
// (XML and binary) to an equal value.
#include "fuzz/PlistRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace corvanelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ParsedPlist parsed = Plist::parse(bytes);
        if (parsed.format == PlistFormat::xml)
            fuzz::roundTrip(parsed.root, PlistFormat::xml);
        fuzz::roundTrip(parsed.root, PlistFormat::binary);
    } catch (const PlistError&) {
    }
    return 0;
}

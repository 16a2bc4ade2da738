// Binary reading (libplist behind our shape check): no crash, no sanitizer report, and the
// round-trip property: whatever is accepted writes back, as binary and as XML, to an equal
// value, or the writer refuses it. Inputs are taken as the body of a binary property list, so
// the fuzzer need not find the header first.
#include "fuzz/PlistRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace corvanelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 6, "bplist") != 0)
        bytes.insert(0, "bplist00");
    std::optional<ParsedPlist> parsed;
    try {
        parsed.emplace(Plist::parse(bytes));
    } catch (const PlistError&) {
        return 0;
    }
    fuzz::roundTrip(parsed->root, PlistFormat::binary);
    fuzz::roundTrip(parsed->root, PlistFormat::xml);
    return 0;
}

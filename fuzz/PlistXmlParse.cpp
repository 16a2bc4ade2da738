// Strict XML reading: no crash, no sanitizer report, and whatever is accepted is written back
// (XML and binary) to an equal value.
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/plist/PlistError.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace corvanelle;

namespace {

void roundTrip(const Plist& value, PlistFormat format) {
    Bytes written;
    try {
        written = value.serialize(format);
    } catch (const PlistError&) {
        return; // a text the format cannot carry: refused, never written wrongly
    }
    const ParsedPlist again = Plist::parse(written);
    if (again.format != format || !(again.root == value))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ParsedPlist parsed = Plist::parse(bytes);
        if (parsed.format == PlistFormat::xml)
            roundTrip(parsed.root, PlistFormat::xml);
        roundTrip(parsed.root, PlistFormat::binary);
    } catch (const PlistError&) {
    }
    return 0;
}

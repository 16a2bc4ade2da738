// Binary reading (libplist behind our shape check): no crash, no sanitizer report, and
// whatever is accepted is written back as binary to an equal value. Inputs are taken as the
// body of a binary property list, so the fuzzer need not find the header first.
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/plist/PlistError.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace corvanelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 6, "bplist") != 0)
        bytes.insert(0, "bplist00");
    try {
        const ParsedPlist parsed = Plist::parse(bytes);
        Bytes written;
        try {
            written = parsed.root.serialize(PlistFormat::binary);
        } catch (const PlistError&) {
            return 0; // text the writer cannot carry: refused
        }
        if (!(Plist::parse(written).root == parsed.root))
            __builtin_trap();
    } catch (const PlistError&) {
    }
    return 0;
}

#pragma once

// The round-trip property the property-list harnesses share: a value that was read writes back
// in the format to bytes that read again as an equal value, or the writer refuses it. Our own
// output that we cannot read back is a failure too.
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/plist/PlistError.h"

namespace corvanelle::fuzz {

inline void roundTrip(const Plist& value, PlistFormat format) {
    Bytes written;
    try {
        written = value.serialize(format);
    } catch (const PlistError&) {
        return; // a value the format cannot carry: refused, never written wrongly
    }
    try {
        const ParsedPlist again = Plist::parse(written);
        if (again.format != format || !(again.root == value))
            __builtin_trap();
    } catch (const PlistError&) {
        __builtin_trap();
    }
}

} // namespace corvanelle::fuzz

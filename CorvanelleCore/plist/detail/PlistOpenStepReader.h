#pragma once

#include "CorvanelleCore/plist/Plist.h"

#include <string_view>

namespace corvanelle {

// Reads the old text (OpenStep) property-list form strictly into the same value tree as the
// other readers: dictionaries "{ key = value; }", arrays "( a, b )" (a comma may end the list),
// strings quoted with " or ' (escapes \\ \" \' \a \b \f \n \r \t \v, \ooo up to octal 177,
// \Uxxxx with exactly four hex digits, surrogates only in pairs) or unquoted from
// [A-Za-z0-9_$/:.-], data "<0fbd 7788>", and // and /* */ comments. The form knows only strings,
// so numbers and booleans read as strings. The text must be UTF-8, hold one value and nothing
// after it, keys must be unique and nesting at most maxDepth deep. Throws PlistError naming the
// line and column of the first fault.
Plist readOpenStepPlist(std::string_view bytes, int maxDepth);

} // namespace corvanelle

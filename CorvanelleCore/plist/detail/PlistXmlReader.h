#pragma once

#include "CorvanelleCore/plist/Plist.h"

#include <string_view>

namespace corvanelle {

// Reads an XML property list strictly, with expat: every value must be well formed
// (an <integer> holds only a decimal number, a <date> only the format's UTC form), every <key>
// in a <dict> has exactly one value and keys are unique, <plist> holds exactly one value and
// nothing follows it, arrays and dictionaries nest at most maxDepth deep, numbers are read
// without regard to the process locale, and entities other than XML's own are refused.
// Throws PlistError naming the line and column of the first fault.
Plist readXmlPlist(std::string_view bytes, int maxDepth);

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <string>
#include <string_view>

namespace corvanelle::testing {

// The standard XML property-list header: declaration, DOCTYPE and <plist version="1.0">, each
// line ended by LF.
inline constexpr std::string_view xmlPlistHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                                   "<plist version=\"1.0\">\n";

// header + body + "</plist>" LF: a whole XML property list around one value's text.
Bytes xmlPlistDocument(std::string_view body);

// The bytes of tests/fixtures/plist/<name>; throws when the file cannot be read.
Bytes readPlistFixture(const std::string& name);

} // namespace corvanelle::testing

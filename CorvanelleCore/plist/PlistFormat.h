#pragma once

#include <string_view>

namespace corvanelle {

// The two property-list encodings we read and write. The old text (OpenStep) form is refused
// when read, so it never needs a case here.
enum class PlistFormat { xml, binary };

constexpr std::string_view plistFormatName(PlistFormat format) noexcept {
    return format == PlistFormat::xml ? "XML" : "binary";
}

} // namespace corvanelle

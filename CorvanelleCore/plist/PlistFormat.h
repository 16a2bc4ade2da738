#pragma once

#include <string_view>

namespace corvanelle {

// The property-list encodings we read. The old text (OpenStep) form is read only: writing it
// is an error, as on the platform.
enum class PlistFormat { xml, binary, openStep };

constexpr std::string_view plistFormatName(PlistFormat format) noexcept {
    switch (format) {
    case PlistFormat::xml:
        return "XML";
    case PlistFormat::binary:
        return "binary";
    case PlistFormat::openStep:
        return "OpenStep";
    }
    return "unknown";
}

} // namespace corvanelle

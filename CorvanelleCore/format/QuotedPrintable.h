#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <string>
#include <string_view>

// The body codec of Mail's signature files.
namespace corvanelle::QuotedPrintable {

// CR LF becomes LF; lines are cut with soft breaks so none is longer than 76 characters; the
// result always ends with "=" LF.
std::string encode(std::string_view text);

// Soft breaks ("=" LF, "=" CR LF) vanish, "=XX" gives its byte, any other "=" stays literal.
Bytes decode(std::string_view text);

} // namespace corvanelle::QuotedPrintable

#pragma once

#include <string>

namespace corvanelle {

// Raw file or network bytes. A std::string holds any byte value and hands straight to the
// C libraries we call, so bytes and text share one container; the name says which is meant.
using Bytes = std::string;

} // namespace corvanelle

#pragma once

#include <string>

namespace corvanelle::testing {

// Qt aborts with a bare "could not connect to display" when the X display is gone (an Xvfb
// that died or was never started under load). Test programs that show windows ask this first.
//
// True when Qt will not use X here (another platform chosen, or none chosen and no DISPLAY
// set) or when the display accepts a connection; otherwise prints to standard error why not,
// beginning with `program` and naming the display, and answers false.
bool displayOpens(const std::string& program);

} // namespace corvanelle::testing

#pragma once

#include <string>

namespace corvanelle {

// A real as an XML property list writes it: the shortest decimal text that reads back to the
// same double (so 0.1 stays "0.1"), "-0" for negative zero, "nan", "+infinity" and
// "-infinity"; never affected by the process locale.
std::string plistRealText(double value);

} // namespace corvanelle

#pragma once

#include <map>
#include <string>

namespace corvanelle {

// The name of the application a person must give Full Disk Access to when they run the test
// tool from a terminal, read from "TERM_PROGRAM" in the given environment.
std::string fdaHostName(const std::map<std::string, std::string>& environment);

} // namespace corvanelle

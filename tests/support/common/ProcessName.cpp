#include "tests/support/common/ProcessName.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace corvanelle::testing {

void waitUntilNamed(pid_t pid, std::string_view name) {
    const std::string file = "/proc/" + std::to_string(pid) + "/comm";
    name = name.substr(0, 15); // the kernel keeps 15 bytes of a name
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string comm;
        if (!std::getline(std::ifstream(file), comm) || comm == name)
            return; // gone, or named
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace corvanelle::testing

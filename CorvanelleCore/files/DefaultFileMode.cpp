#include "CorvanelleCore/files/DefaultFileMode.h"

#include <fstream>
#include <string>

namespace corvanelle {

mode_t defaultNewFileMode() noexcept {
    mode_t mask = 022; // the usual umask, when the kernel does not report it
    try {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Umask:", 0) == 0) {
                mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
                break;
            }
    } catch (...) {
    }
    return 0666 & ~mask;
}

} // namespace corvanelle

#include "Corvanelle/app/LaunchMessage.h"

#include <cstring>

namespace corvanelle {

std::string takeLaunchMessage(int argc, char** argv) {
    std::string message = argc > 1 ? std::string(argv[1]) : std::string(reopenMessage);
    for (int i = 1; i < argc; ++i)
        std::memset(argv[i], 0, std::strlen(argv[i]));
    return message;
}

} // namespace corvanelle

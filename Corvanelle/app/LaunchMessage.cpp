#include "Corvanelle/app/LaunchMessage.h"

#include "Corvanelle/platform/SingleInstance.h"

#include <cstring>

namespace corvanelle {

QString takeLaunchMessage(int argc, char** argv) {
    const QString message = argc > 1 ? QString::fromLocal8Bit(argv[1]) : SingleInstance::reopenMessage();
    for (int i = 1; i < argc; ++i)
        std::memset(argv[i], 0, std::strlen(argv[i]));
    return message;
}

} // namespace corvanelle

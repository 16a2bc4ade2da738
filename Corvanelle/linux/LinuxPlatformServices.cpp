#include "Corvanelle/platform/PlatformServices.h"

namespace corvanelle {

PlatformServices makePlatformServices() {
    PlatformServices services;
    return services;
}

} // namespace corvanelle

#include "Corvanelle/app/Updater.h"

namespace corvanelle {

// Updates come with the distribution's package (apt), not from the application.
std::unique_ptr<UpdateController> makeUpdateController() {
    return nullptr;
}

} // namespace corvanelle

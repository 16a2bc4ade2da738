#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace corvanelle {

// A software-update service that checks, downloads and installs new versions on its own.
class UpdateController {
public:
    virtual ~UpdateController() = default;
    // The user's "Check for updates".
    virtual void checkForUpdates() = 0;
};

// The application's side of software updates: the controller, once launch has finished, and
// the one decision it makes for it, that a downloaded update is installed at once. Without a
// controller (as where the system's package manager brings updates) nothing is offered.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    UpdateController* controller() const { return controller_.get(); }
    // Keeps `controller` for the life of the updater; a null one offers no check.
    void setController(std::unique_ptr<UpdateController> controller) { controller_ = std::move(controller); }

    // The status window's "Check for updates": empty without a controller (no button). The
    // action holds the updater weakly, so it does nothing once the updater is gone.
    std::function<void()> checkForUpdatesAction();

    // The controller asks whether it may hold a downloaded update until the next quit: the
    // update is installed at once instead. Always true (the installation is taken over).
    static bool installUpdateNow(const std::function<void()>& installImmediately);

private:
    std::unique_ptr<UpdateController> controller_;
};

// This platform's update controller; null where the system's packages bring updates.
std::unique_ptr<UpdateController> makeUpdateController();

} // namespace corvanelle

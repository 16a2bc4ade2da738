#pragma once

#include "Corvanelle/ui/WindowSource.h"

namespace corvanelle {

class AppModel;

// The windows' view of the application model: a copy of its fields and of the engine's last
// snapshot, and its operations as the windows' actions. Changes of the model reach the windows
// once per turn of the event loop, however many fields changed.
class AppModelWindowSource : public WindowSource {
    Q_OBJECT
public:
    // `model` outlives the source.
    explicit AppModelWindowSource(AppModel& model, QObject* parent = nullptr);

    WindowState state() const override;
    const WindowActions& actions() const override { return actions_; }
    TimePoint now() const override;

    // Whether a tray exists for "Show in system tray" and a login-item service for "Start at
    // login"; both are offered unless told otherwise.
    void setMenuBarAvailable(bool available);
    void setLoginItemAvailable(bool available);

private:
    void scheduleChanged();

    AppModel& model_;
    WindowActions actions_;
    bool menuBarAvailable_ = true;
    bool loginItemAvailable_ = true;
    bool changePending_ = false;
};

} // namespace corvanelle

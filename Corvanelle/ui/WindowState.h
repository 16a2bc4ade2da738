#pragma once

#include "Corvanelle/app/EngineSnapshot.h"

#include <QString>
#include <functional>
#include <optional>

namespace corvanelle {

// Everything the windows show, copied from the application model after each change: the
// engine's last snapshot and the model's own fields. The windows read nothing else, so no
// drawing touches the engine or the disk.
struct WindowState {
    EngineSnapshot engine;
    std::optional<TimePoint> lastCheck;
    bool busy = false;
    bool hasFullDiskAccess = false;
    // The folder that must be readable for that access; the access step names it.
    QString accessFolder;
    bool launchAtLogin = false;
    // The login-item service exists (the "Start at login" switch works).
    bool loginItemAvailable = true;
    std::optional<QString> connectError;
    // The keyring was asked to unlock and has not answered (its prompt may be open).
    bool waitingForKeyring = false;
    bool setupDone = false;
    bool showInMenuBar = false;
    // A tray exists to show the item in; without one the "Show in system tray" switch is off.
    bool menuBarAvailable = true;
    std::optional<QString> firstName;
    QString appVersion;

    const HelperStatus& status() const { return engine.status; }
    bool isConnected() const { return engine.state.isConnected(); }
    // The installed signature's version, read from the snapshot's record.
    std::optional<std::int64_t> installedVersion() const {
        if (!engine.installed)
            return std::nullopt;
        return engine.installed->version;
    }
};

// The cached signature's HTML, if any.
inline std::optional<QString> signatureHtml(const WindowState& state) {
    if (!state.engine.state.signature)
        return std::nullopt;
    return QString::fromStdString(state.engine.state.signature->html);
}

// What the windows ask of the application model. Each member may be empty in tests that do
// not exercise it; the windows then do nothing for it.
struct WindowActions {
    std::function<void()> refresh;
    std::function<void(const QString& link)> connect;
    // Leaves a connect that waits for the keyring (nothing registered).
    std::function<void()> cancelConnect;
    std::function<void()> unlockKeyring;
    std::function<void()> checkNow;
    std::function<void(const QString& email)> chooseAccount;
    std::function<void()> repair;
    std::function<void()> quitMailAndInstall;
    std::function<void()> openFullDiskAccessSettings;
    std::function<void()> startFullDiskAccessPoll;
    std::function<void(bool)> setLaunchAtLogin;
    std::function<void(bool)> setShowInMenuBar;
    std::function<void(bool)> setSetupDone;
    std::function<void(bool)> setFdaSkipped;
    std::function<void(bool removeSignature)> disconnect;
    std::function<void()> quit;

    // Calls `action` with `arguments` when it is set.
    template <typename Action, typename... Arguments>
    static void run(const Action& action, Arguments&&... arguments) {
        if (action)
            action(std::forward<Arguments>(arguments)...);
    }
};

} // namespace corvanelle

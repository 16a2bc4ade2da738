/*
 * Gives the windows under test a WindowSource with a state the test sets and actions that only
 * append a text line to `calls`, so a test can check what the windows asked for. set() and the
 * setSetupDone action emit changed() so the windows reread state(). The connect action also passes
 * its link to onConnect when the test sets one. connectedState() supplies a filled-in connected
 * state.
 */
#pragma once

#include "Corvanelle/ui/WindowSource.h"

#include <QStringList>

namespace corvanelle::testing {

// The windows' source for tests: a state the test sets, and actions that log what they were
// asked (and, for connect, what the test scripts them to do).
class FakeWindowSource : public WindowSource {
public:
    FakeWindowSource() {
        actions_.refresh = [this] { log("refresh"); };
        actions_.connect = [this](const QString& link) {
            log("connect " + link);
            // The call is logged before onConnect runs, so the log shows it whatever the handler
            // does.
            if (onConnect)
                onConnect(link);
        };
        actions_.checkNow = [this] { log("checkNow"); };
        actions_.chooseAccount = [this](const QString& email) { log("chooseAccount " + email); };
        actions_.repair = [this] { log("repair"); };
        actions_.quitMailAndInstall = [this] { log("quitMailAndInstall"); };
        actions_.openFullDiskAccessSettings = [this] { log("openFullDiskAccessSettings"); };
        actions_.startFullDiskAccessPoll = [this] { log("startFullDiskAccessPoll"); };
        actions_.setLaunchAtLogin = [this](bool on) { log(on ? "launchAtLogin on" : "launchAtLogin off"); };
        actions_.setShowInMenuBar = [this](bool on) { log(on ? "showInMenuBar on" : "showInMenuBar off"); };
        // Of all the actions, only this one changes `current` and emits changed().
        actions_.setSetupDone = [this](bool done) {
            log(done ? "setupDone true" : "setupDone false");
            current.setupDone = done;
            emit changed();
        };
        actions_.setFdaSkipped = [this](bool skipped) {
            log(skipped ? "fdaSkipped true" : "fdaSkipped false");
        };
        actions_.disconnect = [this](bool remove) { log(remove ? "disconnect remove" : "disconnect keep"); };
        actions_.quit = [this] { log("quit"); };
    }

    WindowState state() const override { return current; }
    const WindowActions& actions() const override { return actions_; }
    // The clock is fixed and moves only when a test assigns to it.
    TimePoint now() const override { return clock; }

    // Sets the state and tells the windows.
    void set(const WindowState& state) {
        current = state;
        emit changed();
    }

    // Counts entries that start with `prefix`: with "launchAtLogin on" and "launchAtLogin off"
    // logged, count("launchAtLogin") is 2 and count("launchAtLogin on") is 1.
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& entry : calls)
            n += entry.startsWith(prefix) ? 1 : 0;
        return n;
    }

    WindowState current;
    TimePoint clock = TimePoint(std::chrono::seconds(1'800'000'000));
    QStringList calls;
    std::function<void(const QString&)> onConnect;

private:
    void log(const QString& call) { calls << call; }

    WindowActions actions_;
};

// A connected computer's state: person, organisation and a published signature.
inline WindowState connectedState() {
    // The state is filled with a person, an organisation, a published HTML signature, an
    // up-to-date status and full disk access granted.
    WindowState state;
    state.engine.state.baseURL = "https://signatures.example.com";
    state.engine.state.deviceId = "device-1";
    state.engine.state.personName = "Ann Example";
    state.engine.state.personEmail = "ann@example.com";
    state.engine.state.orgName = "Example Ltd";
    SignaturePayload signature;
    signature.html = "<b style=\"font-size:15px\">Ann Example</b><br>"
                     "<span style=\"color:#666\">Head of Sales · Example Ltd</span>";
    state.engine.state.signature = signature;
    state.engine.status = HelperStatus::upToDate();
    state.firstName = QStringLiteral("Ann");
    state.appVersion = QStringLiteral("1.4.0");
    state.hasFullDiskAccess = true;
    return state;
}

} // namespace corvanelle::testing

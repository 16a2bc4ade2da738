#pragma once

#include <QObject>
#include <QString>

namespace corvanelle {

// Opens the keyring that keeps the device token, as the desktop's own tools do: unlocks its
// default collection (or has one made), which may show the person the keyring's prompt. GUI
// thread only; returns at once and never blocks. A prompt is never cancelled from here, however
// long it stays open: the person answers it, and until then the request is simply pending.
class KeyringAccess : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        unlocked,    // the default keyring is there and open
        dismissed,   // the person dismissed the prompt (or the keyring could not show one)
        unavailable, // no keyring service answered
    };

    using QObject::QObject;

    // Starts a request; while one is pending a second call joins it (no second prompt).
    virtual void open() = 0;
    virtual bool pending() const = 0;

signals:
    // Once per request. `reason`: what the keyring said, for the log (never a secret).
    void answered(corvanelle::KeyringAccess::Outcome outcome, const QString& reason);
};

} // namespace corvanelle

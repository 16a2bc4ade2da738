#pragma once

namespace corvanelle {

// Quits and reopens the current user's Mail. GUI thread only; nothing here throws.
class MailControl {
public:
    virtual ~MailControl() = default;

    // Asks every running Mail of the current user to quit and remembers how to start it again;
    // false when none runs. Does not wait for Mail to end.
    virtual bool quitMail() = 0;
    // Starts Mail again as remembered, in the background; does nothing when nothing is
    // remembered or it cannot be started.
    virtual void reopenMail() = 0;
};

} // namespace corvanelle

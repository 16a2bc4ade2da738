#pragma once

namespace corvanelle {

// Quits and reopens the current user's Mail. GUI thread only; nothing here throws.
class MailControl {
public:
    virtual ~MailControl() = default;

    // Asks every running Mail of the current user to quit and remembers how the longest-running
    // one was started; false when none runs. Does not wait for Mail to end.
    virtual bool quitMail() = 0;
    // Starts Mail again as remembered, in the background, unless a Mail of the user runs by
    // now, and forgets it either way: one quit gives at most one reopen. Does nothing when
    // nothing is remembered; a start that fails is logged and otherwise ignored.
    virtual void reopenMail() = 0;
};

} // namespace corvanelle

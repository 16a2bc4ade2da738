#pragma once

#include "Corvanelle/platform/MailControl.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// How a running Mail was started, so that it can be started again the same way.
struct MailLaunch {
    std::filesystem::path executable;
    std::vector<std::string> arguments; // the whole argument vector, the program's own name first

    friend bool operator==(const MailLaunch&, const MailLaunch&) = default;
};

// Mail as the current user's processes named "Mail" under /proc. Quitting sends SIGTERM through
// a pidfd taken before the process is checked, so a process id that was reused in between is
// never signalled; where the kernel has no pidfds the check is followed by kill(). Reopening
// starts the remembered program detached and without a shell.
class ProcMailControl final : public MailControl {
public:
    bool quitMail() override;
    void reopenMail() override;

    // Whether a Mail of the current user runs (one that has ended but is not reaped yet does not).
    static bool isMailRunning();
    // How the Mail that quitMail() last asked to quit was started; none when nothing is remembered.
    const std::optional<MailLaunch>& remembered() const { return remembered_; }

private:
    std::optional<MailLaunch> remembered_;
};

} // namespace corvanelle

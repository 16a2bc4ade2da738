#include "Corvanelle/linux/ProcMailControl.h"

#include "Corvanelle/linux/DetachedLaunch.h"
#include "Corvanelle/linux/ProcProcess.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace corvanelle {

namespace {

constexpr std::string_view mailName = "Mail";

struct Signalled {
    std::optional<MailLaunch> launch;
    unsigned long long startTime = 0;
};

// Sends SIGTERM to the process `pid` names now, if it is still the user's Mail, and says how it
// was started. Everything is read after a handle on the process is taken: the process the
// handle names was alive when the signal reached it, so it was the one whose files were read.
std::optional<Signalled> terminate(pid_t pid) {
    UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!handle.valid() && errno != ENOSYS)
        return std::nullopt; // gone already
    const auto facts = ProcProcess::facts(pid);
    const auto mail = ProcProcess::liveUserProcesses(mailName);
    if (!facts || std::find(mail.begin(), mail.end(), pid) == mail.end())
        return std::nullopt;
    Signalled signalled{std::nullopt, facts->startTime};
    if (const auto executable = ProcProcess::executable(pid))
        signalled.launch = MailLaunch{*executable, ProcProcess::arguments(pid)};
    const bool sent = handle.valid()
                          ? ::syscall(SYS_pidfd_send_signal, handle.get(), SIGTERM, nullptr, 0) == 0
                          : ::kill(pid, SIGTERM) == 0;
    if (!sent)
        return std::nullopt;
    return signalled;
}

} // namespace

bool ProcMailControl::isMailRunning() {
    return !ProcProcess::liveUserProcesses(mailName).empty();
}

bool ProcMailControl::quitMail() {
    remembered_.reset();
    bool asked = false;
    unsigned long long oldestStart = 0;
    for (const pid_t pid : ProcProcess::liveUserProcesses(mailName)) {
        const auto signalled = terminate(pid);
        if (!signalled)
            continue;
        asked = true;
        if (signalled->launch && (!remembered_ || signalled->startTime < oldestStart)) {
            remembered_ = signalled->launch;
            oldestStart = signalled->startTime;
        }
    }
    return asked;
}

void ProcMailControl::reopenMail() {
    const std::optional<MailLaunch> launch = std::exchange(remembered_, std::nullopt);
    if (!launch || isMailRunning())
        return;
    try {
        launchDetached(launch->executable, launch->arguments);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Corvanelle: cannot reopen Mail:" << error.what();
    }
}

} // namespace corvanelle

/*
 * Turns SIGTERM, SIGINT and SIGHUP into QCoreApplication::quit(). The handler only writes one byte
 * into a socket pair, and a notifier on the other end drains it on the event loop and quits. The
 * pair and the notifier exist before any handler is installed.
 */
#include "Corvanelle/platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanelle {

namespace {

// Index 1 is written by the signal handler and index 0 is read by the notifier; both stay -1 until
// quitOnTerminationSignals() creates the pair.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only an async-signal-safe write here; the event loop does the rest.
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals() {
    // Non-blocking, so the handler's write never blocks on a full buffer; a lost byte does no
    // harm, because a byte still unread already wakes the notifier.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        throw std::runtime_error("cannot create the socket pair for termination signals");
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Drains every pending byte until read fails on the empty non-blocking socket, so several
        // signals lead to one quit.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0)
            throw std::runtime_error("cannot catch signal " + std::to_string(signal));
}

} // namespace corvanelle

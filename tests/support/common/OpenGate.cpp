/*
 * Wraps a fanotify open-permission watch on one file. serve() runs on its own thread: it polls the
 * notifier, runs the callback for each held open, counts it and answers allow. The destructor sets
 * stop_ and joins the thread before it closes the descriptor, because serve() reads and writes
 * that descriptor until its loop ends. The 20 ms poll timeout bounds how long the join waits.
 */
#include "tests/support/common/OpenGate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/fanotify.h>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

int openNotifier() {
    // FAN_CLASS_CONTENT is a class that can receive permission events. available() reports whether
    // this call succeeds here.
    return ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
}

} // namespace

bool OpenGate::available() {
    const int fd = openNotifier();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

OpenGate::OpenGate(const std::filesystem::path& file, std::function<void()> atOpen)
    : fd_(openNotifier()), atOpen_(std::move(atOpen)) {
    if (fd_ < 0 || ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot watch the opens of " + file.string() + ": " + reason);
    }
    thread_ = std::thread([this] { serve(); });
}

OpenGate::~OpenGate() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

// Every held open is answered, whatever `atOpen` does: an unanswered one would hang its caller.
void OpenGate::serve() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->mask & FAN_OPEN_PERM) {
                try {
                    atOpen_();
                } catch (...) {
                }
                ++opens_;
                // FAN_ALLOW lets the held open go ahead in the other process.
                const fanotify_response response{event->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t written = ::write(fd_, &response, sizeof response);
            }
            // Each event carries its own descriptor for the opened file. Closing it after the
            // answer keeps these descriptors from piling up over many opens.
            if (event->fd >= 0)
                ::close(event->fd);
        }
    }
}

} // namespace corvanelle::testing

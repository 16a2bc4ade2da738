/*
 * Forks the test process and joins parent and child with two close-on-exec pipes, one each way,
 * over which Channel passes newline-ended lines. The child runs the given function on its own
 * Channel and exits with its result; the parent keeps the opposite ends in parent_ and talks
 * through send() and receive(). wait() and kill() reap the child and set pid_ to -1, after which
 * kill(), and so the destructor, does nothing more to it.
 */
#include "tests/support/common/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

void makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

} // namespace

// A line already buffered is returned before reading more: with pending_ holding "a\nb" it returns
// "a" and keeps "b" for a later call.
std::optional<std::string> ChildProcess::Channel::receive(std::optional<std::chrono::milliseconds> timeout) {
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Without a timeout it goes straight to a blocking read.
        if (timeout) {
            pollfd ready{in_, POLLIN, 0};
            const int n = ::poll(&ready, 1, static_cast<int>(timeout->count()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                return std::nullopt;
        }
        char buffer[256];
        const ssize_t n = ::read(in_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and read errors both count as the other side closing; a partial line left in
        // pending_ is not returned.
        if (n <= 0) {
            closed_ = true;
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Loops because a pipe may take less than asked; with SIGPIPE ignored, a write to a closed reader
// fails and ends the loop quietly.
void ChildProcess::Channel::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the other side is gone
        done += static_cast<std::size_t>(n);
    }
}

ChildProcess::ChildProcess(std::function<int(Channel&)> body) {
    // A child that ended early must give an error on the next send, not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    int down[2];
    int up[2];
    makePipe(down);
    makePipe(up);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The child closes the parent's ends, so each pipe's end of file depends only on the other
    // side's writer.
    if (pid_ == 0) {
        ::close(down[1]);
        ::close(up[0]);
        Channel channel;
        channel.in_ = down[0];
        channel.out_ = up[1];
        // Stays 99 when body throws; _exit below skips the exit handlers of the copied test
        // process.
        int code = 99;
        try {
            code = body(channel);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child process %d: %s\n", static_cast<int>(::getpid()), error.what());
        } catch (...) {
        }
        ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    // The parent reads what comes up and writes down; having closed the child's ends above, it
    // sees end of file once the child ends.
    parent_.in_ = up[0];
    parent_.out_ = down[1];
}

ChildProcess::~ChildProcess() {
    kill();
    ::close(parent_.in_);
    ::close(parent_.out_);
}

void ChildProcess::send(const std::string& line) {
    parent_.send(line);
}

std::string ChildProcess::receive() {
    auto line = parent_.receive();
    if (!line)
        throw std::runtime_error("child process " + std::to_string(pid_) + " ended without answering");
    return *line;
}

int ChildProcess::wait() {
    if (pid_ < 0)
        throw std::runtime_error("child process already reaped");
    int status = 0;
    // Retried while interrupted by a signal.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::kill() {
    if (pid_ < 0)
        return;
    ::kill(pid_, SIGKILL);
    // Reaps right after SIGKILL; the exit code is dropped.
    wait();
}

} // namespace corvanelle::testing

/*
 * Starts a program with posix_spawn on three fresh pipes and drives it as a test needs: bytes go
 * to its standard input through write(), a collector thread drains its standard output and error
 * into result_ while it runs, and finish() or waitForEnd() reap it and return the exit code with
 * both texts. The ended_ flag is shared with that thread: once it is set, the collector stops
 * after one poll that finds nothing, since other processes holding the pipes open would otherwise
 * keep it reading. pause() and resume() stop and continue the helper between writes.
 */
#include "tests/preview/support/HelperProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanelle::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Appends the text of the current errno, so it must run before anything else can change errno.
[[noreturn]] void failed(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends close on exec: the child gets only what is duplicated onto 0, 1 and 2.
void makePipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0)
        failed("pipe");
}

// Keeps each inherited entry whose name no added entry starts with, then appends the added ones;
// the name is cut with its '=', so LANG=C replaces LANG=en_US.UTF-8 but leaves LANGUAGE alone.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& own : added)
            replaced = replaced || own.starts_with(name);
        if (!replaced)
            merged.emplace_back(text);
    }
    merged.insert(merged.end(), added.begin(), added.end());
    return merged;
}

// The pointers point into `texts`, which must outlive them unchanged; the trailing null ends the
// list as exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Both of the helper's outputs (its image may exceed a pipe's size), read until it closes them,
// or once it has ended and nothing more comes: the web engine's own processes inherit them and
// may outlive a helper that was killed.
void collect(int out, int err, std::string& outText, std::string& errText, const std::atomic<bool>& ended) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    // Index 0 is standard output and 1 is standard error in both arrays.
    std::string* texts[2] = {&outText, &errText};
    char buffer[64 * 1024];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // Read before poll: a timeout after the helper was already seen ended means a full 100 ms
        // of silence after its end, so nothing it wrote before ending is missed.
        const bool helperEnded = ended;
        const int ready = ::poll(fds, 2, 100);
        // A poll error other than an interruption ends collecting with what was read so far.
        if (ready < 0 && errno != EINTR)
            return;
        if (ready == 0 && helperEnded)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            // A read of 0 is end of file; it and any error but EINTR drop that pipe by setting its
            // fd to -1, which poll skips, and the loop ends once both are dropped.
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                fds[i].fd = -1;
        }
    }
}

} // namespace

HelperProcess::HelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives copies without close-on-exec, so only these three descriptors survive into the
    // helper.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The helper gets the signals' defaults, whatever this test's thread blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // An empty mask and SIGPIPE back to its default, whatever this process had inherited or set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = mergedEnvironment(environment);
    // The temporary pointer arrays last until the end of this statement, which covers the call.
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, pointersTo(argv).data(),
                                      pointersTo(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // With the child's ends closed above, the collector sees end of file once every holder of the
    // write ends closes them; ours are stored before the check so a failed start closes them too.
    input_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (spawned != 0) {
        for (const int fd : {input_, out_, err_})
            ::close(fd);
        // posix_spawn returns its error instead of setting errno, which failed() reads.
        errno = spawned;
        failed("cannot start " + program);
    }
    // Started last, with the pipes known good; it appends to result_.out and result_.err, which
    // waitForEnd reads only after joining it.
    collector_ =
        std::thread(collect, out_, err_, std::ref(result_.out), std::ref(result_.err), std::cref(ended_));
}

HelperProcess::~HelperProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Set after the reap, so the collector takes what is left and then stops after one quiet poll
    // even when the web engine's processes keep the pipes open.
    ended_ = true;
    closeInput();
    if (collector_.joinable())
        collector_.join();
    ::close(out_);
    ::close(err_);
}

bool HelperProcess::write(std::string_view bytes) {
    // A helper that stopped reading makes the write fail with EPIPE; the signal that comes with
    // it stays blocked on this thread and is taken back before it is unblocked.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t done = ::write(input_, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            if (errno != EPIPE)
                failed("write to the helper");
            written = false;
            // With a zero timeout sigtimedwait returns at once, whether or not the signal is
            // pending.
            const timespec now{};
            ::sigtimedwait(&pipeSignal, nullptr, &now);
            break;
        }
        // A full pipe may take only part; the rest goes on the next turn.
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

void HelperProcess::closeInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

bool HelperProcess::waitUntilInputTaken(std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        int waiting = 0;
        // FIONREAD on the write end counts bytes still in the pipe; after closeInput() input_ is
        // -1, the call fails and this throws.
        if (::ioctl(input_, FIONREAD, &waiting) != 0)
            failed("FIONREAD");
        if (waiting == 0)
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

void HelperProcess::pause() {
    int status = 0;
    // WUNTRACED lets waitpid return for a stop; without it the call would block until the helper
    // ended.
    if (::kill(pid_, SIGSTOP) != 0 || ::waitpid(pid_, &status, WUNTRACED) != pid_)
        failed("stop the helper");
    if (!WIFSTOPPED(status))
        throw std::runtime_error("the helper ended instead of stopping");
}

void HelperProcess::resume() {
    if (::kill(pid_, SIGCONT) != 0)
        failed("continue the helper");
}

HelperProcess::Result HelperProcess::finish(std::chrono::milliseconds limit) {
    closeInput();
    return waitForEnd(limit);
}

HelperProcess::Result HelperProcess::waitForEnd(std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    // Polls with WNOHANG every 10 ms until the helper has ended or the limit has passed.
    while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < end)
        std::this_thread::sleep_for(10ms);
    // Still running at the limit: killed and reaped, so the status then reports SIGKILL.
    if (ended == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    // -1 keeps the destructor from killing a process already reaped.
    pid_ = -1;
    ended_ = true;
    collector_.join();
    if (ended == 0)
        result_.err += "(killed: still running after " + std::to_string(limit.count()) + " ms)\n";
    // A normal exit gives its code; a signal gives 128 plus its number, e.g. 137 for the SIGKILL
    // above.
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
}

} // namespace corvanelle::testing

/*
 * Runs test code with some of root's file rights removed. runInChild forks; the child drops
 * capabilities, runs the body and sends the body's text back over a pipe, and a nonzero exit
 * becomes an exception carrying that text. The two public functions differ only in which
 * capabilities they drop. FileRightsDropped instead clears the two file-override capabilities from
 * the calling thread's effective set for its scope, and raises them again from the permitted set
 * afterwards.
 */
#include "tests/support/common/Unprivileged.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/capability.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

// Without libcap: the raw capget/capset calls on this thread (the child has only this one).
bool dropCapabilities(std::initializer_list<int> caps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : caps) {
        // Capabilities are numbered across 32-bit words; for example, capability 33 is bit 1 of
        // data[1].
        const unsigned mask = ~(1u << (cap % 32));
        data[cap / 32].effective &= mask;
        data[cap / 32].permitted &= mask;
        // Clearing the permitted set as well means the child cannot raise these capabilities
        // again, unlike after setFileRightsEffective(false).
        data[cap / 32].inheritable &= mask;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Sets or clears the file-override capabilities in this thread's effective set only.
bool setFileRightsEffective(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const unsigned bit = 1u << (cap % 32);
        // Raising only bits that are in the permitted set keeps the request within what capset
        // accepts. A bit that is not permitted stays off.
        if (on)
            data[cap / 32].effective |= data[cap / 32].permitted & bit;
        else
            data[cap / 32].effective &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string runInChild(const std::function<bool()>& drop, const std::function<std::string()>& body) {
    int fds[2];
    // O_CLOEXEC keeps the pipe out of any program the body might exec.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        ::close(fds[0]);
        int status = 0;
        std::string result;
        if (!drop()) {
            result = std::string("cannot drop capabilities: ") + std::strerror(errno);
            status = 2;
        } else {
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
                status = 3;
            } catch (...) {
                result = "exception of unknown type";
                status = 3;
            }
        }
        // Status 2 marks a failed drop and 3 an exception that escaped the body. The text is sent
        // either way, so the parent can include it in its error.
        writeAll(fds[1], result);
        ::_exit(status);
    }

    ::close(fds[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file comes once the child exits and its write end closes. Reading to that point
        // before waitpid means a large result cannot block the child on a full pipe.
        if (n <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("unprivileged child failed: " + result);
    return result;
}

} // namespace

std::string runUnprivileged(const std::function<std::string()>& body) {
    return runInChild([] { return dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}); }, body);
}

std::string runWithoutImmutableRight(const std::function<std::string()>& body) {
    return runInChild(
        [] {
            return dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_LINUX_IMMUTABLE});
        },
        body);
}

FileRightsDropped::FileRightsDropped() {
    if (!setFileRightsEffective(false))
        throw std::runtime_error(std::string("cannot drop the file rights: ") + std::strerror(errno));
}

FileRightsDropped::~FileRightsDropped() {
    setFileRightsEffective(true);
}

} // namespace corvanelle::testing

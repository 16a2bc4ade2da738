#include "Corvanelle/linux/DesktopLog.h"

#include "Corvanelle/linux/DescriptorIo.h"
#include "tests/app/support/ListeningSocket.h"
#include "tests/support/common/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

// The journal's stream socket as journald offers it: a listening stream socket that takes a
// header of seven lines and then log lines; it writes nothing back.
class JournalStandIn {
public:
    explicit JournalStandIn(const fs::path& path) : fd_(testing::listenAt(path)) { EXPECT_GE(fd_, 0); }
    ~JournalStandIn() { ::close(fd_); }
    // All that one client sent, once it has closed its end.
    std::string readClient() {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string bytes = DescriptorIo::readUpTo(client, 1 << 16);
        ::close(client);
        return bytes;
    }

private:
    int fd_ = -1;
};

std::string target(int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

TEST(DesktopLog, LinesGoToTheJournalStreamWhereThereIsOneElseNowhere) {
    testing::TempDir temp;
    const fs::path socket = temp.path() / "stdout";
    struct Case {
        const char* name;
        bool journal;
        fs::path path;
    };
    const Case cases[] = {
        {"a journal listens", true, socket},
        {"no journal", false, temp.path() / "missing"},
        {"a socket path too long for the address", false, temp.path() / std::string(120, 'j')},
    };
    JournalStandIn journal(socket);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = DesktopLog::open(c.path, "corvanelle", DesktopLog::warningPriority);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(DescriptorIo::writeAll(fd, "login item change failed\n"));
        if (!c.journal) {
            EXPECT_EQ(target(fd), "/dev/null");
            ::close(fd);
            continue;
        }
        EXPECT_TRUE(target(fd).starts_with("socket:")) << target(fd);
        ::close(fd);
        // Identifier, no unit, priority, no level prefix, nothing forwarded; then the line.
        EXPECT_EQ(journal.readClient(), "corvanelle\n\n4\n0\n0\n0\n0\nlogin item change failed\n");
    }
}

} // namespace
} // namespace corvanelle

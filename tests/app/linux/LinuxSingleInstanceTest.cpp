#include "Corvanelle/linux/LinuxSingleInstance.h"

#include "tests/app/support/EventLoop.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanelle {
namespace {

using testing::spinUntil;
using namespace std::chrono_literals;

// One start of the application's single-instance path, as a process of its own.
class Start {
public:
    // `descriptors`: the soft and hard limit of open descriptors it starts with (none: ours).
    Start(const std::filesystem::path& folder, const QStringList& message = {},
          std::optional<rlimit> descriptors = std::nullopt) {
        if (descriptors)
            process_.setChildProcessModifier([limit = *descriptors] { ::setrlimit(RLIMIT_NOFILE, &limit); });
        process_.start(CORVANELLE_INSTANCE_PROBE,
                       QStringList{QString::fromStdString(folder.string())} + message);
    }
    ~Start() {
        process_.kill();
        process_.waitForFinished();
    }
    // The lines printed so far.
    QStringList lines() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.split('\n', Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString& line) {
        return spinUntil([&] { return lines().contains(line); }, 10s);
    }
    bool serves() {
        return spinUntil([&] { return lines().value(0).startsWith("serving") || finished(); }, 10s) &&
               !finished();
    }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    // Exit code once finished, -1 when it did not finish in time or crashed.
    int exitCode() {
        if (!spinUntil([&] { return finished(); }, 10s) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    qint64 pid() const { return process_.processId(); }
    void killHard() {
        ::kill(static_cast<pid_t>(pid()), SIGKILL);
        process_.waitForFinished();
    }

private:
    QProcess process_;
    QString output_;
};

QByteArray commandLine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LinuxSingleInstance, LaterStartsHandTheirMessageToTheFirstAndExitZero) {
    testing::TempDir folder;
    Start first(folder.path(), {"corvanelle://example.org/connect?token=first-secret"});
    ASSERT_TRUE(first.serves());
    EXPECT_EQ(first.lines().value(0), "serving corvanelle://example.org/connect?token=first-secret");
    // The serving process's command line no longer shows the link.
    EXPECT_FALSE(commandLine(first.pid()).contains("first-secret"));
    EXPECT_TRUE(commandLine(first.pid()).contains(folder.path().c_str()));

    Start withLink(folder.path(), {"corvanelle://example.org/connect?token=second"});
    EXPECT_EQ(withLink.exitCode(), 0);
    EXPECT_TRUE(first.waitForLine("message corvanelle://example.org/connect?token=second"));

    Start withoutLink(folder.path());
    EXPECT_EQ(withoutLink.exitCode(), 0);
    EXPECT_TRUE(first.waitForLine("message reopen"));
}

TEST(LinuxSingleInstance, AStartAfterTheServingOneWasKilledServesDespiteItsSocket) {
    testing::TempDir folder;
    {
        Start first(folder.path());
        ASSERT_TRUE(first.serves());
        first.killHard();
    }
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "corvanelle.socket"));
    Start next(folder.path(), {"corvanelle://after"});
    ASSERT_TRUE(next.serves());
    Start later(folder.path(), {"x"});
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(next.waitForLine("message x"));
}

TEST(LinuxSingleInstance, OfStartsAtTheSameTimeExactlyOneServes) {
    testing::TempDir folder;
    std::vector<std::unique_ptr<Start>> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::make_unique<Start>(folder.path(), QStringList{QString("m%1").arg(i)}));
    // Every start either serves or has handed its message over and ended with 0.
    ASSERT_TRUE(spinUntil([&] {
        int settled = 0;
        for (auto& start : starts)
            settled += start->finished() || start->lines().value(0).startsWith("serving");
        return settled == 4;
    }));
    int serving = 0;
    for (auto& start : starts) {
        if (start->finished())
            EXPECT_EQ(start->exitCode(), 0);
        else
            ++serving;
    }
    EXPECT_EQ(serving, 1);
}

// An instance in this process, listening, with its messages recorded.
struct Listening {
    testing::TempDir folder;
    LinuxSingleInstance instance{folder.path(), 2s};
    QStringList messages;
    Listening() {
        EXPECT_EQ(instance.claim("mine"), SingleInstance::Claim::serving);
        instance.listen();
        QObject::connect(&instance, &SingleInstance::messageReceived,
                         [this](const QString& message) { messages << message; });
    }
    // Runs `deliver` in a child process (the server needs this thread's event loop meanwhile);
    // its exit code.
    int inChild(const std::function<bool()>& deliver) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(deliver() ? 0 : 1);
        int status = -1;
        spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(LinuxSingleInstance, AProcessOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child under another uid";
    Listening server;
    // Even where a folder lets everyone reach the socket, only our uid is heard.
    std::filesystem::permissions(server.folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(server.instance.socketPath(), std::filesystem::perms::all);
    const auto deliverAs = [&](uid_t uid) {
        return server.inChild([&] {
            if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                return false;
            return LinuxSingleInstance::deliver(server.instance.socketPath(),
                                                "from " + QByteArray::number(uid), 2s);
        });
    };
    EXPECT_EQ(deliverAs(65534), 1);
    EXPECT_EQ(deliverAs(0), 0);
    testing::spinFor(100ms);
    EXPECT_EQ(server.messages, QStringList{"from 0"});
}

TEST(LinuxSingleInstance, MessagesAreCappedInSize) {
    Listening server;
    const QByteArray longest(LinuxSingleInstance::maxMessageBytes, 'a');
    // A client that announces more than the cap is cut off unanswered.
    const int refused = server.inChild(
        [&] { return LinuxSingleInstance::deliver(server.instance.socketPath(), longest + "a", 2s); });
    const int taken = server.inChild(
        [&] { return LinuxSingleInstance::deliver(server.instance.socketPath(), longest, 2s); });
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(taken, 0);
    testing::spinFor(100ms);
    EXPECT_EQ(server.messages, QStringList{QString::fromLatin1(longest)});

    LinuxSingleInstance other(server.folder.path(), 200ms);
    EXPECT_THROW(other.claim(QString(LinuxSingleInstance::maxMessageBytes + 1, 'a')), SingleInstanceError);
}

TEST(LinuxSingleInstance, ASilentClientDoesNotBlockTheNextOne) {
    Listening server;
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, server.instance.socketPath().c_str());
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(server.inChild(
                  [&] { return LinuxSingleInstance::deliver(server.instance.socketPath(), "next", 2s); }),
              0);
    EXPECT_EQ(server.messages, QStringList{"next"});
    ::close(silent);
}

// Opens `count` connections to `socket` that never say anything; they stay open until the object
// goes. Connections the listener refused or dropped count all the same.
class Flood {
public:
    Flood(const std::filesystem::path& socket, int count) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        const timeval limit{1, 0};
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            connected_ += ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            fds_.push_back(fd);
        }
    }
    ~Flood() {
        for (const int fd : fds_)
            ::close(fd);
    }
    int connected() const { return connected_; }

private:
    std::vector<int> fds_;
    int connected_ = 0;
};

std::size_t openDescriptors(qint64 pid) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

TEST(LinuxSingleInstance, AFloodOfConnectionsNeverSilencesTheInstance) {
    // 1,100 connections that never speak, against an instance started with the usual soft limit
    // of 1,024 descriptors; with the hard limit as it is, and with the hard limit at 1,024 too,
    // where only the cap on clients held keeps descriptors free.
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    if (ours.rlim_max < 2048)
        GTEST_SKIP() << "the test itself needs more than 1,100 descriptors";
    rlimit raised = ours;
    raised.rlim_cur = ours.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    struct Case {
        const char* name;
        rlimit limit;
    };
    const Case cases[] = {
        {"soft 1024", {1024, ours.rlim_max}},
        {"soft and hard 1024", {1024, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        Start first(folder.path(), {}, c.limit);
        ASSERT_TRUE(first.serves());
        std::size_t heldDuringFlood = 0;
        {
            Flood flood(folder.path() / "corvanelle.socket", 1100);
            EXPECT_GT(flood.connected(), 0);
            Start during(folder.path(), {"corvanelle://during-the-flood"});
            EXPECT_EQ(during.exitCode(), 0);
            EXPECT_TRUE(first.waitForLine("message corvanelle://during-the-flood"));
            heldDuringFlood = openDescriptors(first.pid());
            EXPECT_LT(heldDuringFlood, 1024u);
        }
        Start after(folder.path(), {"corvanelle://after-the-flood"});
        EXPECT_EQ(after.exitCode(), 0);
        EXPECT_TRUE(first.waitForLine("message corvanelle://after-the-flood"));
        std::printf("[ descriptors ] %s: %zu open in the instance during a flood of 1,100\n", c.name,
                    heldDuringFlood);
    }
    ::setrlimit(RLIMIT_NOFILE, &ours);
}

TEST(LinuxSingleInstance, AForeignRuntimeFolderIsNeverUsed) {
    // The folder the instance lives in is ours alone, whatever the environment names: a runtime
    // folder another user made first, one open to others, a link, or none at all (then a
    // shared fallback under the temporary folder must not be taken either).
    testing::TempDir temp;
    const std::filesystem::path cache = temp.path() / "cache";
    const std::filesystem::path fallback = cache / "Corvanelle" / "runtime";
    const std::filesystem::path tmp = temp.path() / "tmp";
    std::filesystem::create_directories(tmp);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const bool root = ::geteuid() == 0;
    const auto folder = [&](const char* name, mode_t mode, uid_t owner) {
        const std::filesystem::path path = temp.path() / name;
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), mode);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        }
        return path;
    };
    // What another user may have put where the shared fallback would be.
    const std::filesystem::path sharedFallback = tmp / ("runtime-" + std::string(me->pw_name));
    std::filesystem::create_directories(sharedFallback);
    ::chmod(sharedFallback.c_str(), 0700);
    if (root) {
        ASSERT_EQ(::chown(sharedFallback.c_str(), 65534, 65534), 0);
    } else {
        ::chmod(sharedFallback.c_str(), 0777);
    }
    const std::filesystem::path ownPrivate = folder("own-private", 0700, ::geteuid());
    const std::filesystem::path link = temp.path() / "link";
    std::filesystem::create_directory_symlink(ownPrivate, link);
    const std::filesystem::path file = temp.path() / "plain-file";
    testing::writeBytes(file, "not a folder");

    struct Case {
        std::string name;
        std::optional<std::filesystem::path> runtime;
        std::filesystem::path expected;
    };
    std::vector<Case> cases = {
        {"unset", std::nullopt, fallback},
        {"open to everyone", folder("open", 0777, ::geteuid()), fallback},
        {"readable by others", folder("readable", 0755, ::geteuid()), fallback},
        {"a link to a private folder", link, fallback},
        {"not absolute", std::filesystem::path("relative"), fallback},
        {"a file", file, fallback},
        {"private and ours", ownPrivate, ownPrivate},
    };
    if (root)
        cases.push_back({"another user's", folder("theirs", 0700, 65534), fallback});

    testing::ScopedEnv home("HOME", temp.path().c_str());
    testing::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.c_str());
    testing::ScopedEnv temporary("TMPDIR", tmp.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        std::filesystem::path chosen;
        ASSERT_NO_THROW(chosen = LinuxSingleInstance::defaultFolder());
        EXPECT_EQ(chosen, c.expected);
        struct stat facts {};
        ASSERT_EQ(::lstat(chosen.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISDIR(facts.st_mode));
        EXPECT_EQ(facts.st_mode & 07777, 0700u);
        EXPECT_EQ(facts.st_uid, ::geteuid());
        // And the instance serves there.
        LinuxSingleInstance instance(chosen, 1s);
        EXPECT_EQ(instance.claim("x"), SingleInstance::Claim::serving);
        EXPECT_NO_THROW(instance.listen());
    }
    EXPECT_TRUE(std::filesystem::is_empty(sharedFallback)) << "nothing of ours in the shared fallback";
}

} // namespace
} // namespace corvanelle

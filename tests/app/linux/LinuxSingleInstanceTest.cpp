/*
 * Tests the Linux single-instance mechanism in two ways: as separate probe processes, and as an
 * instance inside the test process. The first start serves, and later starts hand over their
 * message and exit 0. A socket left behind by a killed instance is taken over, and of racing
 * starts only one serves. Other uids are refused in both directions, messages are capped in size,
 * and silent or flooding clients do not block it. The lock and socket folders follow fixed rules
 * for the environment and the passwd file. Start polls the probe's stdout lines ("serving …",
 * "message …") through spinUntil, while Listening forks children to deliver, because its server
 * needs this thread's event loop.
 */
#include "Corvanelle/linux/LinuxSingleInstance.h"

#include "Corvanelle/linux/InstanceRecord.h"
#include "Corvanelle/linux/RuntimeFolder.h"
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
#include <poll.h>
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
        // The modifier runs in the child between fork and exec, so the descriptor limit applies to
        // the probe alone and not to the test process.
        if (descriptors)
            process_.setChildProcessModifier([limit = *descriptors] { ::setrlimit(RLIMIT_NOFILE, &limit); });
        // The probe gets the instance folder as its first argument and the message, if any, as the
        // rest.
        process_.start(CORVANELLE_INSTANCE_PROBE,
                       QStringList{QString::fromStdString(folder.string())} + message);
    }
    ~Start() {
        // Killing and reaping here means no probe outlives its object, even when an assertion
        // leaves the test early.
        process_.kill();
        process_.waitForFinished();
    }
    // The lines printed so far.
    QStringList lines() {
        // readAllStandardOutput drains what it returns, so the output is kept and each call
        // appends only what arrived since the last one; SkipEmptyParts drops the empty piece after
        // a trailing newline.
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.split('\n', Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString& line) {
        return spinUntil([&] { return lines().contains(line); }, 10s);
    }
    bool serves() {
        // Stopping early on finished() spares the full 10s for a start that handed over and
        // exited; the trailing check also rejects a process that printed "serving" and then died.
        return spinUntil([&] { return lines().value(0).startsWith("serving") || finished(); }, 10s) &&
               !finished();
    }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    // Exit code once finished, -1 when it did not finish in time or crashed.
    int exitCode() {
        // A process killed by a signal counts as a crash here and also yields -1.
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
    // Everything read from stdout so far, since each read drains the pipe.
    QString output_;
};

QByteArray commandLine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // Arguments in /proc/<pid>/cmdline are separated by NUL bytes; the result is empty when the
    // file cannot be opened, for instance once the process has gone.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LinuxSingleInstance, LaterStartsHandTheirMessageToTheFirstAndExitZero) {
    testing::TempDir folder;
    Start first(folder.path(), {"corvanelle://example.org/connect?token=first-secret"});
    ASSERT_TRUE(first.serves());
    EXPECT_EQ(first.lines().value(0), "serving corvanelle://example.org/connect?token=first-secret");
    // The serving process's command line no longer shows the link.
    EXPECT_FALSE(commandLine(first.pid()).contains("first-secret"));
    // Only the link is hidden: the folder argument stays visible.
    EXPECT_TRUE(commandLine(first.pid()).contains(folder.path().c_str()));

    Start withLink(folder.path(), {"corvanelle://example.org/connect?token=second"});
    EXPECT_EQ(withLink.exitCode(), 0);
    // A later start's message reaches the first one as a line "message <text>".
    EXPECT_TRUE(first.waitForLine("message corvanelle://example.org/connect?token=second"));

    Start withoutLink(folder.path());
    EXPECT_EQ(withoutLink.exitCode(), 0);
    // A start with no message is passed on as the word "reopen".
    EXPECT_TRUE(first.waitForLine("message reopen"));
}

TEST(LinuxSingleInstance, AStartAfterTheServingOneWasKilledServesDespiteItsSocket) {
    testing::TempDir folder;
    {
        // The scope destroys the killed Start before the next one runs.
        Start first(folder.path());
        ASSERT_TRUE(first.serves());
        first.killHard();
    }
    // The killed instance's socket file survives it, so the next start must see that nothing
    // answers there and serve anyway.
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "corvanelle.socket"));
    Start next(folder.path(), {"corvanelle://after"});
    ASSERT_TRUE(next.serves());
    // A further start proves that the new instance really listens on that socket.
    Start later(folder.path(), {"x"});
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(next.waitForLine("message x"));
}

TEST(LinuxSingleInstance, OfStartsAtTheSameTimeExactlyOneServes) {
    testing::TempDir folder;
    std::vector<std::unique_ptr<Start>> starts;
    // All four are launched without waiting, so they race for the lock.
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
    // Members are built in declaration order, so folder exists before the instance is placed in
    // it.
    LinuxSingleInstance instance{InstancePlace::inFolder(folder.path()), 2s};
    QStringList messages;
    Listening() {
        // The folder is new, so this first claim must serve.
        EXPECT_EQ(instance.claim("mine"), SingleInstance::Claim::serving);
        instance.listen();
        // Signals are only delivered while the event loop spins, which happens after construction,
        // so connecting after listen() loses nothing.
        QObject::connect(&instance, &SingleInstance::messageReceived,
                         [this](const QString& message) { messages << message; });
    }
    // Runs `deliver` in a child process (the server needs this thread's event loop meanwhile);
    // its exit code.
    int inChild(const std::function<bool()>& deliver) {
        // The child ends through _exit, which skips exit handlers and the destructors of
        // everything it copied from the test process.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(deliver() ? 0 : 1);
        int status = -1;
        // Spinning rather than blocking in waitpid keeps this thread's event loop running, so the
        // in-process server can accept the child.
        spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s);
        // If the child was not reaped within 10s, status is still -1, which WIFEXITED rejects, so
        // the result is -1.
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
            // Root stays root; other uids drop the group first, because after setuid a non-root
            // process can no longer change its gid.
            if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                return false;
            return LinuxSingleInstance::deliver(server.instance.socketPath(),
                                                "from " + QByteArray::number(uid), 2s);
        });
    };
    // The other uid's delivery fails (exit 1) and root's succeeds (exit 0).
    EXPECT_EQ(deliverAs(65534), 1);
    EXPECT_EQ(deliverAs(0), 0);
    testing::spinFor(100ms);
    // Only root's message may arrive; spinFor gives the server time to record it.
    EXPECT_EQ(server.messages, QStringList{"from 0"});
}

// Listens at `socket` as uid `uid` for `time` in a child process; its exit code says whether
// any client sent it a byte (1) or none did (0).
pid_t listenAs(uid_t uid, const std::filesystem::path& socket, std::chrono::milliseconds time) {
    // The parent gets the child's pid back at once; the child never returns and ends only through
    // _exit.
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // Exit codes 2 (uid not taken) and 3 (bind or listen failed) keep setup failures apart from
    // the 0 and 1 answers.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0)
        ::_exit(3);
    bool received = false;
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        pollfd pending{fd, POLLIN, 0};
        // Polling in 50ms steps lets the loop check its deadline between connections.
        if (::poll(&pending, 1, 50) != 1)
            continue;
        const int client = ::accept(fd, nullptr, nullptr);
        pollfd said{client, POLLIN, 0};
        char byte = 0;
        // Each accepted client gets up to a second to send one byte; once a byte has arrived,
        // received stays true and later clients are only accepted and closed.
        received = received || (::poll(&said, 1, 1000) == 1 && ::recv(client, &byte, 1, 0) == 1);
        ::close(client);
    }
    ::_exit(received ? 1 : 0);
}

TEST(LinuxSingleInstance, ALinkGoesOnlyToAListenerOfOurUid) {
    // Even where the record beside the lock names a socket of another user, a start sends it
    // nothing: it waits for its own instance, then says that none answers.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen under another uid";
    testing::TempDir folder;
    // The folder is opened to everyone so the listener running as uid 65534 can bind in it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const std::filesystem::path socket = folder.path() / "theirs.socket";
    const pid_t theirs = listenAs(65534, socket, 3s);
    // Waits for the socket file, since the fork returns before the child has bound.
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(socket); }, 10s));

    // The test holds the lock itself and writes a record naming the foreign socket, posing as a
    // running instance that lives at that socket.
    std::optional<InstanceLock> held = InstanceLock::tryTake(folder.path());
    ASSERT_TRUE(held);
    InstanceRecord::write(folder.path(), socket);
    // Delivering straight to the foreign socket must fail as well.
    EXPECT_FALSE(LinuxSingleInstance::deliver(socket, "corvanelle://example.org/connect?token=t", 1s));
    LinuxSingleInstance start(InstancePlace::inFolder(folder.path()), 500ms);
    try {
        // Here the lock is taken and the record names a listener of another uid, so the claim must
        // end in the error below and not count as serving or handed over.
        start.claim("corvanelle://example.org/connect?token=t");
        ADD_FAILURE() << "the start took the foreign listener for its instance";
    } catch (const SingleInstanceError& error) {
        EXPECT_NE(std::string(error.what()).find("does not answer on " + socket.string()), std::string::npos)
            << error.what();
    }
    int status = -1;
    // Blocks until the listener's 3s are up; exit status 0 means neither attempt sent it a byte.
    ASSERT_EQ(::waitpid(theirs, &status, 0), theirs);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the listener of another uid got a byte";
}

TEST(LinuxSingleInstance, MessagesAreCappedInSize) {
    Listening server;
    // Exactly maxMessageBytes long; with one more byte added it is the smallest message over the
    // cap.
    const QByteArray longest(LinuxSingleInstance::maxMessageBytes, 'a');
    // A client that announces more than the cap is cut off unanswered.
    const int refused = server.inChild(
        [&] { return LinuxSingleInstance::deliver(server.instance.socketPath(), longest + "a", 2s); });
    const int taken = server.inChild(
        [&] { return LinuxSingleInstance::deliver(server.instance.socketPath(), longest, 2s); });
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(taken, 0);
    testing::spinFor(100ms);
    // Only the message at the cap is recorded, and its ASCII bytes read the same as Latin-1.
    EXPECT_EQ(server.messages, QStringList{QString::fromLatin1(longest)});

    LinuxSingleInstance other(InstancePlace::inFolder(server.folder.path()), 200ms);
    // The server still holds the lock; a message of maxMessageBytes + 1 characters, here as many
    // bytes, makes the claim throw.
    EXPECT_THROW(other.claim(QString(LinuxSingleInstance::maxMessageBytes + 1, 'a')), SingleInstanceError);
}

TEST(LinuxSingleInstance, ASilentClientDoesNotBlockTheNextOne) {
    Listening server;
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, server.instance.socketPath().c_str());
    // This connection stays open and silent for the whole test.
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(server.inChild(
                  [&] { return LinuxSingleInstance::deliver(server.instance.socketPath(), "next", 2s); }),
              0);
    // Checked without spinning further, so the message must be recorded by the time the child's
    // exit has been seen.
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
        // For a Unix socket on Linux the send timeout also bounds a blocking connect, so a connect
        // stuck on a full backlog gives up after a second instead of hanging the test.
        const timeval limit{1, 0};
        for (int i = 0; i < count; ++i) {
            // SOC_CLOEXEC keeps these sockets out of the probes started while the flood is open.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Stops early once the test process has no descriptors left.
            if (fd < 0)
                break;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            // Failed connects are still kept in fds_, so the destructor closes every descriptor
            // that was opened.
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
    // Each entry under /proc/<pid>/fd is one open descriptor; the entries themselves are only
    // counted.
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
    // The flood's 1,100 sockets come out of the test's own limit, so a hard limit under 2,048
    // cannot take them together with everything else the test needs.
    if (ours.rlim_max < 2048)
        GTEST_SKIP() << "the test itself needs more than 1,100 descriptors";
    rlimit raised = ours;
    // The soft limit is raised to the hard one for the test process only; the probe gets c.limit
    // through Start.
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
            // The flood exceeds the instance's soft limit of 1,024 and stays open until the end of
            // this block.
            Flood flood(folder.path() / "corvanelle.socket", 1100);
            EXPECT_GT(flood.connected(), 0);
            // A real start must still get its message through while all those connections are
            // held.
            Start during(folder.path(), {"corvanelle://during-the-flood"});
            EXPECT_EQ(during.exitCode(), 0);
            EXPECT_TRUE(first.waitForLine("message corvanelle://during-the-flood"));
            heldDuringFlood = openDescriptors(first.pid());
            // Counted while the flood is still open: under 1,024 means the instance kept
            // descriptors free for new clients.
            EXPECT_LT(heldDuringFlood, 1024u);
        }
        // After the flood's sockets are closed, the instance must still take new messages.
        Start after(folder.path(), {"corvanelle://after-the-flood"});
        EXPECT_EQ(after.exitCode(), 0);
        EXPECT_TRUE(first.waitForLine("message corvanelle://after-the-flood"));
        std::printf("[ descriptors ] %s: %zu open in the instance during a flood of 1,100\n", c.name,
                    heldDuringFlood);
    }
    ::setrlimit(RLIMIT_NOFILE, &ours);
}

TEST(LinuxSingleInstance, TheLockStaysPutAndTheSocketGoesOnlyToAPrivateRuntimeFolder) {
    // Whatever the environment names as runtime and cache folders, the lock is in the one
    // instance folder; the socket is in the runtime folder only where that is ours alone, else
    // beside the lock, and the place says why. A folder another user made first, one open to
    // others, a link, or a shared fallback under the temporary folder are never used.
    testing::TempDir temp;
    // The lock folder does not exist yet; defaultPlace is expected to make it, and to make it
    // private.
    const std::filesystem::path lockFolder = temp.path() / "instance";
    const std::filesystem::path tmp = temp.path() / "tmp";
    std::filesystem::create_directories(tmp);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const bool root = ::geteuid() == 0;
    // Makes a folder with the given mode; changing its owner takes root, so it is only tried for a
    // foreign owner.
    const auto folder = [&](const char* name, mode_t mode, uid_t owner) {
        const std::filesystem::path path = temp.path() / name;
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), mode);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        }
        return path;
    };
    // What another user may have put where a shared fallback would be.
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
    // A link to a folder that is private and ours must still be refused.
    std::filesystem::create_directory_symlink(ownPrivate, link);
    const std::filesystem::path file = temp.path() / "plain-file";
    testing::writeBytes(file, "not a folder");

    struct Case {
        std::string name;
        std::optional<std::filesystem::path> runtime;
        std::string why; // empty: the socket is in the runtime folder
    };
    std::vector<Case> cases = {
        {"unset", std::nullopt, "$XDG_RUNTIME_DIR is not set"},
        {"open to everyone", folder("open", 0777, ::geteuid()), "has mode 0777 instead of 0700"},
        {"readable by others", folder("readable", 0755, ::geteuid()), "has mode 0755 instead of 0700"},
        {"not writable", folder("read-only", 0500, ::geteuid()), "has mode 0500 instead of 0700"},
        {"a link to a private folder", link, "is a symbolic link"},
        {"not absolute", std::filesystem::path("relative"), "is not an absolute path"},
        {"a file", file, "is not a folder"},
        {"missing", temp.path() / "missing", "does not exist"},
        {"private and ours", ownPrivate, ""},
    };
    // Only root can hand a folder to uid 65534.
    if (root)
        cases.push_back(
            {"another user's", folder("theirs", 0700, 65534), "is owned by uid 65534, not by you (uid 0)"});

    testing::ScopedEnv instanceFolder(RuntimeFolder::instanceFolderVariable, lockFolder.c_str());
    testing::ScopedEnv temporary("TMPDIR", tmp.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value unsets the variable, which is the "unset" case.
        testing::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        // Each case gets its own cache folder, so nothing one case leaves there carries over to
        // the next.
        testing::ScopedEnv cache("XDG_CACHE_HOME", (temp.path() / ("cache-" + c.name)).c_str());
        InstancePlace place;
        // No runtime folder case may make defaultPlace throw: a bad runtime folder only moves the
        // socket.
        ASSERT_NO_THROW(place = LinuxSingleInstance::defaultPlace());
        EXPECT_EQ(place.lockFolder, lockFolder);
        EXPECT_EQ(RuntimeFolder::refusal(lockFolder), std::nullopt) << "made private";
        if (c.why.empty()) {
            // An empty why means the private runtime folder is used, and with no note.
            EXPECT_EQ(place.socket, ownPrivate / "corvanelle.socket");
            EXPECT_EQ(place.socketNote, "");
        } else {
            // Otherwise the socket sits beside the lock, and the note contains the reason the case
            // expects.
            EXPECT_EQ(place.socket, lockFolder / "corvanelle.socket");
            EXPECT_NE(place.socketNote.find(c.why), std::string::npos) << place.socketNote;
        }
        // And the instance serves there, and says where beside the lock; quitting removes both.
        {
            LinuxSingleInstance instance(place, 1s);
            EXPECT_EQ(instance.claim("x"), SingleInstance::Claim::serving);
            EXPECT_NO_THROW(instance.listen());
            // While serving, the record beside the lock names the socket actually used.
            EXPECT_EQ(InstanceRecord::read(lockFolder), place.socket);
            EXPECT_TRUE(std::filesystem::exists(place.socket));
        }
        // Destroying the instance at the end of the block removes both the socket and the record.
        EXPECT_FALSE(std::filesystem::exists(place.socket));
        EXPECT_EQ(InstanceRecord::read(lockFolder), std::nullopt);
    }
    EXPECT_TRUE(std::filesystem::is_empty(sharedFallback)) << "nothing of ours in the shared fallback";
}

TEST(LinuxSingleInstance, AnInstanceFolderThatIsNotPrivateIsRefusedSayingWhy) {
    testing::TempDir temp;
    const std::filesystem::path open = temp.path() / "open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0755);
    const std::filesystem::path link = temp.path() / "link";
    std::filesystem::create_directory_symlink(open, link);
    const std::filesystem::path below = temp.path() / "file";
    testing::writeBytes(below, "x");
    struct Case {
        const char* name;
        std::string folder;
        const char* why;
    };
    const Case cases[] = {
        {"open to others", open.string(), "has mode 0755 instead of 0700"},
        {"a link", link.string(), "is a symbolic link"},
        {"under a file", (below / "instance").string(), "Not a directory"},
        {"relative", "relative/instance", "is not an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv instanceFolder(RuntimeFolder::instanceFolderVariable, c.folder.c_str());
        try {
            LinuxSingleInstance::defaultPlace();
            ADD_FAILURE() << "no refusal";
        } catch (const SingleInstanceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
            // The refusal must name the folder as well as the reason.
            EXPECT_NE(std::string(error.what()).find(c.folder), std::string::npos) << error.what();
        }
    }
}

TEST(LinuxSingleInstance, TheLockFolderFollowsTheHomeThePasswdFileNames) {
    testing::TempDir temp;
    const std::filesystem::path passwd = temp.path() / "passwd";
    // Fields are name:password:uid:gid:comment:home:shell; the broken and short lines carry no
    // home field, uid 1001's home is relative, and uid 1002's line lacks only the shell.
    testing::writeBytes(passwd, "root:x:0:0:root:/root:/bin/bash\n"
                                "broken line\n"
                                "short:x:1000\n"
                                "relative:x:1001:1001::home/relative:/bin/sh\n"
                                "hundred:x:100:100::/home/hundred:/bin/sh\n"
                                "ten:x:10:10:Ten,,,:/home/ten:/bin/sh\n"
                                "no-shell:x:1002:1002::/home/no-shell\n");
    struct Case {
        uid_t uid;
        std::optional<std::filesystem::path> home;
    };
    const Case cases[] = {
        {0, "/root"},         {10, "/home/ten"},    {100, "/home/hundred"},   {1, std::nullopt},
        {1000, std::nullopt}, {1001, std::nullopt}, {1002, "/home/no-shell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(RuntimeFolder::homeInPasswd(passwd, c.uid), c.home);
    }
    // A passwd file that does not exist gives no home.
    EXPECT_EQ(RuntimeFolder::homeInPasswd(temp.path() / "missing", 0), std::nullopt);
}

TEST(LinuxSingleInstance, TheLockFolderIsInThePasswdHomeWhateverHomeSays) {
    // A start whose HOME names another folder (sudo, a script, a test) meets the same lock as
    // the desktop's; only a user the passwd file does not name goes by HOME. A home that is not
    // there is refused, naming the lock and the variable that puts it elsewhere, and not made.
    testing::TempDir temp;
    const std::filesystem::path home = temp.path() / "passwd-home";
    const std::filesystem::path other = temp.path() / "other-home";
    const std::filesystem::path missing = temp.path() / "missing-home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(other);
    const std::string uid = std::to_string(::getuid());
    const auto passwdFile = [&](const char* name, const std::string& text) {
        const std::filesystem::path file = temp.path() / name;
        // Every file starts with a line for another uid, so the lookup must search past the first
        // line to find ours.
        testing::writeBytes(file, "someone:x:" + std::to_string(::getuid() + 1) +
                                      ":1::/home/someone:/bin/sh\n" + text);
        return file;
    };
    const std::filesystem::path below = std::filesystem::path(".local") / "state" / "Corvanelle" / "instance";
    struct Case {
        const char* name;
        std::filesystem::path passwd;
        std::optional<std::filesystem::path> folder; // none: refused
    };
    const Case cases[] = {
        {"the passwd file names the home",
         passwdFile("named", "me:x:" + uid + ":0::" + home.string() + ":/bin/sh\n"), home / below},
        {"the passwd file names a home that is not there",
         passwdFile("missing", "me:x:" + uid + ":0::" + missing.string() + ":/bin/sh\n"), std::nullopt},
        {"the passwd file does not name the user", passwdFile("unnamed", ""), other / below},
    };
    // The variable is unset so the lock folder comes from a home folder, and HOME names one that
    // differs from the passwd home.
    testing::ScopedEnv noFolder(RuntimeFolder::instanceFolderVariable, nullptr);
    testing::ScopedEnv otherHome("HOME", other.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // This either gives the folder or throws; a folder that is given must already be
            // private, as the next check requires.
            const std::filesystem::path folder = RuntimeFolder::lockFolder(c.passwd);
            EXPECT_EQ(std::optional(folder), c.folder);
            EXPECT_EQ(RuntimeFolder::refusal(folder), std::nullopt);
        } catch (const SingleInstanceError& error) {
            const std::string why = error.what();
            EXPECT_EQ(c.folder, std::nullopt) << why;
            // The refusal must name the instance lock, the variable that moves it, and the missing
            // home.
            for (const std::string& named :
                 {std::string("instance lock"), std::string("CORVANELLE_INSTANCE_FOLDER"), missing.string()})
                EXPECT_NE(why.find(named), std::string::npos) << why;
        }
    }
    // A home that is not there is refused and never created.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace corvanelle

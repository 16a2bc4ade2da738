#include "Corvanelle/linux/LinuxSingleInstance.h"

#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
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
    Start(const std::filesystem::path& folder, const QStringList& message = {}) {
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

} // namespace
} // namespace corvanelle

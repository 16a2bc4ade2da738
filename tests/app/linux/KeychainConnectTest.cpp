#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <optional>

namespace corvanelle {
namespace {

// Starts the keyring probe with `argument` on the session bus at `address`.
void startProbe(QProcess& probe, const QString& address, const QString& argument) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    probe.setProcessEnvironment(environment);
    probe.start(CORVANELLE_KEYRING_PROBE, {argument});
}

// Whether the probe ended within the limit for events.
bool probeEnded(QProcess& probe) {
    return probe.waitForFinished(static_cast<int>(std::chrono::milliseconds(testing::eventLimit).count()));
}

// A connect on the real keyring store where there is no keyring to keep the token in: the
// connect ends within the probe's limit, well short of the bus's own 25 s, says what is
// missing and what to start or install, and the server has registered nothing.
TEST(KeychainConnect, WithoutAWorkingKeyringFailsFastAndRegistersNothing) {
    struct Case {
        const char* name;
        std::optional<QStringList> roles; // the private bus's stand-in roles; none: no bus at all
    };
    const Case cases[] = {
        {"no session bus", std::nullopt},
        {"a session bus without a keyring service", QStringList{}},
        {"a keyring service that never answers", QStringList{"secrets"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir temp;
        std::optional<testing::DesktopBus> bus;
        if (c.roles)
            bus.emplace(*c.roles);
        QProcess probe;
        startProbe(probe,
                   bus ? bus->address()
                       : "unix:path=" + QString::fromStdString((temp.path() / "no-bus").string()),
                   "15");
        ASSERT_TRUE(probeEnded(probe));
        EXPECT_EQ(
            probe.readAllStandardOutput().toStdString(),
            "There is no keyring on this computer to keep the connection in. Start or install a keyring "
            "service (GNOME Keyring, KeePassXC with its Secret Service integration turned on, or KWallet), "
            "then connect again.\n"
            "register requests: 0\n")
            << probe.readAllStandardError().toStdString();
        if (c.roles && c.roles->contains("secrets")) {
            const QStringList log = bus->log();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
                return line.endsWith("(no answer)");
            })) << "the silent keyring was asked";
        }
    }
}

// The keyring's unlock prompt left open (the stand-in never completes it, as gnome-keyring
// while its prompt is on the screen): the connect says that it waits for the keyring, can be
// left without anything registered, and quitting does not wait for it; the prompt is never
// dismissed from our side, which is what takes a real daemon down.
TEST(KeychainConnect, AnUnansweredUnlockPromptCanBeLeftOrQuitAndIsNeverDismissed) {
    struct Case {
        const char* mode;
        const char* output;
    };
    const Case cases[] = {
        {"leave", "waiting\nleft: not busy, none\nregister requests: 0\n"},
        {"quit", "waiting\nengine stopped: true\nregister requests: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testing::DesktopBus bus({"unlock-prompt"});
        QProcess probe;
        startProbe(probe, bus.address(), c.mode);
        const QString shown =
            "secrets: org.freedesktop.Secret.Prompt.Prompt /org/freedesktop/secrets/prompt/u1";
        // Left, or quit, once the prompt is on the screen.
        EXPECT_TRUE(testing::spinUntil([&] { return bus.log().contains(shown); }))
            << bus.log().join('\n').toStdString();
        probe.write("go\n");
        ASSERT_TRUE(probeEnded(probe));
        EXPECT_EQ(probe.readAllStandardOutput().toStdString(), c.output)
            << probe.readAllStandardError().toStdString();
        const QStringList log = bus.log();
        EXPECT_TRUE(log.contains(shown)) << log.join('\n').toStdString();
        EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.contains("Dismiss");
        })) << log.join('\n').toStdString();
    }
}

// A keyring service that never answers holds a read or a removal for the quick check alone,
// which ends with the keyring's own reason: the service is missing, so the token may be there.
TEST(KeychainConnect, ASilentKeyringEndsAReadOrRemovalAtTheQuickCheck) {
    struct Case {
        const char* mode;
        const char* output;
    };
    const Case cases[] = {
        {"read", "unavailable: No Secret Service (keyring) on the session bus: no answer within 5 s\n"},
        {"remove", "removed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testing::DesktopBus bus({"secrets"});
        QProcess probe;
        startProbe(probe, bus.address(), c.mode);
        ASSERT_TRUE(probeEnded(probe));
        EXPECT_EQ(probe.readAllStandardOutput().toStdString(), c.output)
            << probe.readAllStandardError().toStdString();
        const QStringList log = bus.log();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.endsWith("(no answer)");
        })) << "the silent keyring was asked";
    }
}

} // namespace
} // namespace corvanelle

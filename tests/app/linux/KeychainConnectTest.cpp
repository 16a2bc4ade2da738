#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <optional>

namespace corvanelle {
namespace {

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS",
                           bus ? bus->address()
                               : "unix:path=" + QString::fromStdString((temp.path() / "no-bus").string()));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(CORVANELLE_KEYRING_PROBE, {"15"});
        ASSERT_TRUE(
            probe.waitForFinished(static_cast<int>(std::chrono::milliseconds(testing::eventLimit).count())));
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

} // namespace
} // namespace corvanelle

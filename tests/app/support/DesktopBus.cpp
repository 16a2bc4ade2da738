#include "tests/app/support/DesktopBus.h"

#include "tests/app/support/EventLoop.h"

#include <QDBusMessage>
#include <QFile>
#include <stdexcept>

namespace corvanelle::testing {

namespace {
// A loaded machine can take seconds to start either process.
constexpr int startLimitMs = static_cast<int>(std::chrono::milliseconds(eventLimit).count());
} // namespace

DesktopBus::DesktopBus(const QStringList& roles) {
    daemon_.setProgram("dbus-daemon");
    // The tests' own bus configuration: the bus starts none of the machine's services in place
    // of one the stand-in does not play (or stops playing).
    daemon_.setArguments({"--config-file=" CORVANELLE_TEST_BUS_CONFIG, "--nofork", "--nopidfile",
                          "--print-address=1",
                          "--address=unix:dir=" + QString::fromStdString(temp_.path().string())});
    daemon_.start();
    if (!daemon_.waitForReadyRead(startLimitMs))
        throw std::runtime_error("dbus-daemon did not start");
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();

    standIn_.setProgram(CORVANELLE_DESKTOP_STANDIN);
    standIn_.setArguments(QStringList{"--bus", address_, "--log",
                                      QString::fromStdString((temp_.path() / "calls.log").string())} +
                          roles);
    standIn_.start();
    // "ready" on a line of its own; the roles' log lines ("logind: ready", ...) go to the
    // same output and must not be taken for it.
    QByteArray output;
    while (!output.startsWith("ready\n") && !output.contains("\nready\n")) {
        if (!standIn_.waitForReadyRead(startLimitMs))
            throw std::runtime_error("the desktop stand-in did not come up: " +
                                     standIn_.readAllStandardError().toStdString());
        output += standIn_.readAllStandardOutput();
    }
}

DesktopBus::~DesktopBus() {
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    for (QProcess* process : {&standIn_, &daemon_}) {
        process->terminate();
        if (!process->waitForFinished(5'000)) {
            process->kill();
            process->waitForFinished(5'000);
        }
    }
}

QDBusConnection DesktopBus::connect(const QString& name) const {
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

void DesktopBus::control(const QString& role, const QString& method, const QVariantList& arguments) const {
    QDBusConnection bus = connect("control");
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.corvanelle.test.Desktop", "/org/corvanelle/test/" + role,
                                       "org.corvanelle.test." + role.left(1).toUpper() + role.mid(1), method);
    call.setArguments(arguments);
    const QDBusMessage answer = bus.call(call);
    if (answer.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error("stand-in control call failed: " + answer.errorMessage().toStdString());
}

QStringList DesktopBus::log() const {
    QFile file(QString::fromStdString((temp_.path() / "calls.log").string()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace corvanelle::testing

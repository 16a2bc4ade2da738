// logind as far as the application listens to it: the Manager object's PrepareForSleep
// signal. A test sends it by calling PrepareForSleep(bool) on the control object
// /org/corvanelle/test/logind (interface org.corvanelle.test.Logind).
#include "tests/support/desktop/StandInRole.h"

#include <QDBusMessage>
#include <cstdio>

namespace corvanelle::testing {

namespace {

class LogindControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvanelle.test.Logind")
public:
    LogindControl(QDBusConnection bus, CallLog& log) : bus_(std::move(bus)), log_(log) {}

public slots:
    void PrepareForSleep(bool start) {
        log_.write(QStringLiteral("logind: PrepareForSleep(%1)").arg(start ? "true" : "false"));
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                         "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << start;
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
    CallLog& log_;
};

class LogindRole : public StandInRole {
public:
    bool install(QDBusConnection& bus, CallLog& log) override {
        control_ = std::make_unique<LogindControl>(bus, log);
        const bool exported = bus.registerObject("/org/corvanelle/test/logind", control_.get(),
                                                 QDBusConnection::ExportAllSlots);
        return takeService(bus, exported, "org.freedesktop.login1", "logind", log);
    }

private:
    std::unique_ptr<LogindControl> control_;
};

} // namespace

std::unique_ptr<StandInRole> makeLogindRole() {
    return std::make_unique<LogindRole>();
}

} // namespace corvanelle::testing

#include "LogindRole.moc"

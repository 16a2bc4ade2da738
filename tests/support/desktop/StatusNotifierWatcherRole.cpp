// The tray's host as far as a tray item talks to it: the StatusNotifierWatcher, with a host
// registered, taking the items' registrations. Each registration is logged as
// "watcher: RegisterStatusNotifierItem(<service>) from <sender>".
#include "tests/support/desktop/StandInRole.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>
#include <cstdio>

namespace corvanelle::testing {

namespace {

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Watcher(CallLog& log) : log_(log) {}

    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        const QString sender = message().service();
        log_.write(QStringLiteral("watcher: RegisterStatusNotifierItem(%1) from %2").arg(service, sender));
        // An item may give its object path instead of its service; then the sender is the service.
        items_ << (service.startsWith('/') ? sender + service : service);
        emit StatusNotifierItemRegistered(items_.last());
    }
    void RegisterStatusNotifierHost(const QString& service) {
        log_.write(QStringLiteral("watcher: RegisterStatusNotifierHost(%1)").arg(service));
    }

signals:
    void StatusNotifierItemRegistered(const QString& service);

private:
    CallLog& log_;
    QStringList items_;
};

class StatusNotifierWatcherRole : public StandInRole {
public:
    bool install(QDBusConnection& bus, CallLog& log) override {
        watcher_ = std::make_unique<Watcher>(log);
        const bool exported =
            bus.registerObject("/StatusNotifierWatcher", watcher_.get(),
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                   QDBusConnection::ExportAllProperties);
        return takeService(bus, exported, "org.kde.StatusNotifierWatcher", "watcher", log);
    }

private:
    std::unique_ptr<Watcher> watcher_;
};

} // namespace

std::unique_ptr<StandInRole> makeStatusNotifierWatcherRole() {
    return std::make_unique<StatusNotifierWatcherRole>();
}

} // namespace corvanelle::testing

#include "StatusNotifierWatcherRole.moc"

// The tray's host as far as a tray item talks to it: the StatusNotifierWatcher, with a host
// registered, taking the items' registrations. Each registration is logged as
// "watcher: RegisterStatusNotifierItem(<service>) from <sender>". A test drives it through the
// control object /org/corvanelle/test/watcher (interface org.corvanelle.test.Watcher):
//   Restart()  the watcher goes and comes back knowing no item, as when the tray host restarts
//              (logged as "watcher: restarted")
//   Stop()     the watcher goes, as when the panel quits or has not started yet ("watcher:
//              stopped"); its items are forgotten
//   Start()    the watcher (back) on the bus, knowing no item ("watcher: started")
//   RunEveryEntry(style)  as the host that draws the last registered item's menu itself, runs
//              every entry of it, speaking "EventGroup" or "Event" (see MenuHost.h)
#include "tests/support/desktop/MenuHost.h"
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

    void forget() { items_.clear(); }

signals:
    void StatusNotifierItemRegistered(const QString& service);

private:
    CallLog& log_;
    QStringList items_;
};

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

class WatcherControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvanelle.test.Watcher")
public:
    WatcherControl(QDBusConnection bus, Watcher& watcher, CallLog& log)
        : bus_(std::move(bus)), watcher_(watcher), log_(log) {}

public slots:
    void Restart() {
        Stop();
        log_.write(QStringLiteral("watcher: restarted"));
        Start();
    }
    void Stop() {
        bus_.unregisterService(watcherService);
        watcher_.forget();
        log_.write(QStringLiteral("watcher: stopped"));
    }
    void Start() {
        bus_.registerService(watcherService);
        log_.write(QStringLiteral("watcher: started"));
    }
    void RunEveryEntry(const QString& style) {
        const QStringList items = watcher_.items();
        if (items.isEmpty()) {
            log_.write(QStringLiteral("host: no item"));
            return;
        }
        runEveryMenuEntry(bus_, items.last(), style, log_);
    }

private:
    QDBusConnection bus_;
    Watcher& watcher_;
    CallLog& log_;
};

class StatusNotifierWatcherRole : public StandInRole {
public:
    bool install(QDBusConnection& bus, CallLog& log) override {
        watcher_ = std::make_unique<Watcher>(log);
        control_ = std::make_unique<WatcherControl>(bus, *watcher_, log);
        const bool exported =
            bus.registerObject("/StatusNotifierWatcher", watcher_.get(),
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                   QDBusConnection::ExportAllProperties) &&
            bus.registerObject("/org/corvanelle/test/watcher", control_.get(),
                               QDBusConnection::ExportAllSlots);
        return takeService(bus, exported, watcherService, "watcher", log);
    }

private:
    std::unique_ptr<Watcher> watcher_;
    std::unique_ptr<WatcherControl> control_;
};

} // namespace

std::unique_ptr<StandInRole> makeStatusNotifierWatcherRole() {
    return std::make_unique<StatusNotifierWatcherRole>();
}

} // namespace corvanelle::testing

#include "StatusNotifierWatcherRole.moc"

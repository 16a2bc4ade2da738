#pragma once

#include "tests/support/common/TempDir.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvanelle::testing {

// A private D-Bus bus of its own (dbus-daemon with the tests' configuration, which starts no
// service of the machine) with the desktop stand-in playing `roles` on it; both end with the
// object. Throws std::runtime_error when either does not come up.
class DesktopBus {
public:
    explicit DesktopBus(const QStringList& roles);
    ~DesktopBus();
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    const QString& address() const { return address_; }
    // A new connection to the bus under `name` (each name is its own client, with its own
    // unique name on the bus).
    QDBusConnection connect(const QString& name) const;
    // Calls the stand-in's control method and waits for its answer.
    void control(const QString& role, const QString& method, const QVariantList& arguments = {}) const;
    // The stand-in's call log so far.
    QStringList log() const;

private:
    TempDir temp_;
    QProcess daemon_;
    QProcess standIn_;
    QString address_;
    mutable QStringList connections_;
};

} // namespace corvanelle::testing

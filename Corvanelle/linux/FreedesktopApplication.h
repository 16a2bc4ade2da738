#pragma once

#include "Corvanelle/platform/DesktopActivation.h"
#include "Corvanelle/platform/DesktopIdentity.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace corvanelle {

// The application on the session bus as the desktop starts it (a D-Bus activatable desktop
// entry): org.freedesktop.Application under the bus name `applicationId`, so that the desktop
// hands over a link (Open) or the wish to see the application (Activate) over the bus and never
// on a command line. Each becomes a message as a later start's: the link, or reopenMessage.
// Only what is expected is accepted: Open with one to a few links within the size cap; there
// are no actions. GUI thread only; the bus name is asked for asynchronously.
class FreedesktopApplication final : public DesktopActivation, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // The application's id: the bus name, the desktop entry's file name (with ".desktop") and,
    // as a path, the object.
    static constexpr const char* applicationId = desktopIdentity::id;
    static constexpr const char* objectPath = "/app/corvanelle/Corvanelle";
    static constexpr int maxLinks = 8;

    explicit FreedesktopApplication(QDBusConnection bus, QObject* parent = nullptr);
    ~FreedesktopApplication() override;

    // Puts the object on the bus and asks for the name; false when the object could not be
    // registered (no bus). nameRequested() follows once the bus has answered.
    bool listen() override;
    // The bus started this process (dbus-daemon says so in DBUS_STARTER_BUS_TYPE, which is
    // then removed, as are its companions, so that no program we start inherits them).
    void awaitStartRequest(std::chrono::milliseconds limit) override;
    // A start on another bus hands that bus over: the application is put on it too and asks for
    // the name there, where the bus holds the request that started the start. One connection
    // per bus; a bus that cannot be reached is said on standard error, and the window is shown
    // so that the person's request is not met with nothing.
    bool takeStartMessage(const QString& message) override;

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    // Hands `message` on once this call has been answered: what it starts may take a while.
    void post(const QString& message);

    QDBusConnection bus_;
    bool registered_ = false;
    // The other buses that started a start meanwhile: their connections' names.
    QStringList joined_;
};

} // namespace corvanelle

#pragma once

#include "tests/support/desktop/CallLog.h"

#include <QDBusConnection>
#include <QObject>
#include <cstdio>
#include <memory>

namespace corvanelle::testing {

// One desktop service the stand-in plays on its bus. A role claims its service's name,
// exports its objects and logs every call; it may also export a control object under
// "/org/corvanelle/test/<role>" through which a test makes it act (send a signal, ...).
class StandInRole : public QObject {
public:
    using QObject::QObject;
    // False (with a line on standard error) when the role cannot take its place on the bus.
    virtual bool install(QDBusConnection& bus, CallLog& log) = 0;

protected:
    // The end of an install: takes `service` once the role's objects are `exported` and logs
    // "<role>: ready"; false, with a line on standard error, when either failed.
    static bool takeService(QDBusConnection& bus, bool exported, const QString& service, const char* role,
                            CallLog& log) {
        if (!exported || !bus.registerService(service)) {
            std::fprintf(stderr, "%s role: cannot take %s\n", role, qPrintable(service));
            return false;
        }
        log.write(QStringLiteral("%1: ready").arg(QLatin1String(role)));
        return true;
    }
};

// The roles, one per source file: name on the command line and maker.
std::unique_ptr<StandInRole> makeFileManagerRole();
std::unique_ptr<StandInRole> makeLogindRole();
std::unique_ptr<StandInRole> makeNotificationsRole();
std::unique_ptr<StandInRole> makeSecretsRole();
std::unique_ptr<StandInRole> makeStatusNotifierWatcherRole();
std::unique_ptr<StandInRole> makeUnlockPromptRole();

} // namespace corvanelle::testing

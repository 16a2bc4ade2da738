#pragma once

#include "Corvanelle/platform/LaunchEntry.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corvanelle {

// One running application per user: the first start serves, every later one hands its message
// (a link, or reopenMessage()) to it and ends. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim { serving, forwarded };

    using QObject::QObject;

    // The message of a start without a link: show the main window.
    static QString reopenMessage() { return QString::fromUtf8(corvanelle::reopenMessage); }
    // The message of the login item's start.
    static QString loginMessage() { return QString::fromUtf8(corvanelle::loginMessage); }

    // Takes the user's instance lock when no instance of this user holds it (serving; call
    // listen() once the application object exists); otherwise delivers `message` to the
    // instance that serves and answers forwarded once it has taken it. Needs no application
    // object. Throws SingleInstanceError when neither works within a few seconds.
    virtual Claim claim(const QString& message) = 0;
    // Starts taking later starts' messages (messageReceived). Throws SingleInstanceError.
    virtual void listen() = 0;
    // Stops taking messages and removes what tells later starts where to send them (quitting);
    // the claim is kept until release() or the end of the process, so that no later start serves
    // while this one winds down.
    virtual void stopListening() = 0;
    // Stops serving and lets the next start serve (before this process relaunches itself).
    virtual void release() = 0;

signals:
    // A later start's message, from a process of this user.
    void messageReceived(const QString& message);
};

// This platform's single instance for the running application, before it has claimed anything.
std::unique_ptr<SingleInstance> makeSingleInstance();

// What `corvanelle` handed to the application program when its start served
// (startOrHandOver()): the single instance, claimed already, and the start's message.
struct HandedOverStart {
    std::unique_ptr<SingleInstance> instance;
    QString message;
    // Tells the start that waits for this application that it serves now, so that the start
    // ends (and with it a launcher that waits for it). Only the first call counts; empty when
    // nothing waits.
    std::function<void()> announceServing;
};
// The start handed to this process; none when it was not started that way (then it claims the
// instance itself). Takes it once. Throws SingleInstanceError when a hand-over is announced but
// cannot be taken.
std::optional<HandedOverStart> takeHandedOverStart();

} // namespace corvanelle

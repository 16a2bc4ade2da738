#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace corvanelle {

// How the desktop starts the application and hands it links without a command line (beside
// later starts of the program, SingleInstance). Its requests arrive as the single instance's
// messages do: a link, or SingleInstance::reopenMessage(). GUI thread only.
class DesktopActivation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts taking the desktop's requests; false when this platform or session offers none.
    // nameRequested() follows a true answer.
    virtual bool listen() = 0;
    // When the desktop started this process to deliver a request: runs the event loop until that
    // request has arrived, or `limit` has passed, so that it counts as this start's own.
    // Returns at once otherwise.
    virtual void awaitStartRequest(std::chrono::milliseconds limit) = 0;
    // A later start's message that is the desktop's and not the application's: a start that
    // another of the user's desktop buses started to deliver a request while this application
    // is not on that bus. Takes it (the request then arrives as messageReceived()) and answers
    // true; false for every other message.
    virtual bool takeStartMessage(const QString& message) = 0;

signals:
    void messageReceived(const QString& message);
    // The desktop answered listen(): whether its requests come to this application (on D-Bus:
    // whether the bus gave it the application's name).
    void nameRequested(bool owned);
};

// This platform's desktop activation for the running application.
std::unique_ptr<DesktopActivation> makeDesktopActivation();

} // namespace corvanelle

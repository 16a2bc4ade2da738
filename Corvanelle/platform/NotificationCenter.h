#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace corvanelle {

// The desktop's notification service as the status notifier uses it: one notification of this
// application at a time. GUI thread only; every call returns at once and nothing throws.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the notification, in place of the one this run showed before (never one shown by an
    // earlier run). `answered` runs later on the GUI thread: true once the service has accepted
    // it, false when it refused it or there is no service.
    virtual void show(const QString& title, const QString& body,
                      std::function<void(bool accepted)> answered) = 0;
    // Takes back the notification this run showed, if one stands.
    virtual void withdraw() = 0;

signals:
    // The user clicked the notification this run showed.
    void clicked();
};

} // namespace corvanelle

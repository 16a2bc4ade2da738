#pragma once

#include <QObject>

namespace corvanelle {

// Tells when the computer has woken from sleep. Lives on the GUI thread.
class SleepEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void woke();
};

} // namespace corvanelle

#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace corvanelle::testing {

// Collects the process's Qt log lines (qWarning and friends) while it lives, from any thread,
// instead of the handler it replaced (restored at the end).
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) {
        std::lock_guard lock(mutex());
        linesHeld().clear();
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        std::lock_guard lock(mutex());
        return linesHeld();
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static QStringList& linesHeld() {
        static QStringList instance;
        return instance;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        linesHeld().append(message);
    }

    QtMessageHandler previous_;
};

} // namespace corvanelle::testing

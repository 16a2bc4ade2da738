/*
 * Writes each line to standard output and, when a path was given, appends it to that file,
 * flushing both straight away.
 */
#include "tests/support/desktop/CallLog.h"

#include <QTextStream>
#include <cstdio>

namespace corvanelle::testing {

CallLog::CallLog(const QString& path) : file_(path) {
    // If opening fails, the file stays closed and write goes to standard output alone.
    if (!path.isEmpty())
        file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void CallLog::write(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    if (file_.isOpen()) {
        file_.write(bytes);
        file_.flush();
    }
}

} // namespace corvanelle::testing

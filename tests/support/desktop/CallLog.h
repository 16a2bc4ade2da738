#pragma once

#include <QFile>
#include <QString>

namespace corvanelle::testing {

// Every call a stand-in role receives or signal it sends, one line each, flushed at once so a
// test can read the file while the stand-in runs.
class CallLog {
public:
    // An empty path logs to standard output only.
    explicit CallLog(const QString& path);

    void write(const QString& line);

private:
    QFile file_;
};

} // namespace corvanelle::testing

// Memory of the application with the status window and its preview open, and after the window
// is gone. A measurement, not a check: run by hand with --gtest_also_run_disabled_tests; it
// prints and asserts nothing.
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/FakeWindowSource.h"
#include "tests/app/support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// A field of /proc/<pid>/status in kB, 0 when absent.
long statusKb(const QString& pid, const char* field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Resident memory of the child processes of this one (the preview helper while it draws).
long helpersKb() {
    long total = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1) == self.toLatin1())
            total += statusKb(pid, "VmRSS:");
    }
    return total;
}

void report(const char* moment) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    std::printf("%-40s app RSS %6ld kB, app peak %6ld kB, helper processes RSS %6ld kB\n", moment,
                statusKb(self, "VmRSS:"), statusKb(self, "VmHWM:"), helpersKb());
}

TEST(WindowMemory, DISABLED_StatusWindowWithPreviewAndAfterClosing) {
    report("before any window");
    testing::FakeWindowSource source;
    WindowState state = testing::connectedState();
    state.setupDone = true;
    state.engine.accountAssignment = AccountAssignment::assigned("ann@example.com");
    source.current = state;
    {
        MainWindow main(source);
        main.showMainWindow();
        testing::showAndSave(*main.window(), QStringLiteral("memory-status-window"));
        testing::spinFor(std::chrono::seconds(2));
        report("status window and preview open");
        main.window()->close();
    }
    testing::spinFor(std::chrono::seconds(30));
    report("30 s after the window closed");
}

} // namespace
} // namespace corvanelle

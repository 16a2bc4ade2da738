// The programs that show windows, started with a display that cannot be opened: each says which
// display and exits 1, where Qt alone aborts.
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

namespace corvanelle {
namespace {

// Each case runs a program in a child process and checks three things: a normal exit, the expected
// exit code, and that its stderr contains `says`. In the last case `says` is empty and is
// contained in any output, so only the exit code 0 matters there.
TEST(DisplayCheck, ProgramsNameTheDisplayTheyCannotOpen) {
    struct Case {
        QString program;
        QStringList arguments;
        std::optional<QString> display;  // none: unset
        std::optional<QString> platform; // likewise
        int exitCode;
        QString says;
    };
    // Running this test program with --gtest_list_tests goes through main's display check without
    // running any tests.
    const QString self = QCoreApplication::applicationFilePath(), tray = CORVANELLE_TRAY_PROBE;
    const QStringList list = {"--gtest_list_tests"};
    const QString named = "app_tests: cannot open display :9999 (the connection failed) — is Xvfb running?";
    const Case cases[] = {
        {self, list, ":9999", "xcb", 1, named},
        {self, list, ":9999", std::nullopt, 1, named},
        {self, list, std::nullopt, "xcb", 1, "app_tests: cannot open a display: DISPLAY is not set"},
        {self, list, "not a display", "xcb", 1, "(the name is not a display)"},
        {tray, {"upToDate"}, ":9999", "xcb", 1, "corvanelle-tray-probe: cannot open display :9999"},
        // Without a display the tests run offscreen, as before.
        {self, list, std::nullopt, std::nullopt, 0, ""},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The display variables of the machine running the tests are removed first, so only the
        // case's own values reach the child.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        if (c.display)
            environment.insert("DISPLAY", *c.display);
        if (c.platform)
            environment.insert("QT_QPA_PLATFORM", *c.platform);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(c.program, c.arguments);
        // This label names the program and the display in every failure message.
        const std::string what = (c.program + " DISPLAY=" + c.display.value_or("(unset)")).toStdString();
        // If the process hangs, the 30 s limit fails this assert and ends the loop.
        ASSERT_TRUE(process.waitForFinished(30000)) << what;
        const QString error = QString::fromUtf8(process.readAllStandardError());
        const std::string said = what + ": " + error.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(process.exitCode(), c.exitCode) << said;
        EXPECT_TRUE(error.contains(c.says)) << said;
    }
}

} // namespace
} // namespace corvanelle

#include "Corvanelle/ui/PreviewProcess.h"

#include "Corvanelle/ui/PreviewDocument.h"
#include "Corvanelle/ui/PreviewEnvironment.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/NoiseLogo.h"
#include "tests/app/support/Screenshot.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace corvanelle {
namespace {

using testing::noiseLogo;
using testing::spinUntil;

// How many pixels of the image's bottom `rows` rows are the last paragraph's red.
double redShareOfBottom(const QImage& image, int rows) {
    int red = 0;
    for (int y = image.height() - rows; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 60 && c.blue() < 60;
        }
    return static_cast<double>(red) / (rows * image.width());
}

// The application hands the document to the helper through a pipe, which takes it in pieces of
// at most 64 KB: the last paragraph, after an inline logo, is drawn all the same.
TEST(PreviewProcess, DrawsTheWholeDocumentThatArrivesInPieces) {
    for (const qsizetype logoBytes : {200 * 1024, 2 * 1024 * 1024}) {
        SCOPED_TRACE(logoBytes);
        const QString html = QStringLiteral("<h1>Ann Example</h1><img src=\"%1\" width=24 height=24>"
                                            "<p style=\"position:fixed;left:0;right:0;bottom:0;height:30px;"
                                            "margin:0;background:#d00010\">Last paragraph</p>")
                                 .arg(noiseLogo(logoBytes));
        const QByteArray document = PreviewDocument::page(html);
        ASSERT_GT(document.size(), logoBytes);
        PreviewProcess process;
        QSignalSpy rendered(&process, &PreviewProcess::rendered);
        QSignalSpy failed(&process, &PreviewProcess::failed);
        process.start(document, QSize(460, 130), 1);
        // Past the tests' 60 s limit (AppTestMain): the wait ends with the image or the failure.
        ASSERT_TRUE(
            spinUntil([&] { return !rendered.isEmpty() || !failed.isEmpty(); }, std::chrono::seconds(90)));
        ASSERT_TRUE(failed.isEmpty()) << failed.front().value(0).toString().toStdString();
        const QImage image = testing::saveImage(rendered.front().value(0).value<QImage>(),
                                                QStringLiteral("preview-whole-document-%1").arg(logoBytes));
        EXPECT_GT(redShareOfBottom(image, 20), 0.9);
        EXPECT_LT(redShareOfBottom(image.copy(0, 0, image.width(), 60), 20), 0.01); // the heading's part
    }
}

// A writer that never finishes (or never starts) does not keep the helper alive past its own
// limit, whoever started it.
TEST(PreviewProcess, AStalledInputEndsTheHelperWithinItsOwnLimit) {
    QProcess helper;
    helper.setProcessEnvironment(previewEnvironment(QProcessEnvironment::systemEnvironment()));
    helper.start(
        QStringLiteral(CORVANELLE_PREVIEW_HELPER),
        {QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--height"), QStringLiteral("40")});
    ASSERT_TRUE(helper.waitForStarted(10'000));
    helper.write("<p>the beginning, and then nothing");
    // Standard input stays open. The helper's limit is 15 s; a third of a minute more is slack
    // for a loaded machine, far short of a writer that stalls for good.
    EXPECT_TRUE(helper.waitForFinished(40'000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 2);
    EXPECT_TRUE(helper.readAllStandardError().contains("the document did not arrive within 15000 ms"));
    EXPECT_TRUE(helper.readAllStandardOutput().isEmpty());
}

std::map<QByteArray, QByteArray> environmentOf(const QString& pid) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    std::map<QByteArray, QByteArray> variables;
    if (!file.open(QIODevice::ReadOnly))
        return variables;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            variables[entry.left(equals)] = entry.mid(equals + 1);
    }
    return variables;
}

// The environment of the helper the application starts, read from the running process (a
// stand-in that sleeps, ended once read).
std::map<QByteArray, QByteArray> environmentOfAStartedHelper() {
    const testing::TempDir folder;
    const std::filesystem::path pidFile = folder.path() / "pid";
    const std::filesystem::path helper = folder.path() / "corvanelle-preview";
    testing::writeBytes(helper, "#!/bin/sh\necho $$ >'" + pidFile.string() + "'.new\nmv '" +
                                    pidFile.string() + ".new' '" + pidFile.string() + "'\nexec sleep 60\n");
    ::chmod(helper.c_str(), 0755);
    const SeamSlot<QString>::Scope path(PreviewProcess::helperForTests(),
                                        QString::fromStdString(helper.string()));

    auto process = std::make_unique<PreviewProcess>();
    process->start(PreviewDocument::page(QStringLiteral("<p>x</p>")), QSize(100, 40), 1);
    EXPECT_TRUE(spinUntil([&] { return std::filesystem::exists(pidFile); }));
    QFile pid(QString::fromStdString(pidFile.string()));
    EXPECT_TRUE(pid.open(QIODevice::ReadOnly));
    const QString id = QString::fromLatin1(pid.readAll().trimmed());
    // Read once the stand-in has become the sleeping program, not while it is changing into it:
    // the kernel names the new program before it lays out its environment.
    std::map<QByteArray, QByteArray> environment;
    EXPECT_TRUE(spinUntil([&] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(id));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll() != "sleep\n")
            return false;
        environment = environmentOf(id);
        return !environment.empty();
    })) << id.toStdString();
    process.reset(); // ends the helper
    return environment;
}

// Read from the running process the application started: the page it parses came from a server,
// and it gets nothing that would reach the user's session.
TEST(PreviewProcess, HelperStartsWithoutBusDisplayOrKeyring) {
    const char* const withheld[] = {"DBUS_SESSION_BUS_ADDRESS",
                                    "DISPLAY",
                                    "WAYLAND_DISPLAY",
                                    "XAUTHORITY",
                                    "SSH_AUTH_SOCK",
                                    "GNOME_KEYRING_CONTROL",
                                    "DBUS_SYSTEM_BUS_ADDRESS",
                                    "GPG_AGENT_INFO"};
    // Each is set here (the services' own where they run), so their absence below means something.
    std::vector<std::unique_ptr<testing::ScopedEnv>> set;
    for (const char* name : withheld)
        if (qEnvironmentVariableIsEmpty(name))
            set.push_back(std::make_unique<testing::ScopedEnv>(name, "/nonexistent/for-the-test"));
    const testing::ScopedEnv lang("LANG", "de_DE.UTF-8");
    const testing::ScopedEnv time("LC_TIME", "en_GB.UTF-8");

    const std::map<QByteArray, QByteArray> environment = environmentOfAStartedHelper();
    ASSERT_FALSE(environment.empty());
    for (const char* name : withheld)
        EXPECT_FALSE(environment.contains(name)) << name;
    // What drawing needs is passed on.
    const auto valueOf = [&](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? QByteArray("(absent)") : found->second;
    };
    for (const char* name : {"HOME", "PATH", "XDG_RUNTIME_DIR"})
        EXPECT_EQ(valueOf(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("(absent)"))
            << name;
    EXPECT_EQ(valueOf("LANG"), "de_DE.UTF-8");
    EXPECT_EQ(valueOf("LC_TIME"), "en_GB.UTF-8");
    // The tests run as root, where the engine needs its sandbox off; the product never sets it.
    EXPECT_EQ(valueOf("QTWEBENGINE_DISABLE_SANDBOX"), "1");
}

// A test that lengthens the application's limit lengthens the helper's own with it, or the
// helper would give up on a slow drawing first. The application's own environment never sets it
// (PreviewEnvironment's test).
TEST(PreviewProcess, ATestLimitReachesTheHelper) {
    const testing::ScopedEnv inherited("CORVANELLE_PREVIEW_TEST_LIMIT_MS", "999999");
    const SeamSlot<std::chrono::milliseconds>::Scope limit(PreviewProcess::limitForTests(),
                                                           std::chrono::seconds(45));
    const std::map<QByteArray, QByteArray> environment = environmentOfAStartedHelper();
    ASSERT_FALSE(environment.empty());
    const auto found = environment.find("CORVANELLE_PREVIEW_TEST_LIMIT_MS");
    ASSERT_NE(found, environment.end());
    EXPECT_EQ(found->second, "45000");
}

} // namespace
} // namespace corvanelle

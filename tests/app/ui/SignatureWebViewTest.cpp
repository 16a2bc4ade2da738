#include "Corvanelle/ui/SignatureWebView.h"

#include "Corvanelle/ui/PreviewDocument.h"
#include "Corvanelle/ui/PreviewProcess.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/NoiseLogo.h"
#include "tests/app/support/Screenshot.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/server/FakeServer.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>

namespace corvanelle {
namespace {

using testing::spinFor;
using testing::spinUntil;

const QString realSignature =
    QStringLiteral("<table><tr><td style=\"padding-right:12px;border-right:2px solid #0a6\">"
                   "<b style=\"font-size:15px\">Ann Example</b><br>"
                   "<span style=\"color:#666\">Head of Sales · Example Ltd</span></td>"
                   "<td style=\"padding-left:12px\"><a href=\"mailto:ann@example.com\">"
                   "ann@example.com</a><br>+44 20 7946 0000</td></tr></table>");

// Past the preview's limit in the tests (60 s, tests/app/support/AppTestMain.cpp): a wait this
// long ends with the image or the helper's failure, whatever the machine's load.
constexpr std::chrono::seconds settleLimit{90};

// A shown preview of 460 x 130 for `html`.
struct ShownPreview {
    SignatureWebView view;

    explicit ShownPreview(const QString& html) {
        view.resize(460, 130);
        view.show();
        view.setHtml(html);
    }

    // Waits until the image, or the notice that there is none, is shown.
    bool waitSettled(std::chrono::seconds limit = settleLimit) {
        return spinUntil([this] { return view.hasLoaded(); }, limit);
    }

    bool noticeShown() const {
        const auto* notice = view.findChild<QLabel*>();
        return notice && notice->isVisible() && notice->text() == QStringLiteral("Preview not available");
    }
};

TEST(PreviewDocument, HeadIsTheFixedStyleFollowedDirectlyByTheSignature) {
    EXPECT_EQ(PreviewDocument::prefix().size(), 194);
    EXPECT_TRUE(PreviewDocument::prefix().endsWith("</style>\n"));
    EXPECT_EQ(PreviewDocument::page(QStringLiteral("<b>é</b>")),
              PreviewDocument::prefix() + QByteArray("<b>\xc3\xa9</b>"));
}

TEST(SignatureWebView, RealSignatureIsDrawnByTheHelperWithNoRendererSetByTheUser) {
    const testing::ScopedEnv quick("QT_QUICK_BACKEND", nullptr);
    const testing::ScopedEnv rhi("QSG_RHI_BACKEND", nullptr);
    const testing::ScopedEnv gl("LIBGL_ALWAYS_SOFTWARE", nullptr);
    ShownPreview preview(realSignature);
    // The spinner turns while the helper works.
    ASSERT_TRUE(spinUntil([&] { return preview.view.shows() == SignatureWebView::Shows::spinner; }));
    testing::saveScreenshot(preview.view, QStringLiteral("preview-rendering"));
    ASSERT_TRUE(preview.waitSettled());
    ASSERT_EQ(preview.view.shows(), SignatureWebView::Shows::image);
    EXPECT_EQ(preview.view.image().size(), QSize(460, 130) * preview.view.devicePixelRatioF());
    EXPECT_GT(testing::nonWhitePixels(
                  testing::saveScreenshot(preview.view, QStringLiteral("preview-real-signature"))),
              300);
}

TEST(SignatureWebView, ThreeMegabyteSignatureRenders) {
    // A signature grows that large through its inline logo: 3 MB, far past what a command line
    // carries, all of it drawn within the application's limit (three megabytes of bare text are
    // a layout of seconds in the engine, and a loaded machine's ten).
    const QString html = QStringLiteral("<p style=\"font-size:20px\">Ann Example</p>"
                                        "<img src=\"%1\" width=300 height=60>")
                             .arg(testing::noiseLogo(3 * 1024 * 1024));
    ASSERT_GT(PreviewDocument::page(html).size(), 3 * 1024 * 1024);
    ShownPreview preview(html);
    ASSERT_TRUE(preview.waitSettled());
    ASSERT_EQ(preview.view.shows(), SignatureWebView::Shows::image);
    // The logo's noise is in the image: it comes after the text, from the end of the document.
    const QImage image = testing::saveScreenshot(preview.view, QStringLiteral("preview-3mb"));
    EXPECT_GT(testing::nonWhitePixels(image.copy(0, 60, image.width(), image.height() - 60)), 5000);
}

TEST(SignatureWebView, MetaRefreshAndRemoteResourcesNeverLeaveTheHelper) {
    testing::FakeServer server;
    const QString base = QString::fromStdString(server.baseURL());
    ShownPreview preview(QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1/away\">"
                                        "<link rel=\"stylesheet\" href=\"%1/style.css\">"
                                        "<p>Ann Example</p><img src=\"%1/logo.png\" width=40 height=40>"
                                        "<iframe src=\"%1/frame\"></iframe>"
                                        "<a href=\"%1/link\" target=\"_blank\">site</a>")
                             .arg(base));
    ASSERT_TRUE(preview.waitSettled());
    ASSERT_EQ(preview.view.shows(), SignatureWebView::Shows::image);
    // The helper has exited: whatever it would have sent, it has sent.
    const auto requests = server.requests();
    EXPECT_TRUE(requests.empty()) << requests.front().path;
    EXPECT_GT(testing::nonWhitePixels(
                  testing::saveScreenshot(preview.view, QStringLiteral("preview-remote-blocked"))),
              0);
}

TEST(SignatureWebView, ImageIsAtTheScreensScale) {
    PreviewProcess process;
    QSignalSpy rendered(&process, &PreviewProcess::rendered);
    process.start(PreviewDocument::page(realSignature), QSize(230, 65), 2);
    ASSERT_TRUE(spinUntil([&] { return !rendered.isEmpty(); }, settleLimit));
    const QImage image = rendered.front().value(0).value<QImage>();
    EXPECT_EQ(image.size(), QSize(460, 130));
    EXPECT_EQ(image.devicePixelRatio(), 2);
}

TEST(SignatureWebView, HelperThatFailsShowsPreviewNotAvailable) {
    const testing::TempDir folder;
    const std::filesystem::path pidFile = folder.path() / "pid";
    // A valid image of the card's size, for a helper that prints it and then fails all the same.
    const std::filesystem::path image = folder.path() / "image.png";
    QImage picture(460, 130, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString(image.string()), "PNG"));
    struct Case {
        const char* name;
        std::string script; // empty: no helper at that path
    };
    const Case cases[] = {
        {"missing", {}},
        {"crashes", "cat >/dev/null\nkill -SEGV $$\n"},
        {"hangs", "echo $$ >'" + pidFile.string() + "'\nexec sleep 60\n"},
        {"ends with an error", "echo 'no display' >&2\nexit 3\n"},
        {"prints no image", "cat >/dev/null\necho 'not a picture'\n"},
        {"ends without reading", "exit 0\n"},
        {"prints an image then ends with an error",
         "cat >/dev/null\ncat '" + image.string() + "'\nexit 3\n"},
    };
    // A hang is given up after a second here rather than ten.
    const SeamSlot<std::chrono::milliseconds>::Scope limit(PreviewProcess::limitForTests(),
                                                           std::chrono::milliseconds(1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path helper = folder.path() / c.name;
        if (!c.script.empty()) {
            testing::writeBytes(helper, "#!/bin/sh\n" + c.script);
            ::chmod(helper.c_str(), 0755);
        }
        const SeamSlot<QString>::Scope path(PreviewProcess::helperForTests(),
                                            QString::fromStdString(helper.string()));
        ShownPreview preview(realSignature);
        ASSERT_TRUE(preview.waitSettled(std::chrono::seconds(10)));
        EXPECT_EQ(preview.view.shows(), SignatureWebView::Shows::unavailable);
        EXPECT_TRUE(preview.noticeShown());
        EXPECT_TRUE(preview.view.image().isNull());
        testing::saveScreenshot(preview.view,
                                QStringLiteral("preview-unavailable-%1").arg(QLatin1String(c.name)));
    }
    // The hanging helper was ended, not left behind.
    QFile pid(QString::fromStdString(pidFile.string()));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed());
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(proc); }, std::chrono::seconds(5)))
        << proc.toStdString();
}

TEST(SignatureWebView, HiddenPreviewLetsItsImageGoAndDrawsAgainWhenShown) {
    ShownPreview preview(realSignature);
    ASSERT_TRUE(preview.waitSettled());
    ASSERT_EQ(preview.view.shows(), SignatureWebView::Shows::image);
    preview.view.hide();
    ASSERT_TRUE(spinUntil([&] { return preview.view.shows() == SignatureWebView::Shows::nothing; }));
    EXPECT_TRUE(preview.view.image().isNull());
    preview.view.show();
    ASSERT_TRUE(spinUntil([&] { return preview.view.shows() == SignatureWebView::Shows::spinner; }));
    ASSERT_TRUE(preview.waitSettled());
    EXPECT_EQ(preview.view.shows(), SignatureWebView::Shows::image);
}

TEST(SignatureWebView, ApplicationLinksNoWebEngine) {
    // After a preview was drawn, nothing of the web engine is mapped into this process.
    ShownPreview preview(realSignature);
    ASSERT_TRUE(preview.waitSettled());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets")); // the check reads the right list
    EXPECT_FALSE(mapped.contains("WebEngine"));
    // Nor do the programs themselves need it.
    for (const char* program : {CORVANELLE_PROGRAM, CORVANELLE_APPLICATION_PROGRAM}) {
        SCOPED_TRACE(program);
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QString::fromLocal8Bit(program)});
        ASSERT_TRUE(ldd.waitForFinished(30'000));
        const QByteArray libraries = ldd.readAllStandardOutput();
        // The check reads the right list (`corvanelle` itself is linked statically).
        const bool isStatic = CORVANELLE_PROGRAM_STATIC && program == std::string_view(CORVANELLE_PROGRAM);
        EXPECT_TRUE(libraries.contains(isStatic ? "statically linked" : "libc.so"))
            << libraries.toStdString();
        EXPECT_FALSE(libraries.contains("WebEngine")) << libraries.toStdString();
    }
}

} // namespace
} // namespace corvanelle

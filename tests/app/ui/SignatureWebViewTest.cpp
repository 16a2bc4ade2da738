#include "Corvanelle/ui/SignatureWebView.h"

#include "Corvanelle/ui/PreviewDocument.h"
#include "Corvanelle/ui/PreviewPage.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/Screenshot.h"
#include "tests/support/server/FakeServer.h"

#include <QSignalSpy>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::spinFor;
using testing::spinUntil;

// A shown preview of 460 x 130 that has finished loading `html`.
struct ShownPreview {
    SignatureWebView view;
    bool loaded = false;

    explicit ShownPreview(const QString& html) {
        view.resize(460, 130);
        view.show();
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view,
                         [this](bool ok) { loaded = loaded || ok; });
        view.setHtml(html);
    }

    bool waitLoaded() {
        // The first page of a process also starts the web engine: allow for it.
        return spinUntil([this] { return loaded; }, std::chrono::seconds(60));
    }

    // The rendered page once something is painted, or after the limit.
    QImage rendered(const QString& name) {
        QImage image;
        spinUntil(
            [&] {
                image = testing::saveScreenshot(view, name);
                return testing::nonWhitePixels(image) > 0;
            },
            std::chrono::seconds(10));
        return image;
    }
};

TEST(PreviewDocument, HeadIsTheFixedStyleFollowedDirectlyByTheSignature) {
    EXPECT_EQ(PreviewDocument::prefix().size(), 194);
    EXPECT_TRUE(PreviewDocument::prefix().endsWith("</style>\n"));
    EXPECT_EQ(PreviewDocument::page(QStringLiteral("<b>é</b>")),
              PreviewDocument::prefix() + QByteArray("<b>\xc3\xa9</b>"));
}

TEST(SignatureWebView, MetaRefreshAndRemoteResourcesNeverLeaveTheProcess) {
    testing::FakeServer server;
    const QString base = QString::fromStdString(server.baseURL());
    ShownPreview preview(QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1/away\">"
                                        "<link rel=\"stylesheet\" href=\"%1/style.css\">"
                                        "<p>Ann Example</p><img src=\"%1/logo.png\" width=40 height=40>"
                                        "<iframe src=\"%1/frame\"></iframe>"
                                        "<a href=\"%1/link\" target=\"_blank\">site</a>")
                             .arg(base));
    QSignalSpy refused(preview.view.page(), &PreviewPage::navigationRefused);
    ASSERT_TRUE(preview.waitLoaded());
    const QUrl shown = preview.view.page()->url();
    // The refresh was tried and refused; the page had time to ask for its resources.
    ASSERT_TRUE(spinUntil([&] { return refused.count() > 0; }, std::chrono::seconds(10)));
    spinFor(std::chrono::milliseconds(1500));

    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
    EXPECT_EQ(shown.scheme(), QStringLiteral("corvanelle-preview"));
    EXPECT_EQ(preview.view.page()->url(), shown);
    EXPECT_GT(testing::nonWhitePixels(preview.rendered(QStringLiteral("preview-remote-blocked"))), 0);
}

TEST(SignatureWebView, ThreeMegabyteSignatureRenders) {
    // 1.5 million "é" are 3 MB of UTF-8, far past what a data URL carries.
    QString html = QStringLiteral("<p style=\"font-size:20px\">");
    html += QString(1'500'000, QChar(0xE9));
    ShownPreview preview(html);
    ASSERT_TRUE(preview.waitLoaded());
    EXPECT_GT(testing::nonWhitePixels(preview.rendered(QStringLiteral("preview-3mb"))), 100);
}

TEST(SignatureWebView, ScriptsDoNotRunAndEmptyOrRealHtmlShowAsMailWould) {
    struct Case {
        const char* name;
        QString html;
        bool ink; // anything drawn besides the white page
    };
    const Case cases[] = {
        {"preview-empty", QString(), false},
        {"preview-script",
         QStringLiteral("<title>before</title><script>document.title='ran';"
                        "document.write('<p style=\"font-size:40px\">SCRIPT</p>')</script>"),
         false},
        {"preview-real-html",
         QStringLiteral("<title>before</title>"
                        "<table><tr><td style=\"padding-right:12px;border-right:2px solid #0a6\">"
                        "<b style=\"font-size:15px\">Ann Example</b><br>"
                        "<span style=\"color:#666\">Head of Sales · Example Ltd</span></td>"
                        "<td style=\"padding-left:12px\"><a href=\"mailto:ann@example.com\">"
                        "ann@example.com</a><br>+44 20 7946 0000</td></tr></table>"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPreview preview(c.html);
        ASSERT_TRUE(preview.waitLoaded());
        const bool titled = c.html.contains(QStringLiteral("<title>"));
        if (titled) {
            ASSERT_TRUE(spinUntil([&] { return preview.view.page()->title() == "before"; }));
        }
        const QImage image = c.ink ? preview.rendered(QString::fromLatin1(c.name))
                                   : (spinFor(std::chrono::milliseconds(500)),
                                      testing::saveScreenshot(preview.view, QString::fromLatin1(c.name)));
        EXPECT_EQ(testing::nonWhitePixels(image) > 0, c.ink);
        if (titled) {
            EXPECT_EQ(preview.view.page()->title(), QStringLiteral("before"));
        }
    }
}

} // namespace
} // namespace corvanelle

#include "CorvanellePreview/render/PageRenderer.h"

#include "CorvanellePreview/render/PreviewPage.h"
#include "CorvanellePreview/render/RemoteRequestBlocker.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/server/FakeServer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::spinFor;
using testing::spinUntil;

const QByteArray head =
    QByteArrayLiteral("<!doctype html><meta charset=\"utf-8\"><style>html,body{margin:0;"
                      "background:#fff}body{padding:14px;font:13px sans-serif}</style>\n");

// How many pixels of `image` are drawn and clearly darker than white.
int inkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 200)
                ++count;
    return count;
}

// One renderer that has drawn `document`, watched from its start.
struct Rendered {
    PageRenderer renderer;
    QSignalSpy refused;
    std::optional<QSignalSpy> blocked;
    QImage image;

    Rendered(const QByteArray& document, RenderGuards guards = {}, QSize size = {460, 130})
        : renderer(size, guards), refused(renderer.page(), &PreviewPage::navigationRefused) {
        if (renderer.blocker())
            blocked.emplace(renderer.blocker(), &RemoteRequestBlocker::blocked);
        QObject::connect(&renderer, &PageRenderer::rendered, [this](const QImage& drawn) { image = drawn; });
        renderer.render(document);
        // The first page of a process also starts the web engine: allow for it.
        spinUntil([this] { return !image.isNull(); }, std::chrono::seconds(60));
    }
};

// A page with a meta refresh, a remote style sheet and a remote image, drawn with `guards`
// against a server on 127.0.0.1: what the server was asked for, once the page had time to ask.
struct RemotePage {
    testing::FakeServer server;
    std::optional<Rendered> page;
    std::vector<testing::FakeServer::Request> requests;

    explicit RemotePage(RenderGuards guards) {
        const QByteArray base = QByteArray::fromStdString(server.baseURL());
        page.emplace(head + "<meta http-equiv=\"refresh\" content=\"0;url=" + base +
                         "/away\"><link rel=\"stylesheet\" href=\"" + base +
                         "/style.css\"><p>Ann Example</p><img src=\"" + base +
                         "/logo.png\" width=40 height=40>",
                     guards);
        EXPECT_FALSE(page->image.isNull());
        // The refresh is tried and refused whatever the guards: the page never goes anywhere.
        EXPECT_TRUE(spinUntil([&] { return page->refused.count() > 0; }, std::chrono::seconds(10)));
        for (const QList<QVariant>& refusal : page->refused)
            EXPECT_EQ(refusal.value(0).toUrl().path(), QStringLiteral("/away"));
        spinFor(std::chrono::milliseconds(1000));
        requests = server.requests();
    }
};

TEST(PageRenderer, WithoutEitherGuardTheServerSeesThePageAskForItsImage) {
    // The control for the two tests below: the server would tell what got through.
    const RemotePage remote({.engineRefusesRemoteLoads = false, .blockRequests = false});
    ASSERT_FALSE(remote.requests.empty());
    EXPECT_EQ(remote.requests.front().method, "GET");
}

TEST(PageRenderer, TheEnginesRefusalAloneKeepsEveryRequestInTheProcess) {
    const RemotePage remote({.engineRefusesRemoteLoads = true, .blockRequests = false});
    EXPECT_TRUE(remote.requests.empty()) << remote.requests.front().path;
}

TEST(PageRenderer, TheRequestBlockerAloneKeepsEveryRequestInTheProcess) {
    const RemotePage remote({.engineRefusesRemoteLoads = false, .blockRequests = true});
    EXPECT_TRUE(remote.requests.empty()) << remote.requests.front().path;
    // It, not the engine, stopped them.
    ASSERT_TRUE(remote.page->blocked);
    EXPECT_FALSE(remote.page->blocked->isEmpty());
}

TEST(PageRenderer, DrawsTheDocumentAtItsSizeOnATransparentBackground) {
    Rendered page("<p style=\"margin:0;font-size:40px\">Ann</p>", {}, {200, 60});
    ASSERT_FALSE(page.image.isNull());
    EXPECT_EQ(page.image.size(), QSize(200, 60));
    EXPECT_GT(inkPixels(page.image), 50);
    // Nothing of its own behind the page: the corner far from the text is not painted.
    EXPECT_EQ(qAlpha(page.image.pixel(199, 59)), 0);
}

TEST(PageRenderer, ScriptsDoNotRunAndEmptyOrRealHtmlShowAsMailWould) {
    struct Case {
        const char* name;
        QByteArray html;
        bool ink; // anything drawn besides the white page
    };
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"script",
         "<script>document.write('<p style=\"font-size:40px\">SCRIPT</p>')</script>"
         "<noscript></noscript>",
         false},
        {"real signature",
         "<table><tr><td style=\"padding-right:12px;border-right:2px solid #0a6\">"
         "<b style=\"font-size:15px\">Ann Example</b><br>"
         "<span style=\"color:#666\">Head of Sales · Example Ltd</span></td>"
         "<td style=\"padding-left:12px\"><a href=\"mailto:ann@example.com\">"
         "ann@example.com</a><br>+44 20 7946 0000</td></tr></table>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered page(head + c.html);
        ASSERT_FALSE(page.image.isNull());
        // The white page is drawn whole, with or without ink on it.
        EXPECT_EQ(qAlpha(page.image.pixel(459, 129)), 255);
        EXPECT_EQ(inkPixels(page.image) > 0, c.ink);
    }
}

} // namespace
} // namespace corvanelle

#include "Corvanelle/app/AppModel.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::AppModelHarness;
using testing::spinFor;

// An opened link fills in the connect page and names the server; connecting waits for the user,
// whether this computer is connected or not.
TEST(AppModelLinks, AnOpenedLinkIsShownForConfirmationAndNeverConnectsByItself) {
    // Runs once without a connection and once with one, since a link must wait for the user in
    // both states.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        AppModelHarness h;
        AppModel& model = connected ? h.build(h.connectedState()) : h.build();
        h.scriptRegistration();
        const std::size_t requestsBefore = h.server.requests().size();
        QSignalSpy received(&model, &AppModel::linkReceived);
        QSignalSpy busy(&model, &AppModel::busyChanged);

        const std::string link = h.server.baseURL() + h.personLink();
        // The first form is the bare link padded with spaces and a newline, the second is the
        // app's own URL carrying the link; both must yield the same trimmed link.
        model.handleURL(QString::fromStdString("  " + link + "\n"));
        model.handleURL(QString::fromStdString("corvanelle://connect?link=" + link));
        spinFor(200ms);

        ASSERT_EQ(received.count(), 2);
        for (const auto& arguments : received) {
            EXPECT_EQ(arguments.at(0).toString().toStdString(), link);
            // The second argument is the host alone, here the fake server's address, for the user
            // to confirm.
            EXPECT_EQ(arguments.at(1).toString(), "127.0.0.1");
        }
        // Busy never changes and the request count stays the same: receiving a link starts no
        // connection.
        EXPECT_EQ(busy.count(), 0);
        EXPECT_EQ(h.server.requests().size(), requestsBefore) << "nothing was sent to the server";
        EXPECT_EQ(model.engine().state.isConnected(), connected);
        EXPECT_FALSE(model.connectError());
    }
}

TEST(AppModelLinks, AnythingButAPersonalLinkIsIgnored) {
    AppModelHarness h;
    AppModel& model = h.build();
    QSignalSpy received(&model, &AppModel::linkReceived);
    // None of these is a well-formed personal link, so none of them emits linkReceived.
    const char* ignored[] = {
        "",
        "corvanelle://open",
        "https://example.com/",
        "http://example.com/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9", // http to another host
        "https://example.com/s/too-short",
        "https://nul.example.org%00.evil.example/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9",
    };
    for (const char* url : ignored)
        model.handleURL(url);
    EXPECT_EQ(received.count(), 0);
}

// A link whose server could not be shown as the one contacted is refused with its own message
// (the field then keeps it), and nothing is sent anywhere.
TEST(AppModelLinks, ALinkWithAServerThatCannotBeShownIsRefusedSayingSo) {
    AppModelHarness h;
    AppModel& model = h.build();
    QSignalSpy busy(&model, &AppModel::busyChanged);
    const std::pair<QString, QString> cases[] = {
        {"https://nul.example.org%00.evil.example/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9",
         "This link doesn't name its server plainly, so it can't be used. Ask your admin for a new link."},
        {"https://nul.example.org%00.evil.example/s/short",
         "That doesn't look like your Corvanelle link. Copy the whole link from the email."},
    };
    for (const auto& [link, message] : cases) {
        // handleURL refuses both links. connectWithLink returns true and leaves a message, which
        // depends on the case: with a full token the unplain host is named, and with a short token
        // the generic message for a link that is not recognised appears.
        EXPECT_FALSE(model.handleURL(link));
        EXPECT_TRUE(model.connectWithLink(link));
        EXPECT_EQ(model.connectError(), message);
    }
    EXPECT_EQ(busy.count(), 0);
    // The server receives no request at all, not even for the link whose token has the right
    // length.
    EXPECT_TRUE(h.server.requests().empty());
}

} // namespace
} // namespace corvanelle

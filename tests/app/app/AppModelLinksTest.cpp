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
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        AppModelHarness h;
        AppModel& model = connected ? h.build(h.connectedState()) : h.build();
        h.scriptRegistration();
        const std::size_t requestsBefore = h.server.requests().size();
        QSignalSpy received(&model, &AppModel::linkReceived);
        QSignalSpy busy(&model, &AppModel::busyChanged);

        const std::string link = h.server.baseURL() + h.personLink();
        model.handleURL(QString::fromStdString("  " + link + "\n"));
        model.handleURL(QString::fromStdString("corvanelle://connect?link=" + link));
        spinFor(200ms);

        ASSERT_EQ(received.count(), 2);
        for (const auto& arguments : received) {
            EXPECT_EQ(arguments.at(0).toString().toStdString(), link);
            EXPECT_EQ(arguments.at(1).toString(), "127.0.0.1");
        }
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
    const char* ignored[] = {
        "",
        "corvanelle://open",
        "https://example.com/",
        "http://example.com/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9", // http to another host
        "https://example.com/s/too-short",
    };
    for (const char* url : ignored)
        model.handleURL(url);
    EXPECT_EQ(received.count(), 0);
}

} // namespace
} // namespace corvanelle

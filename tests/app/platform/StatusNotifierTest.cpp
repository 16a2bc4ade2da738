/*
 * Tests StatusNotifier, which maps each HelperStatus to at most one desktop notification and
 * posts, replaces or withdraws it through a NotificationCenter. The alert mapping is checked on
 * its own first. The fixture then runs a FreedesktopNotifications client against the bus's
 * notifications peer and records each accept-or-refuse answer. It keeps lastNotified in an INI
 * file, so a later notifier sees what an earlier one posted. The tests read the peer's log back as
 * short Notify and Close lines.
 */
#include "Corvanelle/platform/StatusNotifier.h"

#include "Corvanelle/linux/FreedesktopNotifications.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::DesktopBus;
using testing::TempDir;

TEST(StatusNotifier, AlertsForTheStatusesThatNeedTheUser) {
    struct Case {
        HelperStatus status;
        std::optional<QString> identifier;
        QString title;
    };
    // Statuses that need the user get an identifier and a title, while waiting, not connected, not
    // published and up to date get none. A failed status carries its code in the identifier, so an
    // empty code gives "failed-".
    const Case cases[] = {
        {HelperStatus::failed("MAIL_LOCKED"), "failed-MAIL_LOCKED", "Your signature couldn't be updated"},
        {HelperStatus::failed(""), "failed-", "Your signature couldn't be updated"},
        {HelperStatus::needsReconnect(), "reconnect", "Your Corvanelle link has changed"},
        {HelperStatus::damaged(), "damaged", "Your signature was changed"},
        {HelperStatus::needsFullDiskAccess(), "fda", "Corvanelle needs access to Mail"},
        {HelperStatus::mailNotConfigured(), "mail", "Apple Mail isn't set up yet"},
        {HelperStatus::waitingForMail(PendingWrite::install), std::nullopt, ""},
        {HelperStatus::waitingForMail(PendingWrite::repair), std::nullopt, ""},
        {HelperStatus::notConnected(), std::nullopt, ""},
        {HelperStatus::notPublished(), std::nullopt, ""},
        {HelperStatus::upToDate(), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto alert = StatusNotifier::alert(c.status);
        ASSERT_EQ(alert.has_value(), c.identifier.has_value()) << c.status;
        if (alert) {
            EXPECT_EQ(alert->identifier, *c.identifier);
            EXPECT_EQ(alert->title, c.title);
        }
    }
    EXPECT_EQ(StatusNotifier::alert(HelperStatus::damaged())->body,
              "It was changed or removed in Mail. Click to restore it.");
    EXPECT_EQ(StatusNotifier::alert(HelperStatus::needsReconnect())->body,
              "Open the newest link from your email and click Connect.");
    EXPECT_EQ(StatusNotifier::alert(HelperStatus::failed("X"))->body, "Click for details.");
    // The access notification names the folder to make readable, once it is known.
    EXPECT_EQ(StatusNotifier::alert(HelperStatus::needsFullDiskAccess())->body,
              "Click to see how to allow it, so your signature stays up to date.");
    // Once known, the folder is wrapped in the Unicode isolate marks U+2068 and U+2069 inside the
    // sentence.
    EXPECT_EQ(
        StatusNotifier::alert(HelperStatus::needsFullDiskAccess(), "/home/ann/Library")->body,
        "It can't read the folder \u2068/home/ann/Library\u2069. Click to see how to make it readable, so "
        "your signature stays up to date.");
    EXPECT_EQ(StatusNotifier::alert(HelperStatus::mailNotConfigured())->body,
              "Add your email account in Mail. Corvanelle then adds your signature.");
}

// The real notification service, keeping every answer it gave: a test waits for an answer,
// also for a refusal, which the stand-in cannot log.
class AnswerKeepingCenter final : public NotificationCenter {
public:
    AnswerKeepingCenter(QDBusConnection bus, std::vector<bool>& answers)
        : inner_(std::move(bus)), answers_(answers) {
        // Passing inner_'s clicked signal on as this center's own lets a click on the service
        // reach StatusNotifier.
        connect(&inner_, &NotificationCenter::clicked, this, &NotificationCenter::clicked);
    }
    void show(const QString& title, const QString& body, std::function<void(bool)> answered) override {
        // The answer is recorded before the notifier's own callback runs, so a test waiting on
        // answers also sees refusals, which leave the settings unchanged.
        inner_.show(title, body, [this, answered = std::move(answered)](bool accepted) {
            answers_.push_back(accepted);
            if (answered)
                answered(accepted);
        });
    }
    void withdraw() override { inner_.withdraw(); }

private:
    FreedesktopNotifications inner_;
    // answers_ refers to the fixture's vector, which outlives every center made in a test body.
    std::vector<bool>& answers_;
};

class StatusNotifierTest : public ::testing::Test {
protected:
    TempDir temp;
    // Members are built in order, so temp exists before settings opens its file inside it.
    QSettings settings{QString::fromStdString((temp.path() / "settings.ini").string()), QSettings::IniFormat};
    DesktopBus bus{{"notifications"}};
    std::vector<bool> answers; // of every notifier made here, in order

    // Each notifier gets its own named connection, so separate runs appear to the service as
    // separate clients.
    std::unique_ptr<StatusNotifier> makeNotifier(const QString& connection) {
        return std::make_unique<StatusNotifier>(
            std::make_unique<AnswerKeepingCenter>(bus.connect(connection), answers), settings);
    }

    // The stand-in's notification calls, summaries only: "Notify <replaces> <summary> -> <id>".
    QStringList calls() const {
        QStringList out;
        // The pattern captures the replaces id, the summary and the returned id. It skips the
        // fixed app name, the icon and the body.
        const QRegularExpression notify(
            R"re(^notifications: Notify\("Corvanelle", (\d+), "[^"]*", "([^"]*)".* -> (.*)$)re");
        for (const QString& line : bus.log()) {
            if (const auto match = notify.match(line); match.hasMatch())
                out << QStringLiteral("Notify %1 %2 -> %3")
                           .arg(match.captured(1), match.captured(2), match.captured(3));
            else if (line.startsWith("notifications: Close"))
                out << line.mid(15);
        }
        return out;
    }

    // Updates, then waits until the stand-in has logged `expected` calls in all and, for a
    // status with a notification, until its answer has reached the notifier (which then
    // remembers it): the stand-in logs a call before it answers.
    void update(StatusNotifier& notifier, const HelperStatus& status, int expected) {
        notifier.update(status);
        // calls counts every line logged so far, so expected is the running total across the whole
        // test.
        ASSERT_TRUE(testing::spinUntil([&] { return calls().size() >= expected; }))
            << calls().join('\n').toStdString();
        if (const auto alert = StatusNotifier::alert(status)) {
            ASSERT_TRUE(
                testing::spinUntil([&] { return settings.value("lastNotified") == alert->identifier; }));
        }
    }
};

TEST_F(StatusNotifierTest, PostsReplacesAndWithdrawsTheOneNotification) {
    auto notifier = makeNotifier("app");
    // The first damaged status posts id 1, and repeating it posts nothing.
    update(*notifier, HelperStatus::damaged(), 1);
    update(*notifier, HelperStatus::damaged(), 1);
    EXPECT_EQ(settings.value("lastNotified"), "damaged");
    // A status with no alert closes id 1 and forgets lastNotified.
    update(*notifier, HelperStatus::waitingForMail(PendingWrite::repair), 2);
    EXPECT_FALSE(settings.contains("lastNotified"));
    // The next alert is posted fresh with replaces 0 and gets id 2. Each later alert replaces id
    // 2, and repeating the same failure code posts nothing.
    update(*notifier, HelperStatus::damaged(), 3);
    update(*notifier, HelperStatus::failed("MAIL_LOCKED"), 4);
    update(*notifier, HelperStatus::failed("SIGNATURE_WRITE_FAILED"), 5);
    update(*notifier, HelperStatus::failed("SIGNATURE_WRITE_FAILED"), 5);
    EXPECT_EQ(settings.value("lastNotified"), "failed-SIGNATURE_WRITE_FAILED");
    // Up to date closes id 2 once, and the repeat closes nothing more.
    update(*notifier, HelperStatus::upToDate(), 6);
    update(*notifier, HelperStatus::upToDate(), 6);
    EXPECT_FALSE(settings.contains("lastNotified"));

    EXPECT_EQ(calls(), (QStringList{
                           "Notify 0 Your signature was changed -> 1",
                           "CloseNotification(1)",
                           "Notify 0 Your signature was changed -> 2",
                           "Notify 2 Your signature couldn't be updated -> 2",
                           "Notify 2 Your signature couldn't be updated -> 2",
                           "CloseNotification(2)",
                       }));
}

// The folder's name, from the disk, goes to the notification service in its own isolate and
// without the override it carries: the sentence around it keeps its order.
TEST_F(StatusNotifierTest, ARightToLeftOverrideInAFolderNameStaysInsideItsIsolate) {
    auto notifier = makeNotifier("app");
    // U+202E is a right-to-left override; the expected text below has it removed and the folder
    // wrapped in an isolate.
    notifier->setAccessFolder("/home/\u202Eann/Library");
    update(*notifier, HelperStatus::needsFullDiskAccess(), 1);
    const QStringList posted = bus.log().filter("notifications: Notify(");
    ASSERT_EQ(posted.size(), 1) << bus.log().join('\n').toStdString();
    EXPECT_TRUE(posted[0].contains("\"Corvanelle needs access to Mail\", \"It can't read the folder "
                                   "\u2068/home/ann/Library\u2069. Click to see how to make it readable, so "
                                   "your signature stays up to date.\""))
        << posted[0].toStdString();
}

TEST_F(StatusNotifierTest, ANotificationStandingFromAnEarlierRunIsNotPostedAgain) {
    auto first = makeNotifier("first run");
    update(*first, HelperStatus::damaged(), 1);
    first.reset();

    auto second = makeNotifier("second run");
    // lastNotified from the first run is already damaged, so the second notifier posts nothing;
    // the 100 ms wait gives a late post time to show up.
    update(*second, HelperStatus::damaged(), 1);
    testing::spinFor(100ms);
    // A new alert from the second run is posted with replaces 0, since this notifier holds no id
    // from the earlier run.
    update(*second, HelperStatus::mailNotConfigured(), 2);
    EXPECT_EQ(calls(), (QStringList{"Notify 0 Your signature was changed -> 1",
                                    "Notify 0 Apple Mail isn't set up yet -> 2"}))
        << "the earlier run's notification is neither posted again nor replaced";
}

TEST_F(StatusNotifierTest, RemembersANotificationOnlyOnceTheServiceTookIt) {
    // SetPresent false makes the peer refuse, so a false answer is recorded and lastNotified is
    // not stored.
    bus.control("notifications", "SetPresent", {false});
    auto notifier = makeNotifier("app");
    notifier->update(HelperStatus::needsFullDiskAccess());
    ASSERT_TRUE(testing::spinUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(settings.contains("lastNotified")) << "refused: no service yet";

    bus.control("notifications", "SetPresent", {true});
    // Once the service is present, the same status is posted as a new notification, with replaces
    // 0.
    update(*notifier, HelperStatus::needsFullDiskAccess(), 1);
    EXPECT_EQ(settings.value("lastNotified"), "fda");
    EXPECT_EQ(calls(), QStringList{"Notify 0 Corvanelle needs access to Mail -> 1"});
}

TEST_F(StatusNotifierTest, AClickRunsTheOpenAction) {
    auto notifier = makeNotifier("app");
    update(*notifier, HelperStatus::needsReconnect(), 1);
    bus.control("notifications", "Click", {1u}); // no action set: nothing happens
    testing::spinFor(100ms);

    int opened = 0;
    notifier->setOnOpen([&] { ++opened; });
    // 1 is the id the only notification got, and this time an open action is set, so the click
    // runs it once.
    bus.control("notifications", "Click", {1u});
    EXPECT_TRUE(testing::spinUntil([&] { return opened == 1; }));
}

} // namespace
} // namespace corvanelle

// The application over the real keyring (gnome-keyring in the tests' session) while it is
// locked: the model asks it to unlock (the daemon here has no prompter, so the prompt ends
// dismissed), shows that the keyring is locked, and never takes the computer for one that is
// not connected.
#include "Corvanelle/linux/SecretServiceKeyring.h"
#include "Corvanelle/ui/StatusPresentation.h"
#include "CorvanelleCore/util/Uuid.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/server/TestKeyring.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::AppModelHarness;
using testing::spinUntil;

// Holds the shared keyring alone, locks it, and always unlocks it again.
class LockedKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::testKeyringAvailable())
            GTEST_SKIP() << "needs the Secret Service: run under scripts/with-test-services";
        held_.emplace(true);
        store = std::make_shared<KeychainTokenStore>("corvanelle.test." + newUuid(), "device-token");
        h.tokenStore = store;
        h.keyring = std::make_unique<SecretServiceKeyring>(QDBusConnection::sessionBus());
    }
    void TearDown() override {
        if (!held_)
            return;
        testing::unlockTestKeyring();
        store->remove();
    }

    // Counts the model's requests to the keyring and keeps every status it showed.
    void follow(AppModel& model) {
        QObject::connect(&model, &AppModel::waitingForKeyringChanged, [this, &model] {
            if (model.waitingForKeyring())
                ++unlockRequests;
        });
        QObject::connect(&model, &AppModel::statusChanged,
                         [this, &model] { shown.push_back(model.status()); });
    }

    AppModelHarness h;
    std::shared_ptr<KeychainTokenStore> store;
    int unlockRequests = 0;
    std::vector<HelperStatus> shown;

private:
    std::optional<testing::KeyringLock> held_;
};

TEST_F(LockedKeyring, AtStartAConnectedComputerAsksToUnlockAndNeverOffersSetUp) {
    h.scriptRegistration();
    h.server.script("GET", testing::signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
    h.server.script("POST", testing::reportPath, testing::reportAnswer(true));
    store->write(testing::deviceToken);
    ASSERT_TRUE(testing::lockTestKeyring());
    h.settings().setValue("setupDone", true);
    AppModel& model = h.build(h.connectedState(), false);
    follow(model);

    model.start();
    ASSERT_TRUE(h.waitForSyncs(1));
    ASSERT_TRUE(spinUntil([&] { return unlockRequests == 1 && !model.waitingForKeyring(); }))
        << "the keyring was asked to unlock";
    EXPECT_EQ(model.status(), HelperStatus::keyringLocked());
    EXPECT_TRUE(model.engine().state.isConnected());
    const StatusPresentation card = StatusPresentation::make(model.status());
    EXPECT_EQ(card.title, "Keyring locked");
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.action->kind, StatusPresentation::Action::unlockKeyring);
    EXPECT_TRUE(h.server.requests().empty()) << "nothing fetched, nothing registered";

    // A dismissed prompt is not put up again by the next automatic sync: the person asks.
    model.sync(false);
    ASSERT_TRUE(h.waitForSyncs(2));
    EXPECT_EQ(unlockRequests, 1);

    // Unlocked (as the person would at the prompt), the card's action reads the token at last.
    ASSERT_TRUE(testing::unlockTestKeyring());
    model.unlockKeyring();
    ASSERT_TRUE(spinUntil([&] { return model.status() == HelperStatus::upToDate(); }));
    EXPECT_EQ(unlockRequests, 2);
    EXPECT_TRUE(h.requests(testing::registerPath).empty()) << "never registered a second time";
    EXPECT_EQ(h.requests(testing::signaturePath).size(), 1u);
    EXPECT_EQ(store->read(), testing::deviceToken);
    for (const HelperStatus& status : shown)
        EXPECT_NE(status, HelperStatus::notConnected()) << "a connected computer showed \"Not connected\"";
}

TEST_F(LockedKeyring, AConnectAsksToUnlockFirstAndRegistersNothingWhenItStaysLocked) {
    h.scriptRegistration();
    AppModel& model = h.build(std::nullopt, false);
    follow(model);
    ASSERT_TRUE(testing::lockTestKeyring());

    model.connectWithLink(QString::fromStdString(h.server.baseURL() + h.personLink()));
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(spinUntil([&] { return !model.busy(); }));
    EXPECT_EQ(unlockRequests, 1);
    EXPECT_EQ(model.connectError(),
              QString("Your keyring didn't keep the connection: it is locked, or it could not ask for its "
                      "password. Unlock it, then connect again."));
    EXPECT_TRUE(h.requests(testing::registerPath).empty());
    EXPECT_FALSE(model.engine().state.isConnected());
}

} // namespace
} // namespace corvanelle

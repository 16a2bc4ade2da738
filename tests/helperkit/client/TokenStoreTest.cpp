/*
 * Tests two token stores. One holds a single optional string in memory. The other,
 * KeychainTokenStore, keeps the token as a Secret Service item found by its "service" and
 * "account" attributes through libsecret. The keychain fixture skips when no test keyring is
 * running. Otherwise it holds a KeyringLock for the whole test, uses a fresh UUID service name so
 * items never collide, and clears both accounts afterwards. LockedKeychainTest asks for the lock
 * exclusively because it locks the keyring itself.
 */
#include "CorvanelleCore/util/Uuid.h"
#include "CorvanelleHelperKit/linux/KeychainTokenSchema.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"
#include "tests/support/server/MemoryTokenStore.h"
#include "tests/support/server/TestKeyring.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace corvanelle;

TEST(MemoryTokenStore, HoldsOneTokenOrNone) {
    MemoryTokenStore empty;
    EXPECT_EQ(empty.read(), std::nullopt);
    MemoryTokenStore store("first");
    EXPECT_EQ(store.read(), "first");
    store.write("second");
    EXPECT_EQ(store.read(), "second");
    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
    // Removing from an already empty store is no error, and the store stays empty.
    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
}

// Threads with odd t write a and threads with even t write b, so two values race. Every seventh
// pass removes the token, which makes an empty read possible. A read that is neither empty nor one
// whole 64-character value would show a torn write.
TEST(MemoryTokenStore, CallsFromManyThreadsStayWhole) {
    MemoryTokenStore store;
    const std::string a(64, 'a'), b(64, 'b');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                store.write(t % 2 ? a : b);
                const auto seen = store.read();
                EXPECT_TRUE(!seen || *seen == a || *seen == b);
                if (i % 7 == 0)
                    store.remove();
            }
        });
    for (auto& thread : threads)
        thread.join();
}

namespace {

class KeychainTokenStoreTest : public ::testing::Test {
protected:
    // A skip ends SetUp before the lock is taken. exclusive() chooses the kind of lock, and
    // subclasses override it.
    void SetUp() override {
        if (!corvanelle::testing::testKeyringAvailable())
            GTEST_SKIP() << "needs the Secret Service: run under scripts/with-test-services";
        lock_ = std::make_unique<corvanelle::testing::KeyringLock>(exclusive());
    }
    // The clear is keyed on both accounts any test here writes, so no item outlives its test.
    void TearDown() override {
        for (const auto& account : {"device-token", "other"})
            secret_password_clear_sync(keychainTokenSchema(), nullptr, nullptr, "service", service.c_str(),
                                       "account", account, nullptr);
    }
    virtual bool exclusive() const { return false; }

    // Searches the Secret Service directly, independent of the store, and with SECRET_SEARCH_ALL
    // so that duplicate items would all be counted. This lets the tests prove that a rewrite
    // replaces the item and that remove deletes it. The list and the attribute table are freed
    // before returning.
    unsigned itemCount(const std::string& account) const {
        GHashTable* attributes = secret_attributes_build(keychainTokenSchema(), "service", service.c_str(),
                                                         "account", account.c_str(), nullptr);
        GList* items = secret_service_search_sync(nullptr, keychainTokenSchema(), attributes,
                                                  SECRET_SEARCH_ALL, nullptr, nullptr);
        const unsigned count = g_list_length(items);
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
        return count;
    }

    // A new UUID per fixture instance keeps the items of different tests and runs apart.
    const std::string service = "corvanelle.test." + newUuid();
    std::unique_ptr<corvanelle::testing::KeyringLock> lock_;
};

} // namespace

TEST_F(KeychainTokenStoreTest, WriteReadReplaceAndRemove) {
    KeychainTokenStore store(service, "device-token");
    EXPECT_NO_THROW(store.checkWritable()); // the unlocked default keyring takes a token
    EXPECT_EQ(store.read(), std::nullopt);
    store.write("token-one");
    EXPECT_EQ(store.read(), "token-one");
    store.write("token-two");
    EXPECT_EQ(store.read(), "token-two");
    // Two writes still leave one item, so a write replaces the old item instead of adding a second
    // one.
    EXPECT_EQ(itemCount("device-token"), 1u);
    // An empty token is a stored value, distinct from no token at all.
    store.write("");
    EXPECT_EQ(store.read(), "");
    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_EQ(itemCount("device-token"), 0u);
    store.remove(); // nothing there: no error
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(KeychainTokenStoreTest, AccountsKeepSeparateTokensAndSettingsApplyPerCall) {
    KeychainTokenStore first(service, "device-token");
    KeychainTokenStore second(service, "other");
    first.write("one");
    second.write("two");
    EXPECT_EQ(first.read(), "one");
    EXPECT_EQ(second.read(), "two");
    // account is a public field read on every call, so after this line first reads, and then
    // removes, the "other" item.
    first.account = "other";
    EXPECT_EQ(first.read(), "two");
    first.remove();
    EXPECT_EQ(second.read(), std::nullopt);
    EXPECT_EQ(KeychainTokenStore(service, "device-token").read(), "one");
}

TEST_F(KeychainTokenStoreTest, AnItemThatIsNotUtf8ReadsAsNone) {
    // 0xFF and 0xFE are not valid UTF-8. The item is planted through libsecret directly, past the
    // store, and reading it yields no token.
    const std::string bytes = "tok\xFF\xFE";
    SecretValue* value = secret_value_new(bytes.data(), gssize(bytes.size()), "application/octet-stream");
    ASSERT_TRUE(secret_password_store_binary_sync(keychainTokenSchema(), SECRET_COLLECTION_DEFAULT, "planted",
                                                  value, nullptr, nullptr, "service", service.c_str(),
                                                  "account", "device-token", nullptr));
    secret_value_unref(value);
    EXPECT_EQ(KeychainTokenStore(service, "device-token").read(), std::nullopt);
}

namespace {

// Holds the keyring alone, so that it can lock it for the test.
class LockedKeychainTest : public KeychainTokenStoreTest {
protected:
    bool exclusive() const override { return true; }
    // Unlocks before the base TearDown clears items, so the later tests that share the keyring
    // find it unlocked.
    void TearDown() override {
        corvanelle::testing::unlockTestKeyring(); // never leave the shared keyring locked
        KeychainTokenStoreTest::TearDown();
    }
};

} // namespace

// The token is written while the keyring is unlocked, and then checkWritable, write and read must
// each throw while it is locked. After unlocking, the old token and a single item must remain.
TEST_F(LockedKeychainTest, AFailedWriteKeepsTheOldToken) {
    KeychainTokenStore store(service, "device-token");
    store.write("old-token");
    ASSERT_TRUE(corvanelle::testing::lockTestKeyring());
    // Found out before anything is registered, without asking anyone: the keyring is there,
    // so it is no missing one, and it is locked.
    try {
        store.checkWritable();
        ADD_FAILURE() << "a locked keyring was found writable";
    } catch (const TokenStoreError& error) {
        EXPECT_EQ(error.reason(), TokenStoreError::Reason::locked) << error.what();
    }
    try {
        store.write("new-token");
        ADD_FAILURE() << "writing into a locked keyring succeeded";
    } catch (const TokenStoreError& error) {
        // Only the message is checked for the write failure; its reason is not asserted.
        EXPECT_NE(std::string(error.what()).find("keyring"), std::string::npos) << error.what();
    }
    // Locked: the token is there but unreadable, which is no missing token.
    try {
        store.read();
        ADD_FAILURE() << "a locked keyring was read";
    } catch (const TokenStoreError& error) {
        EXPECT_EQ(error.reason(), TokenStoreError::Reason::locked) << error.what();
    }
    ASSERT_TRUE(corvanelle::testing::unlockTestKeyring());
    EXPECT_EQ(store.read(), "old-token");
    EXPECT_EQ(itemCount("device-token"), 1u);
}

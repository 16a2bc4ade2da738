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
    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
}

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
    void SetUp() override {
        if (!corvanelle::testing::testKeyringAvailable())
            GTEST_SKIP() << "needs the Secret Service: run under scripts/with-test-services";
        lock_ = std::make_unique<corvanelle::testing::KeyringLock>(exclusive());
    }
    void TearDown() override {
        for (const auto& account : {"device-token", "other"})
            secret_password_clear_sync(keychainTokenSchema(), nullptr, nullptr, "service", service.c_str(),
                                       "account", account, nullptr);
    }
    virtual bool exclusive() const { return false; }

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

    const std::string service = "corvanelle.test." + newUuid();
    std::unique_ptr<corvanelle::testing::KeyringLock> lock_;
};

} // namespace

TEST_F(KeychainTokenStoreTest, WriteReadReplaceAndRemove) {
    KeychainTokenStore store(service, "device-token");
    EXPECT_EQ(store.read(), std::nullopt);
    store.write("token-one");
    EXPECT_EQ(store.read(), "token-one");
    store.write("token-two");
    EXPECT_EQ(store.read(), "token-two");
    EXPECT_EQ(itemCount("device-token"), 1u);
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
    first.account = "other";
    EXPECT_EQ(first.read(), "two");
    first.remove();
    EXPECT_EQ(second.read(), std::nullopt);
    EXPECT_EQ(KeychainTokenStore(service, "device-token").read(), "one");
}

TEST_F(KeychainTokenStoreTest, AnItemThatIsNotUtf8ReadsAsNone) {
    const std::string bytes = "tok\xFF\xFE";
    SecretValue* value = secret_value_new(bytes.data(), gssize(bytes.size()), "application/octet-stream");
    ASSERT_TRUE(secret_password_store_binary_sync(keychainTokenSchema(), SECRET_COLLECTION_DEFAULT, "planted",
                                                  value, nullptr, nullptr, "service", service.c_str(),
                                                  "account", "device-token", nullptr));
    secret_value_unref(value);
    EXPECT_EQ(KeychainTokenStore(service, "device-token").read(), std::nullopt);
}

namespace {

// Locks the default collection for one test and unlocks it again with the test password
// (gnome-keyring's own unlock call, since the ordinary one needs a person at a prompt).
class LockedKeychainTest : public KeychainTokenStoreTest {
protected:
    bool exclusive() const override { return true; }
    void TearDown() override {
        unlock(); // never leave the shared keyring locked, whatever happened
        KeychainTokenStoreTest::TearDown();
    }

    // The process's shared session bus connection (not a new reference).
    static GDBusConnection* bus() {
        static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        return connection;
    }

    static std::string defaultCollection() {
        GVariant* reply = g_dbus_connection_call_sync(
            bus(), "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
            "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (!reply)
            return {};
        const char* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string result = path;
        g_variant_unref(reply);
        return result;
    }

    static bool lock() {
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
        SecretCollection* collection =
            secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, nullptr);
        if (!collection)
            return false;
        GList* list = g_list_append(nullptr, collection);
        const int locked = secret_service_lock_sync(service, list, nullptr, nullptr, nullptr);
        g_list_free(list);
        g_object_unref(collection);
        g_object_unref(service);
        return locked == 1;
    }

    static bool unlock() {
        const char* password = std::getenv("CORVANELLE_TEST_KEYRING_PASSWORD");
        const std::string collection = defaultCollection();
        if (!password || collection.empty())
            return false;
        GDBusConnection* connection = bus();
        GVariant* opened =
            g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                        "org.freedesktop.Secret.Service", "OpenSession",
                                        g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                        G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!opened)
            return false;
        GVariant* output = nullptr;
        const char* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, strlen(password), 1), "text/plain");
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        g_variant_unref(output);
        g_variant_unref(opened);
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }
};

} // namespace

TEST_F(LockedKeychainTest, AFailedWriteKeepsTheOldToken) {
    KeychainTokenStore store(service, "device-token");
    store.write("old-token");
    ASSERT_TRUE(lock());
    try {
        store.write("new-token");
        ADD_FAILURE() << "writing into a locked keyring succeeded";
    } catch (const TokenStoreError& error) {
        EXPECT_NE(std::string(error.what()).find("keyring"), std::string::npos) << error.what();
    }
    EXPECT_EQ(store.read(), std::nullopt); // locked: unreadable, not an error
    ASSERT_TRUE(unlock());
    EXPECT_EQ(store.read(), "old-token");
    EXPECT_EQ(itemCount("device-token"), 1u);
}

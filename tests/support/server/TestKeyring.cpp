/*
 * Helpers for tests that share one Secret Service keyring. An environment flag says whether the
 * keyring is up for this run, and a file lock orders the tests against each other. Two calls lock
 * and unlock the default collection: locking goes through libsecret, while unlocking talks D-Bus
 * directly to the secrets service, opening a plain session and passing the test password from the
 * environment.
 */
#include "tests/support/server/TestKeyring.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

// The process's shared session bus connection (not a new reference).
GDBusConnection* bus() {
    // A function-local static, so the connection is fetched once; it is null if the session bus
    // could not be reached.
    static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection;
}

std::string defaultCollection() {
    // ReadAlias resolves the "default" alias to the collection's object path; a failed call gives
    // an empty string.
    GVariant* reply = g_dbus_connection_call_sync(
        bus(), "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (!reply)
        return {};
    const char* path = nullptr;
    // "&o" borrows a pointer into reply, so the path is copied into a string before reply is
    // released.
    g_variant_get(reply, "(&o)", &path);
    std::string result = path;
    g_variant_unref(reply);
    return result;
}

} // namespace

bool testKeyringAvailable() {
    const char* up = std::getenv("CORVANELLE_SERVICES_UP");
    // Only the exact value "1" counts; an unset variable or any other value means unavailable.
    return up && std::string(up) == "1";
}

KeyringLock::KeyringLock(bool exclusive) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The lock file lives in the runtime directory, or in /tmp without one, so all of the user's
    // test processes open the same file.
    const std::string path = std::string(runtime ? runtime : "/tmp") + "/corvanelle-keyring-tests.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // flock blocks until granted: shared holders may coexist, while an exclusive one waits for all
    // of them. If open fails, no lock is held, and closing the descriptor in the destructor
    // releases it.
    if (fd_ >= 0)
        ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
}

KeyringLock::~KeyringLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool lockTestKeyring() {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, nullptr);
    if (!collection)
        return false;
    GList* list = g_list_append(nullptr, collection);
    // The result counts the objects locked, so 1 means the single collection in the list was
    // locked.
    const int locked = secret_service_lock_sync(service, list, nullptr, nullptr, nullptr);
    g_list_free(list);
    g_object_unref(collection);
    g_object_unref(service);
    return locked == 1;
}

bool unlockTestKeyring() {
    const char* password = std::getenv("CORVANELLE_TEST_KEYRING_PASSWORD");
    const std::string collection = defaultCollection();
    if (!password || collection.empty())
        return false;
    GDBusConnection* connection = bus();
    GVariant* opened = g_dbus_connection_call_sync(
        connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!opened)
        return false;
    GVariant* output = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    // The secret is the session path, empty parameters, the password bytes without a terminator,
    // and a content type.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, strlen(password), 1), "text/plain");
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    // session points into opened, so opened is released only after the unlock call has used it.
    g_variant_unref(output);
    g_variant_unref(opened);
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

} // namespace corvanelle::testing

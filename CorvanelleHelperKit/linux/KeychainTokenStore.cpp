// The object-path calls (secret-paths.h), which answer from the service itself and never
// unlock, are part of libsecret's "unstable" API, stable in practice since 0.16.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#define SECRET_WITH_UNSTABLE 1

#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"

#include "CorvanelleCore/util/TextEncoding.h"
#include "CorvanelleHelperKit/linux/KeychainTokenSchema.h"
#include "CorvanelleHelperKit/linux/SecretCallLimit.h"

#include <chrono>
#include <memory>
#include <utility>

namespace corvanelle {

const SecretSchema* keychainTokenSchema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = KeychainTokenStore::schemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

namespace {

using namespace std::chrono_literals;

// A service that answers at all answers within this; the bus itself would wait 25 s. No call
// here waits for a person, so every call has this limit.
constexpr std::chrono::milliseconds answerLimit = 5s;

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct TableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;
using TablePtr = std::unique_ptr<GHashTable, TableDeleter>;

// Why a call failed, for the error's message (never holds a secret).
std::string failure(const GError* error, const SecretCallLimit& limit) {
    if (limit.expired())
        return "no answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit.limit()).count()) + " s";
    return error ? error->message : "unknown error";
}

// The Secret Service on the session bus (starting it where the bus can): the quick check
// before any other call, so that a silent service holds a caller for one limit only. Throws
// TokenStoreError (unavailable) when none answers in time.
ServicePtr reachService() {
    SecretCallLimit limit(answerLimit);
    GError* rawError = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, limit.cancellable(), &rawError));
    ErrorPtr error(rawError);
    if (!service)
        throw TokenStoreError("No Secret Service (keyring) on the session bus: " +
                                  failure(error.get(), limit),
                              TokenStoreError::Reason::unavailable);
    return service;
}

// The default collection's object path, empty when the service names none. Throws
// TokenStoreError (unavailable) when the service does not say.
std::string defaultCollection(SecretService* service) {
    SecretCallLimit limit(answerLimit);
    GError* rawError = nullptr;
    gchar* path = secret_service_read_alias_dbus_path_sync(service, SECRET_COLLECTION_DEFAULT,
                                                           limit.cancellable(), &rawError);
    ErrorPtr error(rawError);
    if (error)
        throw TokenStoreError("The Secret Service did not name its default keyring: " +
                                  failure(error.get(), limit),
                              TokenStoreError::Reason::unavailable);
    std::string found = path ? path : "";
    g_free(path);
    return found;
}

// Whether the collection is locked, asked of the service now: libsecret's cached property is
// only brought up to date by a main loop, which the engine's thread does not run.
bool isLocked(SecretService* service, const std::string& collection) {
    SecretCallLimit limit(answerLimit);
    GError* rawError = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), g_dbus_proxy_get_name(G_DBUS_PROXY(service)),
        collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, limit.cancellable(), &rawError);
    ErrorPtr error(rawError);
    if (!reply)
        throw TokenStoreError("The keyring did not say whether it is locked: " + failure(error.get(), limit),
                              TokenStoreError::Reason::unavailable);
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool locked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
}

TokenStoreError lockedKeyring() {
    return TokenStoreError("The default keyring is locked: it must be unlocked first",
                           TokenStoreError::Reason::locked);
}

// The default collection's path, there and unlocked; throws TokenStoreError otherwise.
std::string writableCollection(SecretService* service) {
    const std::string collection = defaultCollection(service);
    if (collection.empty() || collection == "/")
        throw TokenStoreError("The Secret Service has no default keyring to keep the token in");
    if (isLocked(service, collection))
        throw lockedKeyring();
    return collection;
}

TablePtr tokenAttributes(const std::string& service, const std::string& account) {
    return TablePtr(secret_attributes_build(keychainTokenSchema(), "service", service.c_str(), "account",
                                            account.c_str(), nullptr));
}

struct PathsDeleter {
    void operator()(gchar** paths) const { g_strfreev(paths); }
};
using PathsPtr = std::unique_ptr<gchar*, PathsDeleter>;

} // namespace

std::optional<std::string> KeychainTokenStore::read() {
    const ServicePtr secrets = reachService();
    const TablePtr attributes = tokenAttributes(service, account);
    GError* rawError = nullptr;
    gchar** unlockedPaths = nullptr;
    gchar** lockedPaths = nullptr;
    {
        // The service's own answer, locked items apart; nothing here unlocks (no prompt).
        SecretCallLimit limit(answerLimit);
        const bool searched = secret_service_search_for_dbus_paths_sync(
            secrets.get(), keychainTokenSchema(), attributes.get(), limit.cancellable(), &unlockedPaths,
            &lockedPaths, &rawError);
        ErrorPtr error(std::exchange(rawError, nullptr));
        if (!searched)
            throw TokenStoreError("The keyring did not answer a search for the token: " +
                                      failure(error.get(), limit),
                                  TokenStoreError::Reason::unavailable);
    }
    const PathsPtr unlocked(unlockedPaths);
    const PathsPtr locked(lockedPaths);
    if (!unlocked || !unlocked.get()[0]) {
        // A locked keyring may hide the item from a search: only an open one says there is none.
        if (locked && locked.get()[0])
            throw lockedKeyring();
        const std::string collection = defaultCollection(secrets.get());
        if (!collection.empty() && collection != "/" && isLocked(secrets.get(), collection))
            throw lockedKeyring();
        return std::nullopt;
    }
    SecretCallLimit limit(answerLimit);
    ValuePtr value(secret_service_get_secret_for_dbus_path_sync(secrets.get(), unlocked.get()[0],
                                                                limit.cancellable(), &rawError));
    ErrorPtr error(rawError);
    if (!value) {
        if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            throw lockedKeyring();
        throw TokenStoreError("The keyring did not give the token: " + failure(error.get(), limit),
                              TokenStoreError::Reason::unavailable);
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string token(bytes ? bytes : "", bytes ? length : 0);
    if (!isValidUtf8(token))
        return std::nullopt;
    return token;
}

void KeychainTokenStore::write(const std::string& token) {
    const ServicePtr secrets = reachService();
    const std::string collection = writableCollection(secrets.get());
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
    g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", schemaName);
    const TablePtr properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, [](gpointer variant) {
        g_variant_unref(static_cast<GVariant*>(variant));
    }));
    g_hash_table_insert(properties.get(), const_cast<gchar*>("org.freedesktop.Secret.Item.Label"),
                        g_variant_ref_sink(g_variant_new_string(itemLabel)));
    g_hash_table_insert(properties.get(), const_cast<gchar*>("org.freedesktop.Secret.Item.Attributes"),
                        g_variant_ref_sink(g_variant_builder_end(&attributes)));
    ValuePtr value(secret_value_new(token.data(), gssize(token.size()), "text/plain"));
    SecretCallLimit limit(answerLimit);
    GError* rawError = nullptr;
    // Straight into the collection, replacing the item of these attributes: unlike a password
    // store, this never turns a keyring locked meanwhile into an unlock prompt.
    gchar* item = secret_service_create_item_dbus_path_sync(
        secrets.get(), collection.c_str(), properties.get(), value.get(), SECRET_ITEM_CREATE_REPLACE,
        limit.cancellable(), &rawError);
    ErrorPtr error(rawError);
    const bool stored = item != nullptr;
    g_free(item);
    if (!stored)
        throw TokenStoreError("Could not store the device token in the keyring: " +
                                  failure(error.get(), limit),
                              g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
                                  ? TokenStoreError::Reason::locked
                                  : TokenStoreError::Reason::refused);
}

void KeychainTokenStore::remove() {
    ServicePtr secrets;
    try {
        secrets = reachService();
    } catch (const TokenStoreError&) {
        return; // no keyring: nothing to forget
    }
    SecretCallLimit limit(answerLimit);
    GError* rawError = nullptr;
    secret_password_clear_sync(keychainTokenSchema(), limit.cancellable(), &rawError, "service",
                               service.c_str(), "account", account.c_str(), nullptr);
    ErrorPtr ignored(rawError); // a missing item, or an unreachable keyring, leaves nothing to do
}

void KeychainTokenStore::checkWritable() {
    const ServicePtr secrets = reachService();
    writableCollection(secrets.get());
}

} // namespace corvanelle

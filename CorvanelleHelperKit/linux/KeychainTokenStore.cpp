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

// A service that answers at all answers within this; the bus itself would wait 25 s.
constexpr std::chrono::milliseconds answerLimit = 5s;
// A call that may show an unlock (or new keyring) prompt waits this long for the person.
constexpr std::chrono::milliseconds promptLimit = 60s;

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectDeleter>;

// Why a call failed, for the error's message (never holds a secret).
std::string failure(const GError* error, const SecretCallLimit& limit) {
    if (limit.expired())
        return "no answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit.limit()).count()) + " s";
    return error ? error->message : "unknown error";
}

// The Secret Service on the session bus (starting it where the bus can); throws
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

} // namespace

std::optional<std::string> KeychainTokenStore::read() {
    try {
        reachService();
    } catch (const TokenStoreError&) {
        return std::nullopt;
    }
    SecretCallLimit limit(promptLimit);
    GError* rawError = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(keychainTokenSchema(), limit.cancellable(), &rawError,
                                                      "service", service.c_str(), "account", account.c_str(),
                                                      nullptr));
    ErrorPtr error(rawError);
    if (error || !value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string token(bytes ? bytes : "", bytes ? length : 0);
    if (!isValidUtf8(token))
        return std::nullopt;
    return token;
}

void KeychainTokenStore::write(const std::string& token) {
    reachService();
    ValuePtr value(secret_value_new(token.data(), gssize(token.size()), "text/plain"));
    SecretCallLimit limit(promptLimit);
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        keychainTokenSchema(), SECRET_COLLECTION_DEFAULT, itemLabel, value.get(), limit.cancellable(),
        &rawError, "service", service.c_str(), "account", account.c_str(), nullptr);
    ErrorPtr error(rawError);
    if (!stored)
        throw TokenStoreError("Could not store the device token in the keyring: " +
                              failure(error.get(), limit));
}

void KeychainTokenStore::remove() {
    try {
        reachService();
    } catch (const TokenStoreError&) {
        return; // no keyring: nothing to forget
    }
    SecretCallLimit limit(promptLimit);
    GError* rawError = nullptr;
    secret_password_clear_sync(keychainTokenSchema(), limit.cancellable(), &rawError, "service",
                               service.c_str(), "account", account.c_str(), nullptr);
    ErrorPtr ignored(rawError); // a missing item, or an unreachable keyring, leaves nothing to do
}

void KeychainTokenStore::checkWritable() {
    const ServicePtr secrets = reachService();
    GError* rawError = nullptr;
    CollectionPtr collection;
    {
        SecretCallLimit limit(answerLimit);
        collection.reset(secret_collection_for_alias_sync(secrets.get(), SECRET_COLLECTION_DEFAULT,
                                                          SECRET_COLLECTION_NONE, limit.cancellable(),
                                                          &rawError));
        ErrorPtr error(std::exchange(rawError, nullptr));
        if (error)
            throw TokenStoreError("The Secret Service did not name its default keyring: " +
                                      failure(error.get(), limit),
                                  TokenStoreError::Reason::unavailable);
    }
    SecretCallLimit limit(promptLimit);
    if (!collection) {
        // What a first store would do as well: the service asks the person for a new keyring.
        collection.reset(
            secret_collection_create_sync(secrets.get(), "Default keyring", SECRET_COLLECTION_DEFAULT,
                                          SECRET_COLLECTION_CREATE_NONE, limit.cancellable(), &rawError));
        ErrorPtr error(rawError);
        if (!collection)
            throw TokenStoreError("The keyring has no default collection and none was made: " +
                                  failure(error.get(), limit));
        return;
    }
    if (!secret_collection_get_locked(collection.get()))
        return;
    GList* objects = g_list_append(nullptr, collection.get());
    GList* unlocked = nullptr;
    secret_service_unlock_sync(secrets.get(), objects, limit.cancellable(), &unlocked, &rawError);
    ErrorPtr error(rawError);
    const bool done = g_list_length(unlocked) == 1;
    g_list_free(objects);
    g_list_free_full(unlocked, g_object_unref);
    if (!done)
        throw TokenStoreError("The default keyring is locked and was not unlocked: " +
                              (error || limit.expired() ? failure(error.get(), limit)
                                                        : std::string("the unlock was dismissed")));
}

} // namespace corvanelle

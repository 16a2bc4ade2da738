#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"

#include "CorvanelleCore/util/TextEncoding.h"
#include "CorvanelleHelperKit/linux/KeychainTokenSchema.h"

#include <memory>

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

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

} // namespace

std::optional<std::string> KeychainTokenStore::read() {
    GError* rawError = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(keychainTokenSchema(), nullptr, &rawError, "service",
                                                      service.c_str(), "account", account.c_str(), nullptr));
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
    ValuePtr value(secret_value_new(token.data(), gssize(token.size()), "text/plain"));
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        keychainTokenSchema(), SECRET_COLLECTION_DEFAULT, itemLabel, value.get(), nullptr, &rawError,
        "service", service.c_str(), "account", account.c_str(), nullptr);
    ErrorPtr error(rawError);
    if (!stored)
        throw TokenStoreError("Could not store the device token in the keyring: " +
                              std::string(error ? error->message : "unknown error"));
}

void KeychainTokenStore::remove() {
    GError* rawError = nullptr;
    secret_password_clear_sync(keychainTokenSchema(), nullptr, &rawError, "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    ErrorPtr ignored(rawError); // a missing item, or an unreachable keyring, leaves nothing to do
}

} // namespace corvanelle

#pragma once

#include "CorvanelleHelperKit/platform/TokenStore.h"

#include <string>

namespace corvanelle {

// The device token as one item in the user's default Secret Service collection (the login
// keyring), found by its "service" and "account" attributes; the secret is the token's UTF-8
// bytes. The calls block (libsecret's _sync calls) on the caller's thread, each for a bounded
// time: a few seconds for the service to answer, longer where a person may be asked to unlock.
class KeychainTokenStore : public TokenStore {
public:
    // The item's schema name; only items of this schema are read or replaced.
    static constexpr const char* schemaName = "corvanelle.GenericPassword";
    // The label the Secret Service requires and shows in keyring managers.
    static constexpr const char* itemLabel = "Corvanelle device token";

    // The application passes its reverse-DNS identifier as `service` and "device-token" as
    // `account`. Both may be changed later; every call uses the current values.
    KeychainTokenStore(std::string service, std::string account)
        : service(std::move(service)), account(std::move(account)) {}

    std::string service;
    std::string account;

    // None when there is no item, it is locked or unreachable, or its bytes are not UTF-8.
    std::optional<std::string> read() override;
    // One replacing store: an item with these attributes is overwritten in the same call, so a
    // failure (locked keyring, no Secret Service) leaves the old token in place.
    void write(const std::string& token) override;
    void remove() override;
    // Reaches the Secret Service and makes sure its default collection exists and is unlocked
    // (which may ask the person); throws TokenStoreError (unavailable when no service answers).
    void checkWritable() override;
};

} // namespace corvanelle

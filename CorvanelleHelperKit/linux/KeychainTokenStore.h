#pragma once

#include "CorvanelleHelperKit/platform/TokenStore.h"

#include <string>

namespace corvanelle {

// The device token as one item in the user's default Secret Service collection (the login
// keyring), found by its "service" and "account" attributes; the secret is the token's UTF-8
// bytes. The calls block (libsecret's _sync calls) on the caller's thread, each for at most a
// few seconds: none of them ever asks a person to unlock, since a prompt has no time limit and
// a call cancelled under an open prompt takes gnome-keyring down. Unlocking is the desktop
// side's (the application asks for it before it connects, and when a read finds it locked).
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

    // None when there is no item or its bytes are not UTF-8. Throws TokenStoreError: `locked`
    // when the item, or the default keyring that may hold it, is locked; `unavailable` when no
    // Secret Service answers.
    std::optional<std::string> read() override;
    // One replacing store into the default keyring, which must be there and unlocked; throws
    // TokenStoreError (locked, unavailable, refused), and a failure leaves the old token in place.
    void write(const std::string& token) override;
    void remove() override;
    // Reaches the Secret Service and makes sure its default collection exists and is unlocked,
    // without asking anyone; throws TokenStoreError (unavailable when no service answers, locked
    // when it is locked, refused when there is no default keyring).
    void checkWritable() override;
};

} // namespace corvanelle

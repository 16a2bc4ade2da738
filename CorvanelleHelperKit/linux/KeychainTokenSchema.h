#pragma once

#include <libsecret/secret.h>

namespace corvanelle {

// The Secret Service schema of the device-token item: attributes "service" and "account".
// Kept out of KeychainTokenStore.h so that only code that talks to libsecret sees it.
const SecretSchema* keychainTokenSchema();

} // namespace corvanelle

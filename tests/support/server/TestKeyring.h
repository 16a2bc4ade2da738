#pragma once

namespace corvanelle::testing {

// Whether the Secret Service of scripts/with-test-services is up for this run.
bool testKeyringAvailable();

// Locks the default collection; false when it could not. Hold a KeyringLock(true) meanwhile.
bool lockTestKeyring();
// Unlocks it again with the test password (gnome-keyring's own unlock call, since the ordinary
// one needs a person at a prompt); false when it could not.
bool unlockTestKeyring();

// Tests of one run share the keyring: each holds this lock while it uses it, shared, and the
// one that locks the keyring holds it alone.
class KeyringLock {
public:
    explicit KeyringLock(bool exclusive);
    ~KeyringLock();
    KeyringLock(const KeyringLock&) = delete;
    KeyringLock& operator=(const KeyringLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace corvanelle::testing

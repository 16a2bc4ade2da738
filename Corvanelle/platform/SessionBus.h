#pragma once

namespace corvanelle {

// Chooses the desktop's bus for this process before anything touches it (Qt, the keyring
// library, the platform theme): the bus its environment names, else the user's own bus where
// the session has one, else none. Never a bus started for this process alone, which would
// outlive it. Call first thing in main(); nothing here throws.
void settleSessionBus();

} // namespace corvanelle

#pragma once

#include "Corvanelle/app/EngineSnapshot.h"

#include <QString>
#include <vector>

namespace corvanelle {

// What the account hint under a status card says, worked out from the engine's snapshot (with
// the model's current list of Mail's accounts in it). Drawn by the status card and by the tray
// menu alike.
struct AccountHintText {
    enum class Kind {
        none,     // nothing to say
        assigned, // the signature is on the user's account
        choose,   // no account uses the address: pick one of `accounts`
        drag,     // no account to offer: drag the signature onto one in Mail
        noAccess, // as drag, with the offer to let Corvanelle do it
    };

    Kind kind = Kind::none;
    // Addresses in it stand in their own bidi isolates.
    QString text;
    // Drawn in the secondary colour; the question to choose an account is not.
    bool secondary = true;
    // Mail's accounts to choose from, in the list's order, as Mail has them (choose only).
    std::vector<QString> accounts;

    static AccountHintText make(const EngineSnapshot& engine);
    // The account menu's and the access offer's labels.
    static QString chooseLabel();
    static QString letUsDoItLabel();

    friend bool operator==(const AccountHintText&, const AccountHintText&) = default;
};

} // namespace corvanelle

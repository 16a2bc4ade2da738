#pragma once

#include <ostream>
#include <string>

namespace corvanelle {

// How the account assignment of an install turned out.
class AccountAssignment {
public:
    enum class Kind {
        assigned,     // the account (its lower-case address as the map gives it) has the signature
        noAccess,     // the local store cannot be read, so accounts cannot be seen
        notFound,     // no account matches, or the account map could not be read or edited
        notRequested, // no address was asked for
    };

    static AccountAssignment assigned(std::string email);
    static AccountAssignment noAccess();
    static AccountAssignment notFound();
    static AccountAssignment notRequested();

    Kind kind() const noexcept { return kind_; }
    // The address of assigned; empty otherwise.
    const std::string& email() const noexcept { return email_; }

    friend bool operator==(const AccountAssignment&, const AccountAssignment&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountAssignment& assignment);

private:
    AccountAssignment(Kind kind, std::string email);

    Kind kind_;
    std::string email_;
};

} // namespace corvanelle

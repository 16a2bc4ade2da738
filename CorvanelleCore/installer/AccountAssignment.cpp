/*
 * Builds the four kinds of AccountAssignment and prints them. Only assigned carries an address;
 * the others are given an empty one, so two assignments are equal exactly when kind and address
 * match.
 */
#include "CorvanelleCore/installer/AccountAssignment.h"

namespace corvanelle {

// Private, so an assignment can only come from the four factories.
AccountAssignment::AccountAssignment(Kind kind, std::string email) : kind_(kind), email_(std::move(email)) {}

AccountAssignment AccountAssignment::assigned(std::string email) {
    return {Kind::assigned, std::move(email)};
}
AccountAssignment AccountAssignment::noAccess() {
    return {Kind::noAccess, {}};
}
AccountAssignment AccountAssignment::notFound() {
    return {Kind::notFound, {}};
}
AccountAssignment AccountAssignment::notRequested() {
    return {Kind::notRequested, {}};
}

std::ostream& operator<<(std::ostream& out, const AccountAssignment& assignment) {
    switch (assignment.kind()) {
    case AccountAssignment::Kind::assigned:
        // Printed as "assigned", a space, then the address.
        return out << "assigned " << assignment.email();
    case AccountAssignment::Kind::noAccess:
        return out << "noAccess";
    case AccountAssignment::Kind::notFound:
        return out << "notFound";
    case AccountAssignment::Kind::notRequested:
        // Leaves the switch, so this kind and any value outside the four kinds both reach the
        // final return and print as notRequested.
        break;
    }
    return out << "notRequested";
}

} // namespace corvanelle

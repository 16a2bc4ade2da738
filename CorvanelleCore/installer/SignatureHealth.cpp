/*
 * Builds the three SignatureHealth verdicts and prints them for logs. Only these factories reach
 * the private constructor, so healthy and damaged always carry a record and notInstalled never
 * does. That rule lets operator<< dereference installed() without a check in the first two cases.
 */
#include "CorvanelleCore/installer/SignatureHealth.h"

namespace corvanelle {

SignatureHealth::SignatureHealth(Kind kind, std::optional<InstalledSignature> installed,
                                 std::vector<SignatureDamage> damage)
    : kind_(kind), installed_(std::move(installed)), damage_(std::move(damage)) {}

// healthy always has an empty damage list, so damage() is empty unless damaged.
SignatureHealth SignatureHealth::healthy(InstalledSignature installed) {
    return {Kind::healthy, std::move(installed), {}};
}

SignatureHealth SignatureHealth::damaged(InstalledSignature installed, std::vector<SignatureDamage> damage) {
    return {Kind::damaged, std::move(installed), std::move(damage)};
}

SignatureHealth SignatureHealth::notInstalled() {
    return {Kind::notInstalled, std::nullopt, {}};
}

std::ostream& operator<<(std::ostream& out, const SignatureHealth& health) {
    switch (health.kind()) {
    case SignatureHealth::Kind::healthy:
        return out << "healthy " << health.installed()->uniqueId;
    case SignatureHealth::Kind::damaged:
        // A damaged verdict prints as, e.g., "damaged X [fileMissing, notListed]", with the damage
        // in the order it was given.
        out << "damaged " << health.installed()->uniqueId << " [";
        for (std::size_t i = 0; i < health.damage().size(); ++i)
            out << (i ? ", " : "") << health.damage()[i];
        return out << "]";
    case SignatureHealth::Kind::notInstalled:
        break;
    }
    return out << "notInstalled";
}

} // namespace corvanelle

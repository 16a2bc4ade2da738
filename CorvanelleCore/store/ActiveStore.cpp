/*
 * Builds ActiveStore values only through the three named factories, each pairing a verdict with
 * its reason, and prints one as "<kind> (<reason>)", writing "unknown" where the verdict names no
 * store.
 */
#include "CorvanelleCore/store/ActiveStore.h"

namespace corvanelle {

ActiveStore::ActiveStore(Verdict verdict, std::string reason)
    : verdict_(verdict), reason_(std::move(reason)) {}

ActiveStore ActiveStore::local(std::string reason) {
    return {Verdict::local, std::move(reason)};
}
ActiveStore ActiveStore::icloud(std::string reason) {
    return {Verdict::icloud, std::move(reason)};
}
ActiveStore ActiveStore::unknown(std::string reason) {
    return {Verdict::unknown, std::move(reason)};
}

// Unknown breaks out of the switch so that it falls through to none, the only verdict without a
// store.
std::optional<StoreKind> ActiveStore::kind() const noexcept {
    switch (verdict_) {
    case Verdict::local:
        return StoreKind::local;
    case Verdict::icloud:
        return StoreKind::icloud;
    case Verdict::unknown:
        break;
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const ActiveStore& store) {
    const auto kind = store.kind();
    return out << (kind ? rawValue(*kind) : "unknown") << " (" << store.reason() << ")";
}

} // namespace corvanelle

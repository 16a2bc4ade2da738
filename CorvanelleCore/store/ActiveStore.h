#pragma once

#include "CorvanelleCore/store/StoreKind.h"

#include <optional>
#include <ostream>
#include <string>

namespace corvanelle {

// Which store Mail uses, with a one-line reason a person can read.
class ActiveStore {
public:
    enum class Verdict { local, icloud, unknown };

    static ActiveStore local(std::string reason);
    static ActiveStore icloud(std::string reason);
    static ActiveStore unknown(std::string reason);

    Verdict verdict() const noexcept { return verdict_; }
    const std::string& reason() const noexcept { return reason_; }
    // The store of a local or icloud verdict; none for unknown.
    std::optional<StoreKind> kind() const noexcept;

    friend bool operator==(const ActiveStore&, const ActiveStore&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ActiveStore& store);

private:
    ActiveStore(Verdict verdict, std::string reason);

    Verdict verdict_;
    std::string reason_;
};

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/installer/InstalledSignature.h"
#include "CorvanelleCore/installer/SignatureDamage.h"

#include <optional>
#include <ostream>
#include <vector>

namespace corvanelle {

// health()'s verdict on the installed signature.
class SignatureHealth {
public:
    enum class Kind { healthy, damaged, notInstalled };

    static SignatureHealth healthy(InstalledSignature installed);
    // The damage in the order the checks found it.
    static SignatureHealth damaged(InstalledSignature installed, std::vector<SignatureDamage> damage);
    static SignatureHealth notInstalled();

    Kind kind() const noexcept { return kind_; }
    // The record of healthy and damaged; none for notInstalled.
    const std::optional<InstalledSignature>& installed() const noexcept { return installed_; }
    // Empty unless damaged.
    const std::vector<SignatureDamage>& damage() const noexcept { return damage_; }

    friend bool operator==(const SignatureHealth&, const SignatureHealth&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SignatureHealth& health);

private:
    SignatureHealth(Kind kind, std::optional<InstalledSignature> installed,
                    std::vector<SignatureDamage> damage);

    Kind kind_;
    std::optional<InstalledSignature> installed_;
    std::vector<SignatureDamage> damage_;
};

} // namespace corvanelle

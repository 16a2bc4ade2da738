#pragma once

#include <optional>

namespace corvanelle {

// The setup flow's steps, in order.
enum class SetupStep { connect = 0, hello = 1, access = 2, finish = 3 };

// The step with raw value `raw`; none outside 0 to 3.
inline std::optional<SetupStep> setupStepFromRaw(int raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<SetupStep>(raw);
}

} // namespace corvanelle

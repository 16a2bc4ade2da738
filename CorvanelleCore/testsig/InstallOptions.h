#pragma once

#include "CorvanelleCore/testsig/StoreChoice.h"

#include <optional>
#include <string>
#include <utility>

namespace corvanelle {

// The arguments of SpikeService::install.
struct InstallOptions {
    InstallOptions(std::string name, std::string html, StoreChoice store = StoreChoice::automatic,
                   std::optional<std::string> account = std::nullopt, bool lock = false,
                   bool allowMailRunning = false)
        : name(std::move(name)), html(std::move(html)), store(store), account(std::move(account)), lock(lock),
          allowMailRunning(allowMailRunning) {}

    std::string name; // only SpikeConfig::allowedName is accepted
    std::string html;
    StoreChoice store;
    // A text naming the one Mail account to assign the signature to; none: no assignment.
    std::optional<std::string> account;
    bool lock;             // set the immutable flag on the written file afterwards
    bool allowMailRunning; // write although Mail runs
};

} // namespace corvanelle

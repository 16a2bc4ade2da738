#pragma once

#include <filesystem>
#include <string>

// Fixed settings of the test-signature service.
namespace corvanelle::SpikeConfig {

// The only signature name the service writes or removes.
inline const std::string allowedName = "Corvanelle Test";

// <app data>/CorvanelleSpike/state.json, worked out afresh from the environment on every call.
std::filesystem::path defaultStateURL();

} // namespace corvanelle::SpikeConfig

#pragma once

#include "CorvanelleCore/store/StoreInfo.h"
#include "CorvanelleCore/store/StoreKind.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Copies each store's signatures folder into a backup folder, with a SHA-256 manifest beside
// each copy, and checks the copy against the source.
namespace corvanelle::Backup {

// The result for one store.
struct Item {
    StoreKind kind = StoreKind::local;
    std::string source;                     // the signatures folder (the store's root without one)
    std::optional<std::string> destination; // the copy; absent when nothing was attempted
    std::int64_t fileCount = 0;             // files in the copy's snapshot; 0 unless it succeeded
    bool verified = false;                  // the copy's snapshot equals the source's
    std::optional<std::string> error;       // why the store was not backed up
};

// Into `to`: for each store "<kind>-V<version>-Signatures" (version 0 when the store has none),
// a full copy of its signatures folder (symbolic links copied as links), and beside it
// "<name>.sha256", one "<sha256>  <file name>" line per file directly in the folder, sorted by
// name. An existing copy is never overwritten. One item per store, in order; only a backup
// folder that cannot be created fails the whole run (PlatformError).
std::vector<Item> run(const std::vector<StoreInfo>& stores, const std::filesystem::path& to);

} // namespace corvanelle::Backup

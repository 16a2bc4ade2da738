#pragma once

#include "CorvanelleCore/store/StoreKind.h"
#include "CorvanelleCore/util/Bytes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// The record of the installed test signature, kept as "state.json".
struct SpikeState {
    std::string uniqueId;
    std::string name;
    StoreKind store = StoreKind::local;
    std::string signaturesDir;                         // the signatures folder written into
    std::string fileSHA256;                            // of the signature file bytes written, lower-case hex
    std::chrono::system_clock::time_point installedAt; // stored in whole seconds
    bool locked = false;                               // the install was asked to lock the file
    std::optional<std::string> accountKey;
    std::optional<std::string> accountsMapPath;
    // The other files of the folder before the install: name -> SHA-256.
    std::map<std::string, std::string> othersFiles;
    std::string othersEntriesDigest; // entries digest of the index without this signature
    std::int64_t othersEntriesCount = 0;

    // signaturesDir/<uniqueId>.mailsignature and signaturesDir/AllSignatures.plist
    std::filesystem::path fileURL() const;
    std::filesystem::path indexURL() const;

    // A pretty-printed JSON object with sorted keys; the date in ISO 8601 UTC without
    // fractions; absent account fields left out.
    Bytes encoded() const;
    // Reads the bytes strictly: every member but the two account fields is required, with its
    // JSON type, a known store text, an ISO 8601 date and a unique id that names one file in
    // the folder; unknown members are ignored. Throws JsonFormatError naming what is wrong.
    static SpikeState decoded(std::string_view bytes);

    // Creates the parent folders and writes the file atomically with default permissions.
    void save(const std::filesystem::path& file) const;
    // None when no file is there; PlatformError when it cannot be read (a folder too);
    // SpikeError::io naming the file when it does not decode.
    static std::optional<SpikeState> load(const std::filesystem::path& file);

    friend bool operator==(const SpikeState&, const SpikeState&) = default;
};

void to_json(nlohmann::json& json, const SpikeState& state);
void from_json(const nlohmann::json& json, SpikeState& state);

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/store/StoreKind.h"
#include "CorvanelleCore/util/Bytes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// The record of the signature the program installed, kept in "installed.json" (the file also
// holds what an unfinished operation was doing; see InstallerRecordFile).
struct InstalledSignature {
    std::string uniqueId;
    std::string name;
    StoreKind store = StoreKind::local;
    std::string signaturesDir; // absolute path of the signatures folder written to
    std::string fileSHA256;    // of the signature file after the install, lower-case hex
    std::string checksum;
    std::int64_t version = 0;
    std::chrono::system_clock::time_point installedAt; // stored in whole seconds
    // The AccountsMap.plist keys the signature is assigned to, and that map's path; both absent
    // when no assignment is recorded.
    std::optional<std::vector<std::string>> accountKeys;
    std::optional<std::string> accountsMapPath;

    // signaturesDir/<uniqueId>.mailsignature and signaturesDir/AllSignatures.plist
    std::filesystem::path fileURL() const;
    std::filesystem::path indexURL() const;

    // The file's bytes: a pretty-printed JSON object with sorted keys, the date in ISO 8601 UTC
    // without fractions, absent account fields left out, paths kept exactly (see PathField).
    Bytes encoded() const;
    // Reads the bytes strictly (all eight required keys, known store texts, ISO 8601 date; other
    // keys ignored). Throws JsonFormatError naming what is wrong.
    static InstalledSignature decoded(std::string_view bytes);

    // Creates the parent folders and writes the file atomically; its permissions are left as
    // the system makes them. Throws what the file system reports.
    void save(const std::filesystem::path& file) const;
    // None when the file does not exist; throws PlatformError when it cannot be read and
    // SpikeError::io naming the file when it does not decode.
    static std::optional<InstalledSignature> load(const std::filesystem::path& file);

    friend bool operator==(const InstalledSignature&, const InstalledSignature&) = default;
};

void to_json(nlohmann::json& json, const InstalledSignature& record);
void from_json(const nlohmann::json& json, InstalledSignature& record);

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/util/Bytes.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"
#include "CorvanelleHelperKit/wire/SignaturePayload.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// The sync engine's whole persistent memory, kept in "helper.json". The device token is never
// part of it (it lives in a TokenStore).
struct HelperState {
    std::optional<std::string> baseURL; // the server's origin, from the personal link
    std::optional<std::string> deviceId;
    std::optional<std::string> personName;
    std::optional<std::string> personEmail;
    std::optional<std::string> mailAccountEmail; // the Mail account the user chose
    std::optional<std::string> orgName;
    std::int64_t pollIntervalSeconds = 3600;
    std::optional<SignaturePayload> signature; // the published signature last fetched
    bool notPublished = false;
    std::optional<TimePoint> lastFetchAt;
    std::optional<TimePoint> nextFetchAt;
    std::int64_t fetchFailures = 0;
    std::optional<TimePoint> lastReportAt;
    std::optional<std::vector<std::string>> lastReportedErrors;
    std::optional<std::string> lastReportedChecksum;
    std::optional<TimePoint> lastRepairAt;
    bool networkFailedSinceReport = false;
    bool needsReconnect = false;

    // Connected exactly when both the base URL and the device id are known.
    bool isConnected() const { return baseURL.has_value() && deviceId.has_value(); }

    // The file's bytes: pretty-printed JSON, keys sorted at every level, absent fields left
    // out, dates as ISO 8601 UTC in whole seconds.
    Bytes encoded() const;

    // Strict reading of those bytes (throws JsonFormatError naming the member). Values the
    // server once chose are limited on the way in: the poll intervals to a week, and the next
    // fetch to a week after `now`.
    static HelperState decode(std::string_view bytes, TimePoint now);

    // The state in the file, or the default state when the file is missing, unreadable or
    // does not decode. Never throws.
    static HelperState load(const std::filesystem::path& file,
                            TimePoint now = std::chrono::system_clock::now());

    // Creates the folder, then writes the file atomically with mode 0600 (its temporary file
    // too). Throws the folder's or the write's failure; nothing else.
    void save(const std::filesystem::path& file) const;

    friend bool operator==(const HelperState&, const HelperState&) = default;
};

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "CorvanelleCore/util/Bytes.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/store/MailStoreBuilder.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace corvanelle::testing {

// A temporary home for the test-signature service: Mail's stores built with MailStoreBuilder,
// a state file beside them, a fixed clock and numbered unique ids.
class SpikeHome {
public:
    SpikeHome();

    const std::filesystem::path& home() const { return dir_.path(); }
    const MailStoreBuilder& mail() const { return mail_; }
    std::filesystem::path stateURL() const { return dir_.path() / "data" / "CorvanelleSpike" / "state.json"; }
    // The lock every writer of ours on this home takes.
    std::filesystem::path operationLockFile() const {
        return dir_.path() / "data" / "Corvanelle" / "operation.lock";
    }

    // 2024-05-01T09:30:00.250Z: a fraction the state file does not keep.
    static std::chrono::system_clock::time_point now();

    // A service on this home; ids and Message-Ids count up as "00000000-0000-4000-8000-<n>".
    SpikeService service(bool mailRunning = false) const;

    // Local store V10 with two signatures of someone else ("Work", "Private") in an XML index,
    // a further file, and an account map with "alice@example.com" (which already uses "Work")
    // and "bob@example.org".
    MailStore localStoreWithOthers() const;
    // iCloud store V10 with one signature of someone else; the active store once it has an index.
    MailStore icloudStoreWithOthers() const;

    // The first unique id service() hands out.
    static inline const std::string firstId = "00000000-0000-4000-8000-000000000001";
    // The one allowed name with a plain body, for `store` and an optional account.
    static InstallOptions testOptions(StoreChoice store = StoreChoice::local,
                                      std::optional<std::string> account = std::nullopt);

    static inline const std::string workId = "6A1E0B52-1C1A-4C55-9C0B-3C2A3E0F6A01";
    static inline const std::string privateId = "6A1E0B52-1C1A-4C55-9C0B-3C2A3E0F6A02";
    static inline const std::string cloudId = "6A1E0B52-1C1A-4C55-9C0B-3C2A3E0F6A03";

private:
    TempDir dir_;
    MailStoreBuilder mail_;
};

// "<kind>: <text>", e.g. "notOurs: X has our name but not our marker".
std::string describeSpikeError(const SpikeError& error);

// The SpikeError `body` throws, described; "no error" when it returns.
template <class Body> std::string spikeErrorOf(Body&& body) {
    try {
        body();
    } catch (const SpikeError& error) {
        return describeSpikeError(error);
    }
    return "no error";
}

} // namespace corvanelle::testing

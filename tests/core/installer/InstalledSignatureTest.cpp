/*
 * Tests the JSON record of an installed signature: its encoding with sorted keys and whole seconds
 * in UTC, saving and loading with the account fields left out, and how the strict
 * InstalledSignature::load differs from the lenient SignatureInstaller::state. Most cases start
 * from the sample record's own encoding, change one key, write the text to a single file and check
 * both readers against it. On every malformed text, load throws while state reports no record.
 * Readable variants must decode to an exact expected record.
 */
#include "CorvanelleCore/installer/InstalledSignature.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/store/SampleRecord.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::sampleRecord;
using testing::TempDir;

// Overwrites the whole file in binary mode, so each case replaces the previous case's text byte
// for byte.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(InstalledSignature, FileHasSortedKeysAndWholeSecondsInUtc) {
    InstalledSignature record = sampleRecord();
    // The round trip below compares against the untouched sample, so the 999 ms must be cut off
    // rather than rounded up to the next second.
    record.installedAt += milliseconds(999); // stored cut down to the second
    EXPECT_EQ(record.encoded(), R"({
  "accountKeys": [
    "K2",
    "K1"
  ],
  "accountsMapPath": "/home/ann/Library/Mail/V10/MailData/Signatures/AccountsMap.plist",
  "checksum": "sha256:1234",
  "fileSHA256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
  "installedAt": "2024-05-01T09:30:05Z",
  "name": "Corvanelle",
  "signaturesDir": "/home/ann/Library/Mobile Documents/com~apple~mail/Data/V10/Signatures",
  "store": "icloud",
  "uniqueId": "0B9C2B4E-5C44-4E63-A2C1-8A3E0E8C7F11",
  "version": 7
})");
    EXPECT_EQ(InstalledSignature::decoded(record.encoded()), sampleRecord());
}

TEST(InstalledSignature, SavesAndLoadsWithoutAccountFields) {
    TempDir dir;
    InstalledSignature record = sampleRecord();
    record.accountKeys.reset();
    record.accountsMapPath.reset();
    // The intermediate folders do not exist yet, so save has to create them before writing.
    const fs::path file = dir.path() / "deeper/Corvanelle/installed.json";

    record.save(file);
    const std::string text = FileOps::readFile(file);
    EXPECT_EQ(text.find("accountKeys"), std::string::npos);
    EXPECT_EQ(text.find("accountsMapPath"), std::string::npos);
    // Absent optional fields are left out of the text entirely, not written as null.
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(InstalledSignature::load(file), record);

    EXPECT_EQ(record.fileURL(), fs::path(record.signaturesDir) / (record.uniqueId + ".mailsignature"));
    EXPECT_EQ(record.indexURL(), fs::path(record.signaturesDir) / "AllSignatures.plist");
}

TEST(InstalledSignature, LoadIsStrictAndStateIsLenient) {
    TempDir dir;
    const fs::path file = dir.path() / "installed.json";
    const SignatureInstaller installer(StoreLocator(dir.path()), file, "3901.200.71.1.16");
    // A missing file is not an error for either reader: both give no record.
    EXPECT_EQ(InstalledSignature::load(file), std::nullopt);
    EXPECT_EQ(installer.state(), std::nullopt);

    // Starts every case from the sample's own encoding, so only the one named key differs from a
    // valid record.
    const auto edited = [](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json json = nlohmann::json::parse(sampleRecord().encoded());
        edit(json);
        return json.dump();
    };
    const auto with = [&](const char* key, nlohmann::json value) {
        return edited([&](nlohmann::json& json) { json[key] = value; });
    };
    const auto without = [&](const char* key) {
        return edited([&](nlohmann::json& json) { json.erase(key); });
    };

    struct Case {
        const char* what;
        std::string text;
    };
    const Case unreadable[] = {
        {"not JSON", "{\"uniqueId\": "},
        {"empty file", ""},
        {"an array", "[]"},
        {"fileSHA256 missing", without("fileSHA256")},
        {"installedAt missing", without("installedAt")},
        {"store not a raw value", with("store", "iCloud")},
        {"store not a text", with("store", 1)},
        {"installedAt not a date", with("installedAt", "yesterday")},
        {"installedAt with fractions", with("installedAt", "2024-05-01T09:30:05.250Z")},
        {"installedAt without zone", with("installedAt", "2024-05-01T09:30:05")},
        {"impossible date", with("installedAt", "2024-02-30T09:30:05Z")},
        {"version a text", with("version", "7")},
        {"version a real", with("version", 7.5)},
        {"version beyond 64 bits", with("version", 18446744073709551615u)},
        {"name null", with("name", nullptr)},
        {"accountKeys not strings", with("accountKeys", nlohmann::json::array({1}))},
        {"accountsMapPath not a text", with("accountsMapPath", false)},
    };
    // Each text must make state quietly report no record, while load throws a SpikeError.
    for (const Case& c : unreadable) {
        writeText(file, c.text);
        EXPECT_EQ(installer.state(), std::nullopt) << c.what;
        EXPECT_THROW(InstalledSignature::load(file), SpikeError) << c.what;
    }

    InstalledSignature withoutAccounts = sampleRecord();
    withoutAccounts.accountKeys.reset();
    withoutAccounts.accountsMapPath.reset();
    InstalledSignature earlier = sampleRecord();
    // The zone-offset case writes the sample's clock time with +02:00, which is the same instant
    // two hours earlier in UTC; this record is the expected result.
    earlier.installedAt -= 2h;
    struct Readable {
        const char* what;
        std::string text;
        InstalledSignature record;
    };
    const Readable readable[] = {
        {"account fields null",
         edited([](nlohmann::json& json) { json["accountKeys"] = json["accountsMapPath"] = nullptr; }),
         withoutAccounts},
        {"account fields missing", edited([](nlohmann::json& json) {
             json.erase("accountKeys");
             json.erase("accountsMapPath");
         }),
         withoutAccounts},
        {"unknown key", with("comment", "ignored"), sampleRecord()},
        {"zone offset", with("installedAt", "2024-05-01T09:30:05+02:00"), earlier},
    };
    for (const Readable& c : readable) {
        writeText(file, c.text);
        EXPECT_EQ(installer.state(), c.record) << c.what;
    }

    // A folder in place of the file makes the read fail at the platform level, so load throws
    // PlatformError rather than SpikeError, and state still gives no record.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(installer.state(), std::nullopt) << "a folder in its place";
    EXPECT_THROW(InstalledSignature::load(file), PlatformError);
}

} // namespace
} // namespace corvanelle

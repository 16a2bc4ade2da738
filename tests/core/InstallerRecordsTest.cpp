/*
 * Exercises the installer's record and error layer: the JSON encoding of the installed-signature
 * record, saving and loading it, the ISO 8601 timestamps it stores, how any thrown failure is
 * classified into an installer error with a report code, and equality of signature health and
 * account assignment values. Reading is checked on two paths: InstalledSignature::load, which
 * throws on a malformed file, and SignatureInstaller::state, which yields nullopt for anything it
 * cannot read. Most cases start from one sample record and change a single field, so each failure
 * points at one rule.
 */
#include "CorvanelleCore/AccountAssignment.h"
#include "CorvanelleCore/FileOps.h"
#include "CorvanelleCore/InstalledSignature.h"
#include "CorvanelleCore/InstallerError.h"
#include "CorvanelleCore/Iso8601.h"
#include "CorvanelleCore/PlatformError.h"
#include "CorvanelleCore/SignatureHealth.h"
#include "CorvanelleCore/SignatureInstaller.h"
#include "CorvanelleCore/SpikeError.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::TempDir;

// Baseline record for every case. Its account keys are out of order, and the expected encoding
// keeps that order, which shows that only object keys are sorted and array entries are not.
InstalledSignature sampleRecord() {
    InstalledSignature record;
    record.uniqueId = "0B9C2B4E-5C44-4E63-A2C1-8A3E0E8C7F11";
    record.name = "Corvanelle";
    record.store = StoreKind::icloud;
    record.signaturesDir = "/home/ann/Library/Mobile Documents/com~apple~mail/Data/V10/Signatures";
    record.fileSHA256 = std::string(64, 'a');
    record.checksum = "sha256:1234";
    record.version = 7;
    // The time is in whole seconds, so a decoded copy can equal this record exactly.
    record.installedAt = sys_days(2024y / May / 1) + 9h + 30min + 5s;
    record.accountKeys = std::vector<std::string>{"K2", "K1"};
    record.accountsMapPath = "/home/ann/Library/Mail/V10/MailData/Signatures/AccountsMap.plist";
    return record;
}

// Writes the text exactly as given and replaces any earlier content, so each case below sees only
// its own bytes.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(InstalledSignature, FileHasSortedKeysAndWholeSecondsInUtc) {
    InstalledSignature record = sampleRecord();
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
    // Decoding gives the sample without the added 999 ms. The fraction is therefore cut, not
    // rounded, because rounding would move the time to the next second.
    EXPECT_EQ(InstalledSignature::decoded(record.encoded()), sampleRecord());
}

TEST(InstalledSignature, SavesAndLoadsWithoutAccountFields) {
    TempDir dir;
    InstalledSignature record = sampleRecord();
    record.accountKeys.reset();
    record.accountsMapPath.reset();
    // The two folders above the file do not exist yet, so save has to create them.
    const fs::path file = dir.path() / "deeper/Corvanelle/installed.json";

    record.save(file);
    const std::string text = FileOps::readFile(file);
    // Optional fields that are absent are left out of the file rather than written as null.
    EXPECT_EQ(text.find("accountKeys"), std::string::npos);
    EXPECT_EQ(text.find("accountsMapPath"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(InstalledSignature::load(file), record);

    // Both paths are derived: the signature file is the unique id plus .mailsignature, and the
    // index is AllSignatures.plist, both inside signaturesDir.
    EXPECT_EQ(record.fileURL(), fs::path(record.signaturesDir) / (record.uniqueId + ".mailsignature"));
    EXPECT_EQ(record.indexURL(), fs::path(record.signaturesDir) / "AllSignatures.plist");
}

TEST(InstalledSignature, LoadIsStrictAndStateIsLenient) {
    TempDir dir;
    const fs::path file = dir.path() / "installed.json";
    // The installer's state is read from the same record file that load reads.
    const SignatureInstaller installer(StoreLocator(dir.path()), file, "3901.200.71.1.16");
    // A missing file gives no record on both paths and is not an error.
    EXPECT_EQ(InstalledSignature::load(file), std::nullopt);
    EXPECT_EQ(installer.state(), std::nullopt);

    // Each edit starts from the sample's own encoding, so a case differs from a valid file in one
    // key only.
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
    // Each of these must make load throw SpikeError while state gives nullopt. Raw values are
    // matched exactly, so a store name with different capitals fails. Timestamps must be whole
    // seconds with an explicit zone.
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
    for (const Case& c : unreadable) {
        writeText(file, c.text);
        EXPECT_EQ(installer.state(), std::nullopt) << c.what;
        EXPECT_THROW(InstalledSignature::load(file), SpikeError) << c.what;
    }

    InstalledSignature withoutAccounts = sampleRecord();
    withoutAccounts.accountKeys.reset();
    withoutAccounts.accountsMapPath.reset();
    InstalledSignature earlier = sampleRecord();
    earlier.installedAt -= 2h;
    struct Readable {
        const char* what;
        std::string text;
        InstalledSignature record;
    };
    // Null and missing account fields both read as absent, and unknown keys are ignored. An offset
    // is converted to UTC: half past nine at two hours ahead is half past seven UTC, which is why
    // the expected record is two hours earlier.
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

    // A folder sits at the record's path. State still gives nullopt, but load throws PlatformError
    // because the failure is in reading, not in parsing.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(installer.state(), std::nullopt) << "a folder in its place";
    EXPECT_THROW(InstalledSignature::load(file), PlatformError);
}

TEST(Iso8601, FormatsAndParses) {
    // A time half a second before the epoch formats as the second before it, so the fraction is
    // floored rather than cut toward zero.
    const auto time = sys_days(1969y / December / 31) + 23h + 59min + 59s + milliseconds(500);
    EXPECT_EQ(formatIso8601(time), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(sys_days(2024y / February / 29) + 0s), "2024-02-29T00:00:00Z");
    EXPECT_EQ(parseIso8601("2024-02-29T00:00:00Z"), sys_days(2024y / February / 29));
    // An offset of minus one hour is added back: half past midnight at that offset is half past
    // one UTC.
    EXPECT_EQ(parseIso8601("2024-01-01T00:30:00-01:00"), sys_days(2024y / January / 1) + 1h + 30min);
    // The latest valid timestamp lies past the end of the system clock's range, so the parsed
    // value saturates at the clock's last whole second. parseIso8601Seconds holds it exactly, with
    // 86399 s being the last second of the day.
    EXPECT_EQ(parseIso8601("9999-12-31T23:59:59Z"), floor<seconds>(system_clock::time_point::max()))
        << "clamped to the clock's range";
    EXPECT_EQ(parseIso8601Seconds("9999-12-31T23:59:59Z"), sys_days(9999y / December / 31) + 86399s);
    // These are rejected: a leap day in a common year, month 13, hour 24, minute 60, a space
    // separator, a lower-case zone letter, an offset without a colon, trailing text, a short year
    // or month, a signed year, and empty text.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
                            "2024-01-01T00:60:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00z",
                            "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00+01:00x", "24-01-01T00:00:00Z",
                            "2024-1-01T00:00:00Z", "+2024-01-01T00:00:00Z", ""})
        EXPECT_EQ(parseIso8601(bad), std::nullopt) << bad;
}

TEST(InstallerError, ReportCodes) {
    EXPECT_EQ(InstallerError::locked("/p").reportCode(), "MAIL_LOCKED");
    EXPECT_EQ(InstallerError::writeFailed("m").reportCode(), "SIGNATURE_WRITE_FAILED");
    EXPECT_EQ(InstallerError::fullDiskAccessMissing().reportCode(), "FDA_MISSING");
    EXPECT_EQ(InstallerError::mailNotConfigured().reportCode(), "MAIL_NOT_CONFIGURED");
    // Equality takes the message or path into account, not only the kind of error.
    EXPECT_NE(InstallerError::locked("a"), InstallerError::locked("b"));
    EXPECT_NE(InstallerError::locked("a"), InstallerError::writeFailed("a"));
}

TEST(InstallerError, ClassifiesEveryFailure) {
    struct NotAnException {};
    // Builds a std::filesystem_error with the given errno value, to show that classification
    // accepts it as well as PlatformError.
    const auto fsError = [](int code) {
        return std::make_exception_ptr(
            fs::filesystem_error("cannot write", "/p", std::error_code(code, std::generic_category())));
    };
    const SpikeError verification = SpikeError::verificationFailed("append would change entries");
    struct Case {
        const char* what;
        std::exception_ptr error;
        InstallerError classified;
    };
    // Core errors map by kind: missing disk access stays missing access, store not found becomes
    // not configured, and a locked foreign file becomes locked with its path. A verification
    // failure keeps its text behind a prefix. Permission errno values from either error type mean
    // missing full disk access. Other errno values and plain exceptions keep their message. A
    // thrown value that is not an exception becomes unknown error.
    const Case cases[] = {
        {"installer error", std::make_exception_ptr(InstallerError::locked("Mail is open")),
         InstallerError::locked("Mail is open")},
        {"core: no full disk access",
         std::make_exception_ptr(SpikeError::fullDiskAccessMissing("/a", "Terminal")),
         InstallerError::fullDiskAccessMissing()},
        {"core: store not found", std::make_exception_ptr(SpikeError::storeNotFound("x")),
         InstallerError::mailNotConfigured()},
        {"core: foreign file locked", std::make_exception_ptr(SpikeError::foreignFileLocked("/s/A.plist")),
         InstallerError::locked("/s/A.plist")},
        {"core: verification", std::make_exception_ptr(verification),
         InstallerError::writeFailed("Verification failed: append would change entries")},
        {"core: mail running", std::make_exception_ptr(SpikeError::mailRunning()),
         InstallerError::writeFailed(SpikeError::mailRunning().description())},
        {"write without permission", std::make_exception_ptr(PlatformError(EACCES, "write", "/s/x")),
         InstallerError::fullDiskAccessMissing()},
        {"operation not permitted", std::make_exception_ptr(PlatformError(EPERM, "rename", "/s/x")),
         InstallerError::fullDiskAccessMissing()},
        {"filesystem: permission", fsError(EACCES), InstallerError::fullDiskAccessMissing()},
        {"missing file", std::make_exception_ptr(PlatformError(ENOENT, "read", "/s/x")),
         InstallerError::writeFailed(PlatformError(ENOENT, "read", "/s/x").what())},
        {"disk full", std::make_exception_ptr(PlatformError(ENOSPC, "write", "/s/x")),
         InstallerError::writeFailed(PlatformError(ENOSPC, "write", "/s/x").what())},
        {"other error", std::make_exception_ptr(std::runtime_error("boom")),
         InstallerError::writeFailed("boom")},
        {"not an exception", std::make_exception_ptr(NotAnException{}),
         InstallerError::writeFailed("unknown error")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerError::classifying(c.error), c.classified) << c.what;
}

// A record written into a folder the program may not write: the failure the installer sees.
TEST(InstallerError, DeniedWriteIsMissingFullDiskAccess) {
    TempDir dir;
    const fs::path folder = dir.path() / "Corvanelle";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0500);
    // The save runs without privileges so that the 0500 mode, which allows read and search only,
    // actually refuses the write. The exception it throws must classify as missing full disk
    // access.
    const std::string code = testing::runUnprivileged([&] {
        try {
            sampleRecord().save(folder / "installed.json");
            return std::string("saved");
        } catch (...) {
            return std::string(InstallerError::classifying(std::current_exception()).reportCode());
        }
    });
    EXPECT_EQ(code, "FDA_MISSING");
}

TEST(SignatureHealth, EqualityAndRecord) {
    const InstalledSignature record = sampleRecord();
    InstalledSignature other = record;
    other.version = 8;
    // The damage list is an ordered sequence, so the same kinds in another order make an unequal
    // value.
    const auto damaged =
        SignatureHealth::damaged(record, {SignatureDamage::fileMissing, SignatureDamage::notListed});
    EXPECT_EQ(damaged,
              SignatureHealth::damaged(record, {SignatureDamage::fileMissing, SignatureDamage::notListed}));
    EXPECT_NE(damaged,
              SignatureHealth::damaged(record, {SignatureDamage::notListed, SignatureDamage::fileMissing}));
    // Healthy values compare by their record, and a healthy value differs from a damaged one with
    // an empty list.
    EXPECT_NE(SignatureHealth::healthy(record), SignatureHealth::healthy(other));
    EXPECT_NE(SignatureHealth::healthy(record), SignatureHealth::damaged(record, {}));
    EXPECT_EQ(damaged.installed(), record);
    EXPECT_EQ(SignatureHealth::notInstalled().installed(), std::nullopt);

    // Raw values are matched exactly, so a capitalised name gives nullopt.
    EXPECT_EQ(signatureDamageFromRawValue("storeChanged"), SignatureDamage::storeChanged);
    EXPECT_EQ(rawValue(SignatureDamage::fileChanged), "fileChanged");
    EXPECT_EQ(signatureDamageFromRawValue("FileMissing"), std::nullopt);
    // Account assignments compare by kind and by address.
    EXPECT_EQ(AccountAssignment::assigned("a@b.c"), AccountAssignment::assigned("a@b.c"));
    EXPECT_NE(AccountAssignment::assigned("a@b.c"), AccountAssignment::assigned("x@b.c"));
    EXPECT_NE(AccountAssignment::notFound(), AccountAssignment::noAccess());
}

} // namespace
} // namespace corvanelle

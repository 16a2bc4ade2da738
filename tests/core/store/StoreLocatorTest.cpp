/*
 * Tests StoreLocator, which finds the local and iCloud signature stores under a home folder. It
 * lists their version folders, picks a signatures folder, gathers facts from that folder's listing
 * and index, maps file errors to access states, and decides which store is active. Most tests
 * build folders under a TempDir and call detect or detectAll. activeStore and access are checked
 * on hand-built inputs so that each rule can be reached directly.
 */
#include "CorvanelleCore/store/StoreLocator.h"

#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/MailStoreBuilder.h"

#include <cerrno>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Creates any missing parent folders, then writes the bytes in binary mode, replacing an existing
// file.
void touch(const fs::path& file, const std::string& bytes = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(StoreLocator, VersionFolderNames) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> number;
    };
    // A valid name is "V", at most one sign, then decimal digits only, within the 64-bit range.
    // Leading zeros are allowed ("V007" gives 7). A lowercase "v", spaces, doubled signs, a bare
    // sign and any overflow are rejected.
    const Case cases[] = {
        {"V10", 10},
        {"V0", 0},
        {"V007", 7},
        {"V+3", 3},
        {"V-1", -1},
        {"V9223372036854775807", INT64_MAX},
        {"V-9223372036854775808", INT64_MIN},
        {"V99999999999999999999", std::nullopt},
        {"V-9223372036854775809", std::nullopt},
        {"V", std::nullopt},
        {"Vx", std::nullopt},
        {"V10a", std::nullopt},
        {"v10", std::nullopt},
        {"V+", std::nullopt},
        {"V-", std::nullopt},
        {"V+-5", std::nullopt},
        {"V--5", std::nullopt},
        {"V 1", std::nullopt},
        {"V1 ", std::nullopt},
        {"X10", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreLocator::versionNumber(c.name), c.number) << c.name;

    // Formatting back from the number drops leading zeros and keeps the minus sign.
    EXPECT_EQ(StoreLocator::versionFolderName(7), "V7");
    EXPECT_EQ(StoreLocator::versionFolderName(-1), "V-1");
    // Local stores have "MailData" between the version and "Signatures"; iCloud stores do not.
    EXPECT_EQ(StoreLocator::signaturesPath(StoreKind::local, 10), fs::path("V10/MailData/Signatures"));
    EXPECT_EQ(StoreLocator::signaturesPath(StoreKind::icloud, -1), fs::path("V-1/Signatures"));
}

TEST(StoreLocator, RootsLieUnderTheHome) {
    const StoreLocator locator("/home/ann");
    EXPECT_EQ(locator.localRoot(), fs::path("/home/ann/Library/Mail"));
    EXPECT_EQ(locator.icloudRoot(), fs::path("/home/ann/Library/Mobile Documents/com~apple~mail/Data"));
}

TEST(StoreLocator, MissingRoot) {
    TempDir home;
    // With no root on disk, only the kind and root are filled in and everything else stays empty.
    const StoreInfo info = StoreLocator(home.path()).detect(StoreKind::icloud);
    EXPECT_EQ(info.kind, StoreKind::icloud);
    EXPECT_EQ(info.root, home.path() / "Library/Mobile Documents/com~apple~mail/Data");
    EXPECT_EQ(info.access, StoreAccess::missing);
    EXPECT_TRUE(info.versions.empty());
    EXPECT_FALSE(info.version);
    EXPECT_FALSE(info.signaturesDir);
}

TEST(StoreLocator, HighestVersionWithASignaturesFolderWins) {
    TempDir home;
    const StoreLocator locator(home.path());
    const fs::path root = locator.localRoot();
    fs::create_directories(root / "V9/MailData/Signatures");
    fs::create_directories(root / "V10/MailData");
    // Names that fail to parse are ignored even though they contain a proper signatures folder.
    for (const char* skipped : {"V", "Vx", "V10a", "v11", "V99999999999999999999"})
        fs::create_directories(root / skipped / "MailData/Signatures");
    touch(root / "V12"); // a file with a version name still counts as a version
    fs::create_directories(root / "V-1/MailData/Signatures");

    const StoreInfo info = locator.detect(StoreKind::local);
    EXPECT_EQ(info.access, StoreAccess::ok);
    // Versions are sorted by number, not by name, and -1 is included. V12 is a file and V10 has no
    // Signatures folder, so 9 is the highest version whose rebuilt path is a folder.
    EXPECT_EQ(info.versions, (std::vector<std::int64_t>{-1, 9, 10, 12}));
    EXPECT_EQ(info.version, 9);
    EXPECT_EQ(info.signaturesDir, root / "V9/MailData/Signatures");
}

TEST(StoreLocator, WithoutASignaturesFolderTheHighestVersionIsReported) {
    TempDir home;
    const StoreLocator locator(home.path());
    fs::create_directories(locator.localRoot() / "V9/MailData");
    fs::create_directories(locator.localRoot() / "V10");
    touch(locator.localRoot() / "V11/MailData/Signatures"); // a file, not a folder

    const StoreInfo info = locator.detect(StoreKind::local);
    EXPECT_EQ(info.access, StoreAccess::ok);
    EXPECT_EQ(info.versions, (std::vector<std::int64_t>{9, 10, 11}));
    // With no usable signatures folder, the highest listed number, 11, is still reported, and the
    // folder stays empty.
    EXPECT_EQ(info.version, 11);
    EXPECT_FALSE(info.signaturesDir);
    EXPECT_FALSE(info.hasAllSignatures);
}

TEST(StoreLocator, SignaturesFolderNameIsRebuiltFromTheNumber) {
    TempDir home;
    const StoreLocator locator(home.path());
    fs::create_directories(locator.icloudRoot() / "V007/Signatures");
    StoreInfo info = locator.detect(StoreKind::icloud);
    EXPECT_EQ(info.versions, (std::vector<std::int64_t>{7}));
    EXPECT_FALSE(info.signaturesDir) << "V007 leads to the candidate V7, which does not exist";

    fs::create_directories(locator.icloudRoot() / "V7/Signatures");
    info = locator.detect(StoreKind::icloud);
    EXPECT_EQ(info.signaturesDir, locator.icloudRoot() / "V7/Signatures");

    // A negative version keeps its sign: "V-1", never "V1".
    TempDir other;
    const StoreLocator negative(other.path());
    fs::create_directories(negative.icloudRoot() / "V-1/Signatures");
    // A "V1" folder is placed here to show that -1 is not looked up without its sign.
    fs::create_directories(negative.icloudRoot() / "V1");
    info = negative.detect(StoreKind::icloud);
    EXPECT_EQ(info.version, -1);
    EXPECT_EQ(info.signaturesDir, negative.icloudRoot() / "V-1/Signatures");
}

TEST(StoreLocator, SignaturesFolderListing) {
    TempDir home;
    const StoreLocator locator(home.path());
    const fs::path dir = locator.localRoot() / "V10/MailData/Signatures";
    // Name matching is exact and case-sensitive: "allsignatures.plist", "C.MAILSIGNATURE" and
    // "Ubiquitous_y" count for nothing. The ubiquitous count is 2, from
    // "ubiquitous_A.mailsignature" and "ubiquitous_x".
    for (const char* name : {"AllSignatures.plist", "AccountsMap.plist", "A.mailsignature", "B.mailsignature",
                             ".hidden.mailsignature", "ubiquitous_A.mailsignature", "ubiquitous_x",
                             "allsignatures.plist", "C.MAILSIGNATURE", "Ubiquitous_y"})
        touch(dir / name);
    fs::create_directories(dir / "folder.mailsignature");

    const StoreInfo info = locator.detect(StoreKind::local);
    EXPECT_EQ(info.access, StoreAccess::ok);
    EXPECT_TRUE(info.hasAllSignatures);
    EXPECT_TRUE(info.hasAccountsMap);
    EXPECT_EQ(info.signatureFileCount, 5); // A, B, hidden, ubiquitous_A, the folder: names only
    EXPECT_EQ(info.ubiquitousFileCount, 2);
    // The index's modification time is recorded whenever AllSignatures.plist exists.
    EXPECT_TRUE(info.allSignaturesModified);
    EXPECT_EQ(info.allSignaturesURL(), dir / "AllSignatures.plist");
    EXPECT_EQ(info.accountsMapURL(), dir / "AccountsMap.plist");
}

TEST(StoreLocator, ListedIdsComeFromTheIndexInEitherFormat) {
    TempDir home;
    const testing::MailStoreBuilder mail(home.path());
    // An entry with an empty id and name, and a name with "&" and "<", exercise escaping and empty
    // strings.
    const std::vector<SignatureEntry> entries{
        {"B-ID", "Work", true}, {"A-ID", "Home & <Away>", false}, {"", "", true}};
    mail.store(StoreKind::local).index(entries, PlistFormat::xml);
    // The iCloud index holds the same entries in reverse order and in binary form. Ids are
    // compared as sets, so neither order nor format affects the result.
    mail.store(StoreKind::icloud, 7).index({entries[2], entries[1], entries[0]}, PlistFormat::binary);

    const auto [local, icloud] = mail.locator().detectAll();
    EXPECT_EQ(local.indexIds, (std::set<std::string>{"", "A-ID", "B-ID"}));
    EXPECT_EQ(icloud.indexIds, local.indexIds);
    EXPECT_EQ(StoreLocator::activeStore(local, icloud),
              ActiveStore::icloud("both stores list the same signatures, so iCloud sync is on"));
}

TEST(StoreLocator, UnparsableIndexListsNoIds) {
    TempDir home;
    const testing::MailStoreBuilder mail(home.path());
    // A truncated index still counts as present and dated, but its ids are nullopt. An index that
    // parses but is empty gives an empty set instead.
    mail.store(StoreKind::local).write("AllSignatures.plist", "<plist><array><dict>");
    mail.store(StoreKind::icloud).index({});

    const auto [local, icloud] = mail.locator().detectAll();
    EXPECT_TRUE(local.hasAllSignatures);
    EXPECT_TRUE(local.allSignaturesModified);
    EXPECT_EQ(local.indexIds, std::nullopt);
    EXPECT_EQ(icloud.indexIds, std::set<std::string>{});
}

TEST(StoreLocator, DerivedURLsNeedASignaturesFolder) {
    // A default StoreInfo has no signatures folder, so both URLs stay empty whatever the flags
    // say.
    StoreInfo info;
    info.hasAccountsMap = true;
    info.hasAllSignatures = true;
    EXPECT_FALSE(info.allSignaturesURL());
    EXPECT_FALSE(info.accountsMapURL());
}

// Folders with mode 000, read by a child without the root overrides.
TEST(StoreLocator, UnreadableFoldersGiveNoPermission) {
    TempDir home;
    const StoreLocator locator(home.path());
    fs::create_directories(locator.localRoot() / "V10/MailData/Signatures");
    touch(locator.localRoot() / "V10/MailData/Signatures/AllSignatures.plist");
    fs::create_directories(locator.icloudRoot() / "V4/Signatures");
    ::chmod(locator.icloudRoot().c_str(), 0);
    ::chmod((locator.localRoot() / "V10/MailData/Signatures").c_str(), 0);

    // The lambda runs in an unprivileged child, and only its returned text is compared.
    const std::string seen = testing::runUnprivileged([&] {
        const auto [local, icloud] = locator.detectAll();
        std::string text = std::string(rawValue(icloud.access)) + " " +
                           std::to_string(icloud.versions.size()) + (icloud.signaturesDir ? " dir" : " -") +
                           " | " + std::string(rawValue(local.access)) + " V" +
                           std::to_string(local.version.value_or(0)) +
                           (local.signaturesDir ? " dir " : " - ") + (local.hasAllSignatures ? "index" : "-");
        return text;
    });
    // The iCloud root cannot be listed, so no versions are found. The local root can still be
    // listed, so V10 and its folder are found, but reading inside the folder fails, which gives
    // noPermission and no index.
    EXPECT_EQ(seen, "noPermission 0 - | noPermission V10 dir -");
}

// Sets only the kind, the access and the index flag. The ids, dates and counts keep their
// defaults.
StoreInfo store(StoreKind kind, StoreAccess access, bool index) {
    StoreInfo info;
    info.kind = kind;
    info.access = access;
    info.hasAllSignatures = index;
    return info;
}

TEST(StoreLocator, ActiveStoreRules) {
    using Clock = std::chrono::system_clock;
    // Only the order of the two times matters: later is one second after earlier.
    const auto earlier = Clock::time_point(std::chrono::seconds(1'700'000'000));
    const auto later = earlier + std::chrono::seconds(1);

    const StoreInfo localIndex = store(StoreKind::local, StoreAccess::ok, true);
    const StoreInfo icloudIndex = store(StoreKind::icloud, StoreAccess::ok, true);
    const StoreInfo localNone = store(StoreKind::local, StoreAccess::ok, false);
    const StoreInfo icloudNone = store(StoreKind::icloud, StoreAccess::ok, false);
    StoreInfo localDenied = store(StoreKind::local, StoreAccess::noPermission, true);
    localDenied.ubiquitousFileCount = 3;
    StoreInfo localUbiquitous = localIndex;
    localUbiquitous.ubiquitousFileCount = 1;
    localUbiquitous.allSignaturesModified = later;
    StoreInfo localIds = localIndex;
    localIds.indexIds = std::set<std::string>{"A", "B"};
    localIds.allSignaturesModified = later;
    StoreInfo icloudIds = icloudIndex;
    icloudIds.indexIds = std::set<std::string>{"B", "A"};
    icloudIds.allSignaturesModified = earlier;
    StoreInfo icloudOtherIds = icloudIds;
    icloudOtherIds.indexIds = std::set<std::string>{"A"};
    StoreInfo localNewer = localIndex;
    localNewer.allSignaturesModified = later;
    StoreInfo icloudOlder = icloudIndex;
    icloudOlder.allSignaturesModified = earlier;
    StoreInfo icloudSameTime = icloudIndex;
    icloudSameTime.allSignaturesModified = later;
    StoreInfo icloudDenied = store(StoreKind::icloud, StoreAccess::noPermission, true);
    StoreInfo localMissing = store(StoreKind::local, StoreAccess::missing, false);
    StoreInfo icloudIdsOnly = icloudIds;
    icloudIdsOnly.allSignaturesModified.reset();
    StoreInfo localIdsNoIds = localNewer; // ids absent on one side never match

    struct Case {
        const char* what;
        const StoreInfo& local;
        const StoreInfo& icloud;
        ActiveStore verdict;
    };
    // The cases below fix the rule order. A denied local store gives rule 1 if the iCloud store
    // has an index, and rule 2 otherwise. Local ubiquitous files with an iCloud index give rule 3,
    // even when the local index is newer. Next comes an index in only one store. If both stores
    // have one, matching id sets win, and otherwise a strictly newer local date selects local,
    // while every other case selects iCloud.
    const ActiveStore rule1 = ActiveStore::icloud("iCloud Mail container has AllSignatures.plist; local "
                                                  "store unreadable (no Full Disk Access), so this "
                                                  "is not confirmed");
    const ActiveStore rule2 =
        ActiveStore::unknown("local store unreadable (no Full Disk Access) and no iCloud signature index");
    const ActiveStore rule3 =
        ActiveStore::icloud("local store has ubiquitous_* files and the iCloud container has an index");
    const ActiveStore rule4 = ActiveStore::icloud("only the iCloud container has AllSignatures.plist");
    const ActiveStore rule5 =
        ActiveStore::icloud("both stores list the same signatures, so iCloud sync is on");
    const ActiveStore rule6 = ActiveStore::icloud("both stores have an index; the iCloud one is newer");
    const ActiveStore rule7 = ActiveStore::local("both stores have an index; the local one is newer");
    const ActiveStore rule8 = ActiveStore::local("only the local store has AllSignatures.plist");
    const ActiveStore rule9 = ActiveStore::unknown("no AllSignatures.plist in either store");
    // An iCloud index in a store that is not readable counts as no index: with a local index this
    // gives rule 8, and with a denied local store it gives rule 2.
    const Case cases[] = {
        {"1: local denied, iCloud index", localDenied, icloudIndex, rule1},
        {"2: local denied, no iCloud index", localDenied, icloudNone, rule2},
        {"2: local denied, iCloud denied", localDenied, icloudDenied, rule2},
        {"3: ubiquitous files beat a newer local index", localUbiquitous, icloudOlder, rule3},
        {"4: only iCloud", localNone, icloudIndex, rule4},
        {"4: local missing", localMissing, icloudIndex, rule4},
        {"5: same ids in another order, local newer", localIds, icloudIds, rule5},
        {"6: different ids, no dates", localIndex, icloudIndex, rule6},
        {"6: equal dates", localNewer, icloudSameTime, rule6},
        {"6: local date absent", localIndex, icloudOlder, rule6},
        {"7: different ids, local newer", localIds, icloudOtherIds, rule7},
        {"7: ids on one side only, local newer", localIdsNoIds, icloudIds, rule7},
        {"7: iCloud date absent", localNewer, icloudIdsOnly, rule7},
        {"8: only local", localIndex, icloudNone, rule8},
        {"8: iCloud unreadable", localIndex, icloudDenied, rule8},
        {"9: neither", localNone, icloudNone, rule9},
        {"9: local missing, iCloud without index", localMissing, icloudNone, rule9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreLocator::activeStore(c.local, c.icloud), c.verdict) << c.what;

    // An unknown verdict has no kind.
    EXPECT_EQ(rule1.kind(), StoreKind::icloud);
    EXPECT_EQ(rule8.kind(), StoreKind::local);
    EXPECT_EQ(rule9.kind(), std::nullopt);
    // Verdicts compare equal only when both the kind and the reason text match.
    EXPECT_NE(ActiveStore::local("x"), ActiveStore::icloud("x"));
    EXPECT_NE(ActiveStore::local("x"), ActiveStore::local("y"));
}

TEST(StoreLocator, AccessClassifiesFileErrors) {
    struct NotAnException {};
    struct Case {
        const char* what;
        std::exception_ptr error;
        StoreAccess access;
    };
    // Wraps an errno value in a filesystem_error with the generic category.
    const auto fsError = [](int code) {
        return std::make_exception_ptr(
            fs::filesystem_error("x", "/p", std::error_code(code, std::generic_category())));
    };
    // Only ENOENT and ENOTDIR map to missing, whether they arrive as a PlatformError, a
    // filesystem_error or a system-category system_error. Any other errno, such as EIO, any other
    // error category, and any other thrown value, including one not derived from std::exception,
    // map to noPermission.
    const Case cases[] = {
        {"EACCES", std::make_exception_ptr(PlatformError(EACCES, "list folder", "/p")),
         StoreAccess::noPermission},
        {"EPERM", std::make_exception_ptr(PlatformError(EPERM, "list folder", "/p")),
         StoreAccess::noPermission},
        {"ENOENT", std::make_exception_ptr(PlatformError(ENOENT, "list folder", "/p")), StoreAccess::missing},
        {"ENOTDIR", std::make_exception_ptr(PlatformError(ENOTDIR, "list folder", "/p")),
         StoreAccess::missing},
        {"EIO", std::make_exception_ptr(PlatformError(EIO, "list folder", "/p")), StoreAccess::noPermission},
        {"filesystem ENOENT", fsError(ENOENT), StoreAccess::missing},
        {"filesystem EACCES", fsError(EACCES), StoreAccess::noPermission},
        {"system_error ENOENT", std::make_exception_ptr(std::system_error(ENOENT, std::system_category())),
         StoreAccess::missing},
        {"another category",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::future_errc::no_state))),
         StoreAccess::noPermission},
        {"not a platform error", std::make_exception_ptr(std::runtime_error("no such file")),
         StoreAccess::noPermission},
        {"core error", std::make_exception_ptr(SpikeError::io("missing")), StoreAccess::noPermission},
        {"not an exception", std::make_exception_ptr(NotAnException{}), StoreAccess::noPermission},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreLocator::access(c.error), c.access) << c.what;
}

TEST(StoreLocator, RawTexts) {
    // Each kind survives the round trip through its raw text, and parsing is case-sensitive, so
    // "iCloud" and "nopermission" fail.
    for (const StoreKind kind : allStoreKinds)
        EXPECT_EQ(storeKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(StoreKind::icloud), "icloud");
    EXPECT_EQ(storeKindFromRawValue("iCloud"), std::nullopt);
    EXPECT_EQ(rawValue(StoreAccess::noPermission), "noPermission");
    EXPECT_EQ(storeAccessFromRawValue("missing"), StoreAccess::missing);
    EXPECT_EQ(storeAccessFromRawValue("nopermission"), std::nullopt);

    // JSON conversion uses the same raw texts. Wrong case or a non-string value throws a json
    // exception instead of defaulting.
    EXPECT_EQ(nlohmann::json(StoreKind::icloud), "icloud");
    EXPECT_EQ(nlohmann::json("local").get<StoreKind>(), StoreKind::local);
    EXPECT_THROW(nlohmann::json("Local").get<StoreKind>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(1).get<StoreKind>(), nlohmann::json::exception);
    EXPECT_EQ(nlohmann::json("noPermission").get<StoreAccess>(), StoreAccess::noPermission);
}

} // namespace
} // namespace corvanelle

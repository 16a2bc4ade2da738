// A store that another property-list writer made (Python's plistlib, see the fixtures' README):
// every value in it must come back exactly after our install and removal, or the edit must be
// refused before anything is written.
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/plist/Plist.h"
#include "tests/support/store/InstallerHarness.h"
#include "tests/support/store/PlistFixtures.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace testing; // the installer harness and the store builder

// Strings with lone UTF-16 surrogates as a binary list holds them: marker, code units.
const Bytes loneSurrogateObjects[] = {
    Bytes("\x64\x00J\x00o\x00 \xD8\x00", 9), // "Jo " + U+D800
    Bytes("\x62\x00"
          "a\xDC\x00",
          5),
    Bytes("\x62\xDC\x00\xD8\x00", 5),
};

// Searches the raw file for each byte sequence in loneSurrogateObjects; finding every one shows
// those strings were written back in the binary list's UTF-16 form.
void expectLoneSurrogatesWritten(const Bytes& file) {
    for (const Bytes& object : loneSurrogateObjects)
        EXPECT_NE(file.find(object), Bytes::npos) << "a lone surrogate did not come back as UTF-16";
}

// Fixture with a harness and a version-10 local store; read() and parsed() give a store file's
// bytes and its parsed root for comparison.
struct ForeignStoreTest : ::testing::Test {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);

    Bytes read(std::string_view name) const { return FileOps::readFile(local.path(name)); }
    Plist parsed(std::string_view name) const { return Plist::parse(read(name)).root; }
};

TEST_F(ForeignStoreTest, EveryOtherValueComesBackExactlyAfterInstallAndRemoval) {
    // Both fixtures come from another plist writer, so the test shows that values in them survive
    // our parse and write-back.
    local.write("AllSignatures.plist", readPlistFixture("AllSignatures-foreign.plist"))
        .write("AccountsMap.plist", readPlistFixture("AccountsMap-foreign.plist"));
    const Plist index = parsed("AllSignatures.plist");
    const Plist map = parsed("AccountsMap.plist");

    const InstallOutcome outcome =
        h.installer.install(InstallerHarness::request("<p>Jo</p>", "jo@example.com"));
    EXPECT_EQ(outcome.account, AccountAssignment::assigned("jo@example.com"));
    const std::string uid = outcome.installed.uniqueId;

    const Plist indexAfter = parsed("AllSignatures.plist");
    // The foreign index holds two entries; after the install it holds exactly one more, and the
    // first two are unchanged.
    ASSERT_EQ(indexAfter.size(), 3u);
    EXPECT_EQ(indexAfter.at(0), index.at(0));
    EXPECT_EQ(indexAfter.at(1), index.at(1));
    expectLoneSurrogatesWritten(read("AllSignatures.plist"));

    const Plist mapAfter = parsed("AccountsMap.plist");
    // ACCOUNT-2 gets no assignment, so it must come back identical.
    EXPECT_EQ(mapAfter.find("ACCOUNT-2"), map.find("ACCOUNT-2"));
    // The expected ACCOUNT-1 is built by hand: the original entry with our id appended to its
    // Signatures array and every other key left as it was.
    Plist jo = map.find("ACCOUNT-1")->copy();
    Plist signatures = jo.find("Signatures")->copy();
    signatures.append(Plist::fromString(uid));
    jo.set("Signatures", std::move(signatures));
    EXPECT_EQ(mapAfter.find("ACCOUNT-1"), std::optional<PlistNode>(jo));
    expectLoneSurrogatesWritten(read("AccountsMap.plist"));
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(outcome.installed));

    // After removal both files must parse back to exactly the values read before the install.
    h.installer.remove();
    EXPECT_EQ(parsed("AllSignatures.plist"), index);
    EXPECT_EQ(parsed("AccountsMap.plist"), map);
    expectLoneSurrogatesWritten(read("AllSignatures.plist"));
    expectLoneSurrogatesWritten(read("AccountsMap.plist"));
}

TEST_F(ForeignStoreTest, AValueWeCannotHoldStopsTheInstallBeforeAnyWrite) {
    // This index fixture holds a value the parser refuses, so the install must fail while reading,
    // before any file or record is written.
    local.write("AllSignatures.plist", readPlistFixture("AllSignatures-lone-key.plist"))
        .write("AccountsMap.plist", readPlistFixture("AccountsMap-foreign.plist"));
    const auto before = folderBytes(local.dir());
    try {
        h.installer.install(InstallerHarness::request("<p>Jo</p>", "jo@example.com"));
        ADD_FAILURE() << "the install went ahead";
    } catch (const InstallerError& error) {
        // The refusal is reported as writeFailed, and the text names the file that did not parse.
        EXPECT_EQ(error.kind(), InstallerError::Kind::writeFailed);
        EXPECT_NE(error.text().find("AllSignatures.plist does not parse"), std::string::npos) << error.text();
    }
    // The whole folder's bytes plus the absent record file show that nothing was written.
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_FALSE(std::filesystem::exists(h.stateFile()));
}

} // namespace
} // namespace corvanelle

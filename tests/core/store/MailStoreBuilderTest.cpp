/*
 * Checks that the test-side MailStoreBuilder produces store folders and files that the production
 * readers accept. The checks cover the folder path for each store kind, AllSignatures.plist in XML
 * and binary form, signature files with and without a marker comment, and an AccountsMap.plist
 * that mixes IMAP and other accounts.
 */
#include "tests/support/store/MailStoreBuilder.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/Plist.h"
#include "tests/support/common/TempDir.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::MailStore;
using testing::MailStoreBuilder;
using testing::TempDir;

// The builder's files are what Mail writes, so the real readers and editors accept them.
TEST(MailStoreBuilder, WritesMailsOwnLayouts) {
    TempDir home;
    const MailStoreBuilder mail(home.path());
    MailStore local = mail.store(StoreKind::local, 10);
    EXPECT_EQ(local.dir(), home.path() / "Library/Mail/V10/MailData/Signatures");

    // An empty index must match SignatureIndex::emptyXML byte for byte.
    local.index({});
    EXPECT_EQ(FileOps::readFile(local.path("AllSignatures.plist")), SignatureIndex::emptyXML());

    // The "&" in a name checks that escaping survives the write and read round trip.
    const std::vector<SignatureEntry> entries{{"A", "Work & Home", true}, {"B", "Plain", false}};
    local.index(entries);
    const SignatureIndex xml(FileOps::readFile(local.path("AllSignatures.plist")));
    EXPECT_EQ(xml.format(), PlistFormat::xml);
    EXPECT_EQ(xml.entries(), entries);
    // The written XML contains the exact snippet for the first entry, and splicingXML accepts the
    // file for inserting another entry.
    EXPECT_NE(xml.data().find(SignatureIndex::xmlSnippet(entries[0])), std::string::npos);
    EXPECT_TRUE(SignatureIndex::splicingXML({"C", "New", true}, xml.data()));

    MailStore icloud = mail.store(StoreKind::icloud, 7);
    EXPECT_EQ(icloud.dir(), home.path() / "Library/Mobile Documents/com~apple~mail/Data/V7/Signatures");
    icloud.index(entries, PlistFormat::binary);
    const SignatureIndex binary(FileOps::readFile(icloud.path("AllSignatures.plist")));
    EXPECT_EQ(binary.format(), PlistFormat::binary);
    EXPECT_EQ(binary.entries(), entries);

    // With the default third argument the body carries the "<!-- corvanelle -->" marker, while
    // passing "" leaves the body with no comment at all.
    local.signature("A", "<p>ours</p>").signature("B", "<p>theirs</p>", "");
    EXPECT_NE(MailSignatureFile::parse(FileOps::readFile(local.path("A.mailsignature")))
                  .html.find("<!-- corvanelle -->"),
              std::string::npos);
    EXPECT_EQ(MailSignatureFile::parse(FileOps::readFile(local.path("B.mailsignature"))).html.find("<!--"),
              std::string::npos);
}

TEST(MailStoreBuilder, AccountsMapWithImapAccounts) {
    TempDir home;
    MailStore local = MailStoreBuilder(home.path()).store(StoreKind::local);
    // An account with nullopt as its third field gets no Signatures key, as checked below.
    MailStore::Account pop{"K0", "pop://jo@pop.example.org/", std::nullopt, {{"AccountName", "Old"}}};
    // The accounts are passed with keys in the order K2, K0, K1.
    local.accountsMap({MailStore::imapAccount("K2", "Ann.Lee+work@example.com", {"A", "B"}), pop,
                       MailStore::imapAccount("K1", "bob@example.com")},
                      PlistFormat::binary);

    const ParsedPlist map = Plist::parse(FileOps::readFile(local.path("AccountsMap.plist")));
    EXPECT_EQ(map.format, PlistFormat::binary);
    const auto entries = map.root.entries();
    ASSERT_EQ(entries.size(), 3u);
    // K0 comes first although it was passed second.
    EXPECT_EQ(entries[0].first, "K0");
    EXPECT_EQ(entries[0].second.find("AccountName")->string(), "Old");
    EXPECT_FALSE(entries[0].second.find("Signatures"));
    const PlistNode ann = *map.root.find("K2");
    // The "@" inside the address is percent-encoded in the URL's user part, while "+" and "." stay
    // as they are.
    EXPECT_EQ(ann.find("AccountURL")->string(), "imap://Ann.Lee+work%40example.com@imap.example.com/");
    ASSERT_EQ(ann.find("Signatures")->size(), 2u);
    EXPECT_EQ(ann.find("Signatures")->at(1).string(), "B");
    // An IMAP account given no signature ids still gets an empty Signatures array.
    EXPECT_EQ(map.root.find("K1")->find("Signatures")->size(), 0u);
}

} // namespace
} // namespace corvanelle

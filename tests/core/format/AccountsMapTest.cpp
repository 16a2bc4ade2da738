/*
 * Tests AccountsMap, a view over AccountsMap.plist bytes whose root dict maps account keys to
 * account dicts with an AccountURL and an optional Signatures list of ids. Helpers build XML
 * plists from key and value pairs. The queries find an account's email in its percent-decoded URL,
 * group keys by normalized address and search keys and URLs. The edits return new bytes in the
 * input's plist format, and where nothing changes they return the input bytes. verifyChange
 * accepts an edited map only if it differs from the old root by the allowed id.
 */
#include "CorvanelleCore/format/AccountsMap.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/EmailAddressScanner.h"
#include "tests/support/common/ThrownError.h"
#include "tests/support/store/PlistFixtures.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace corvanelle;
using corvanelle::testing::errorThrownBy;
using corvanelle::testing::readPlistFixture;
using corvanelle::testing::xmlPlistDocument;

namespace {

using Keys = std::vector<std::string>;

// more is spliced in after the URL entry, for example extra keys or a Signatures list.
std::string account(const std::string& url, const std::string& more = "") {
    return "<dict><key>AccountURL</key><string>" + url + "</string>" + more + "</dict>";
}

// An empty ids list still gives an empty array, which differs from having no Signatures key.
std::string signatures(const Keys& ids) {
    std::string list = "<key>Signatures</key><array>";
    for (const auto& id : ids)
        list += "<string>" + id + "</string>";
    return list + "</array>";
}

// Keys keep the given order in the XML; the body is wrapped into a full plist document.
Bytes accountsMap(const std::vector<std::pair<std::string, std::string>>& accounts) {
    std::string body = "<dict>\n";
    for (const auto& [key, value] : accounts)
        body += "<key>" + key + "</key>" + value + "\n";
    return xmlPlistDocument(body + "</dict>\n");
}

// Two accounts of one address (in other capitals), one of another, and odd values.
const Bytes mixedMap = accountsMap({
    {"B-IMAP", account("imap://jane.doe%40example.com@imap.example.com", signatures({"OLD"}))},
    {"A-SMTP", account("smtp://Jane.Doe%40Example.com@smtp.example.com")},
    {"C-EWS", account("ews://max%40corp.example.org@outlook.example.com",
                      "<key>Color</key><integer>3</integer>" + signatures({}))},
    {"D-PLAIN", "<string>not an account</string>"},
    {"E-NOHOST", account("imap://someone@localhost")},
});

} // namespace

TEST(AccountsMap, EmailOfAccount) {
    struct Case {
        std::string name;
        std::string value;
        std::optional<std::string> email;
    };
    // The email is taken from the URL after percent-decoding and lowercasing. When decoding fails
    // on a bad escape or on bytes that are not UTF-8, the raw URL is scanned, so its encoded user
    // and host are returned as found. A host without a dot yields no address.
    const Case cases[] = {
        {"encoded IMAP user", account("imap://jane.doe%40example.com@imap.example.com"),
         "jane.doe@example.com"},
        {"capitals", account("imap://JANE.Doe%40Example.COM@imap.example.com"), "jane.doe@example.com"},
        {"apostrophe and plus", account("imap://o'neil+x%40mail.example.ie@h.example.ie"),
         "o'neil+x@mail.example.ie"},
        // A bad escape elsewhere leaves the URL undecoded; the encoded address is not found.
        {"bad escape", account("imap://jane.doe%40example.com@imap.example.com/%zz"),
         "jane.doe%40example.com@imap.example.com"},
        {"not UTF-8 once decoded", account("imap://jane%40example.com@imap.example.com/%FF"),
         "jane%40example.com@imap.example.com"},
        {"host without a dot", account("imap://someone@localhost"), std::nullopt},
        {"no URL", "<dict/>", std::nullopt},
        {"URL not a text", "<dict><key>AccountURL</key><integer>1</integer></dict>", std::nullopt},
        {"account not a dict", "<string>jane@example.com</string>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountsMap(accountsMap({{"K", c.value}})).emailOfAccount("K"), c.email) << c.name;
    // A key that is absent gives nullopt.
    EXPECT_EQ(AccountsMap(accountsMap({})).emailOfAccount("missing"), std::nullopt);
}

TEST(AccountsMap, EmailScanOfLongTextIsLinear) {
    // Half a million local-part characters with no match, then one: a recursive regular
    // expression engine overflows its stack here.
    const std::string text = std::string(500000, 'a') + "@" + std::string(500000, 'b') + " x@y.zz";
    EXPECT_EQ(firstEmailAddress(text), "x@y.zz");
    // A million at-signs hold no address and must also finish.
    EXPECT_EQ(firstEmailAddress(std::string(1000000, '@')), std::nullopt);
}

TEST(AccountsMap, MailAccountsGroupAddresses) {
    const AccountsMap map(mixedMap);
    // Accounts with the same normalized address form one group with keys sorted, so A-SMTP
    // precedes B-IMAP although B-IMAP comes first in the file. D-PLAIN and E-NOHOST have no
    // address and are left out.
    EXPECT_EQ(map.mailAccounts(), (std::vector<MailAccount>{{"jane.doe@example.com", {"A-SMTP", "B-IMAP"}},
                                                            {"max@corp.example.org", {"C-EWS"}}}));
    const std::vector<MailAccount> accounts = map.mailAccounts();
    // MailAccount can be hashed, and equality includes the key list: the same address with no keys
    // is a different element.
    const std::unordered_set<MailAccount> set(accounts.begin(), accounts.end());
    EXPECT_EQ(set.count(MailAccount{"max@corp.example.org", {"C-EWS"}}), 1u);
    EXPECT_EQ(set.count(MailAccount{"max@corp.example.org", {}}), 0u);
}

TEST(AccountsMap, AccountKeysForEmail) {
    const AccountsMap map(mixedMap);
    struct Case {
        std::string email;
        Keys keys;
    };
    // The address is normalized before lookup, so case and a +tag are ignored. A dot is kept, so
    // janedoe matches nothing.
    const Case cases[] = {
        {"Jane.Doe@EXAMPLE.com", {"A-SMTP", "B-IMAP"}},
        {"jane.doe+news@example.com", {"A-SMTP", "B-IMAP"}},
        {"janedoe@example.com", {}},
        {"max@corp.example.org", {"C-EWS"}},
        {"nobody@example.com", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.accountKeysForEmail(c.email), c.keys) << c.email;
}

TEST(AccountsMap, Normalize) {
    const std::pair<std::string, std::string> cases[] = {
        {"Jane.Doe+News@Example.COM", "jane.doe@example.com"},
        {"NoAtSign+Tag", "noatsign+tag"},
        {"a+b+c@x.org", "a@x.org"},
        {"a+x@b@c.org", "a@c.org"},
        {"a@b@c.org", "a@b@c.org"},
        {"a@x+y.org", "a@x+y.org"},
        {"j.doe@x.org", "j.doe@x.org"},
        {"M\xC3\x9C"
         "LLER@x.de",
         "m\xC3\xBC"
         "ller@x.de"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(AccountsMap::normalize(input), expected) << input;
}

TEST(AccountsMap, AccountKeysMatching) {
    const AccountsMap map(accountsMap({
        {"B-IMAP", account("imap://jane%40example.com@imap.example.com")},
        {"A-Work", account("ews://m%C3%BCller%40firma.de@ex.firma.de")},
        {"C-Other", account("imap://other%40else.org@mail.else.org")},
    }));
    struct Case {
        std::string search;
        Keys keys;
    };
    // Search is a case-insensitive substring match over each key and decoded URL, also for
    // multi-byte letters. An empty search matches nothing, and "imap" hits B-IMAP by its key and
    // C-Other by its URL.
    const Case cases[] = {
        {"", {}},
        {"work", {"A-Work"}}, // in the key, case ignored
        {"M\xC3\x9C"
         "LLER@",
         {"A-Work"}}, // in the decoded URL, Unicode case ignored
        {"example.com", {"B-IMAP"}},
        {"imap", {"B-IMAP", "C-Other"}},
        {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.accountKeysMatching(c.search), c.keys) << c.search;
}

TEST(AccountsMap, SignatureQueries) {
    // C's list holds a non-text, D is not a dict and E has no list; each reads as having no
    // signatures.
    const AccountsMap map(accountsMap({
        {"A", account("u", signatures({"S1", "S2"}))},
        {"B", account("u", signatures({"S2"}))},
        {"C", account("u", "<key>Signatures</key><array><string>S2</string><integer>1</integer></array>")},
        {"D", "<array><string>S2</string></array>"},
        {"E", account("u")},
    }));
    EXPECT_EQ(map.signaturesForAccount("A"), (Keys{"S1", "S2"}));
    for (const std::string key : {"C", "D", "E", "missing"})
        EXPECT_EQ(map.signaturesForAccount(key), Keys{}) << key;
    // C holds S2 next to an integer, yet it is left out: only accounts whose list is all texts
    // count.
    EXPECT_EQ(map.accountsContaining("S2"), (Keys{"A", "B"}));
    EXPECT_EQ(map.accountsContaining("S9"), Keys{});
}

TEST(AccountsMap, AssigningToKeys) {
    const AccountsMap map(mixedMap);
    struct Case {
        std::string name;
        Keys keys;
        std::vector<std::pair<std::string, Keys>> signaturesAfter; // empty: input bytes back
    };
    // Assigning appends the id after existing ones and creates a missing list. It adds the id once
    // for a key given twice and skips unknown keys and accounts that are not dicts. When no
    // account changes, the exact input bytes come back.
    const Case cases[] = {
        {"appends after existing ids and creates the list",
         {"B-IMAP", "A-SMTP"},
         {{"A-SMTP", {"NEW"}}, {"B-IMAP", {"OLD", "NEW"}}, {"C-EWS", {}}}},
        {"a key given twice appends once", {"C-EWS", "C-EWS"}, {{"C-EWS", {"NEW"}}}},
        {"unknown keys are skipped", {"nope", "C-EWS"}, {{"C-EWS", {"NEW"}}}},
        {"no given key exists", {"nope"}, {}},
        {"an account that is not a dict is kept as it is", {"D-PLAIN"}, {}},
        {"nothing given", {}, {}},
    };
    for (const auto& c : cases) {
        const Bytes result = map.assigningToKeys("NEW", c.keys);
        if (c.signaturesAfter.empty()) {
            EXPECT_EQ(result, mixedMap) << c.name;
            continue;
        }
        // The edited bytes stay XML, and entries meant to stay put are compared value for value
        // with the original.
        const AccountsMap edited(result);
        EXPECT_EQ(edited.format(), PlistFormat::xml) << c.name;
        for (const auto& [key, ids] : c.signaturesAfter)
            EXPECT_EQ(edited.signaturesForAccount(key), ids) << c.name << " " << key;
        EXPECT_EQ(*edited.root().find("D-PLAIN"), *map.root().find("D-PLAIN")) << c.name;
        EXPECT_EQ(edited.root().find("C-EWS")->find("Color")->integer(), PlistInteger(3)) << c.name;
    }
    // Assigning an id an account already lists returns the same bytes.
    const Bytes already = AccountsMap(map.assigningToKeys("NEW", {"B-IMAP"})).data();
    EXPECT_EQ(AccountsMap(already).assigningToKeys("NEW", {"B-IMAP"}), already);

    // A "Signatures" that holds more than texts would lose them: such an account is skipped.
    const Bytes odd =
        accountsMap({{"K", account("u", "<key>Signatures</key><array><integer>1</integer></array>")}});
    EXPECT_EQ(AccountsMap(odd).assigningToKeys("NEW", {"K"}), odd);
}

TEST(AccountsMap, AssigningToAccountMatching) {
    const AccountsMap map(mixedMap);
    // The search must match exactly one account; corp.example occurs only in C-EWS's URL.
    const auto assignment = map.assigningToAccountMatching("NEW", "corp.example");
    EXPECT_EQ(assignment.accountKey, "C-EWS");
    EXPECT_EQ(AccountsMap(assignment.data).signaturesForAccount("C-EWS"), Keys{"NEW"});

    // B-IMAP already lists OLD, so the match comes back with the input bytes unchanged.
    const auto again = map.assigningToAccountMatching("OLD", "B-IMAP");
    EXPECT_EQ(again.accountKey, "B-IMAP");
    EXPECT_EQ(again.data, mixedMap);

    struct Case {
        std::string search;
        std::string text;
    };
    // Every failure is accountNotFound, with text that starts with the search. The cases are no
    // match, more than one (Jane.Doe hits A-SMTP and B-IMAP by URL), or one account that cannot
    // hold signatures.
    const Case cases[] = {
        {"", ": no match"},
        {"Nowhere", "Nowhere: no match"},
        {"Jane.Doe", "Jane.Doe: 2 matches, be more specific"},
        {"D-PLAIN",
         "D-PLAIN: account D-PLAIN cannot hold signatures (not a dict, or Signatures is not a list of "
         "texts)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorThrownBy<SpikeError>([&] { map.assigningToAccountMatching("NEW", c.search); }),
                  SpikeError::accountNotFound(c.text))
            << c.search;
}

TEST(AccountsMap, Unassigning) {
    const Bytes bytes = accountsMap({
        {"A", account("u", signatures({"X", "S", "X"}) + "<key>Other</key><string>kept</string>")},
        {"B", account("u", signatures({"X"}))},
        {"C", account("u", signatures({"S"}))},
    });
    // Every copy of the id goes, including duplicates in one list. B's emptied list remains as an
    // empty array, and A's other keys stay.
    const AccountsMap edited(AccountsMap(bytes).unassigning("X"));
    EXPECT_EQ(edited.signaturesForAccount("A"), Keys{"S"});
    EXPECT_EQ(edited.root().find("B")->find("Signatures")->size(), 0u); // the emptied list stays
    EXPECT_EQ(edited.root().find("A")->find("Other")->string(), "kept");
    EXPECT_EQ(edited.accountsContaining("X"), Keys{});
    EXPECT_EQ(AccountsMap(bytes).unassigning("missing"), bytes);
}

TEST(AccountsMap, BinaryMapWrittenByPython) {
    // The fixture is a binary plist with three accounts, two of them sharing one address.
    const Bytes python = readPlistFixture("AccountsMap-binary.plist");
    const AccountsMap map(python);
    ASSERT_EQ(map.format(), PlistFormat::binary);
    const std::string first = "1A2B3C4D-0000-4000-8000-000000000001";
    const std::string second = "1A2B3C4D-0000-4000-8000-000000000002";
    const std::string third = "1A2B3C4D-0000-4000-8000-000000000003";
    EXPECT_EQ(map.mailAccounts(), (std::vector<MailAccount>{{"jane.doe@example.com", {first, third}},
                                                            {"max.mustermann@firma.example.de", {second}}}));

    // Edits of a binary map are written back as binary. The id is appended after first's existing
    // one, and a list is created for third.
    const AccountsMap assigned(map.assigningToKeys("NEW", map.accountKeysForEmail("jane.doe@example.com")));
    EXPECT_EQ(assigned.format(), PlistFormat::binary);
    EXPECT_EQ(assigned.signaturesForAccount(first), (Keys{"2F3C1B9E-7A4D-4C55-9E21-0B6A1D2E3F40", "NEW"}));
    EXPECT_EQ(assigned.signaturesForAccount(third), Keys{"NEW"});
    EXPECT_EQ(*assigned.root().find(second), *map.root().find(second)); // date, 2^64-1, data... unchanged

    // Removing the old id leaves NEW alone in first and in third.
    const AccountsMap removed(assigned.unassigning("2F3C1B9E-7A4D-4C55-9E21-0B6A1D2E3F40"));
    EXPECT_EQ(removed.format(), PlistFormat::binary);
    EXPECT_EQ(removed.signaturesForAccount(first), Keys{"NEW"});
    EXPECT_EQ(removed.accountsContaining("NEW"), (Keys{first, third}));
}

TEST(AccountsMap, VerifyChange) {
    const Bytes old = accountsMap({
        {"T", account("u", signatures({"S"}) + "<key>Color</key><integer>1</integer>")},
        {"O", account("o")},
    });
    // verifyChange checks edited bytes against a parsed old root under a rule naming the id and
    // the accounts allowed to change.
    const Plist oldRoot = AccountsMap(old).root();
    using Rule = AccountsMap::ChangeRule;
    struct Case {
        std::string name;
        Bytes edited;
        Rule rule;
        std::string error; // empty: accepted
    };
    const std::string changed = "AccountsMap.plist account T would change beyond our UUID";
    // Under assign, the only change allowed in a listed account is the id appended at the end;
    // under remove, only the id's removal. Any other change in that account, any change in another
    // account, or a different set of accounts throws verificationFailed naming the account or the
    // set.
    const Case cases[] = {
        {"assign as allowed",
         accountsMap({{"T", account("u", signatures({"S", "N"}) + "<key>Color</key><integer>1</integer>")},
                      {"O", account("o")}}),
         Rule::assign("N", {"T"}), ""},
        {"assign that also changes another key",
         accountsMap({{"T", account("u", signatures({"S", "N"}) + "<key>Color</key><integer>2</integer>")},
                      {"O", account("o")}}),
         Rule::assign("N", {"T"}), changed},
        {"assign that adds a key",
         accountsMap({{"T", account("u", signatures({"S", "N"}) +
                                             "<key>Color</key><integer>1</integer><key>X</key><true/>")},
                      {"O", account("o")}}),
         Rule::assign("N", {"T"}), changed},
        {"assign that puts the id first",
         accountsMap({{"T", account("u", signatures({"N", "S"}) + "<key>Color</key><integer>1</integer>")},
                      {"O", account("o")}}),
         Rule::assign("N", {"T"}), changed},
        {"remove as allowed",
         accountsMap({{"T", account("u", signatures({}) + "<key>Color</key><integer>1</integer>")},
                      {"O", account("o")}}),
         Rule::remove("S", {"T"}), ""},
        {"remove that drops another key",
         accountsMap({{"T", account("u", signatures({}))}, {"O", account("o")}}), Rule::remove("S", {"T"}),
         changed},
        {"remove that keeps the id",
         accountsMap({{"T", account("u", signatures({"S"}) + "<key>Color</key><integer>1</integer>")},
                      {"O", account("o")}}),
         Rule::remove("S", {"T"}), changed},
        {"another account changes",
         accountsMap({{"T", account("u", signatures({"S", "N"}) + "<key>Color</key><integer>1</integer>")},
                      {"O", account("o2")}}),
         Rule::assign("N", {"T"}), "AccountsMap.plist account O would change beyond our UUID"},
        {"an account goes",
         accountsMap({{"T", account("u", signatures({"S", "N"}) + "<key>Color</key><integer>1</integer>")}}),
         Rule::assign("N", {"T"}), "AccountsMap.plist account set would change"},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_NO_THROW(AccountsMap::verifyChange(oldRoot, c.edited, c.rule)) << c.name;
        } else {
            EXPECT_EQ(
                errorThrownBy<SpikeError>([&] { AccountsMap::verifyChange(oldRoot, c.edited, c.rule); }),
                SpikeError::verificationFailed(c.error))
                << c.name;
        }
    }
}

TEST(AccountsMap, RejectsWhatIsNoMap) {
    // Unparsable bytes, a root that is not a dict, a key with no value, a malformed integer and
    // empty input all throw the same plistUnexpectedFormat message.
    for (const Bytes& bytes :
         {Bytes("not a plist"), xmlPlistDocument("<array/>"), xmlPlistDocument("<dict><key>A</key></dict>"),
          xmlPlistDocument("<dict><key>A</key><integer>1x</integer></dict>"), Bytes()}) {
        EXPECT_EQ(errorThrownBy<SpikeError>([&] { AccountsMap map(bytes); }),
                  SpikeError::plistUnexpectedFormat("AccountsMap.plist root is not a dict"))
            << bytes;
    }
}

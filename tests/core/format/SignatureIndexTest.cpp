/*
 * Tests SignatureIndex, which parses the AllSignatures.plist list in XML, binary or old text form
 * and returns edited bytes for appending an entry, removing every entry with an id, or keeping
 * only its first entry. For XML in Mail's layout an edit splices a snippet into or out of the
 * text, so every other byte stays. Where the splice cannot be shown to be right it serializes the
 * items again, and binary input stays binary. The EntriesDigest tests cover entryFingerprint and
 * entriesDigest, which hash a text form of every entry but one id, so any other change to the list
 * shows.
 */
#include "CorvanelleCore/format/SignatureIndex.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/EntriesDigest.h"
#include "CorvanelleCore/plist/PlistDate.h"
#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/util/Sha256.h"
#include "tests/support/common/ThrownError.h"
#include "tests/support/store/PlistFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace corvanelle;
using corvanelle::testing::errorThrownBy;
using corvanelle::testing::readPlistFixture;
using corvanelle::testing::xmlPlistDocument;
using corvanelle::testing::xmlPlistHeader;

namespace {

// work matches the single entry in mailIndex; added is the entry the tests append.
const SignatureEntry work{"AAAA-1111", "Work", true};
const SignatureEntry added{"BBBB-2222", "Corvanelle", true};

// The index as Mail writes it: one entry, TAB indentation, </array> on its own line.
const Bytes mailIndex = xmlPlistDocument("<array>\n"
                                         "\t<dict>\n"
                                         "\t\t<key>SignatureIsRich</key>\n"
                                         "\t\t<true/>\n"
                                         "\t\t<key>SignatureName</key>\n"
                                         "\t\t<string>Work</string>\n"
                                         "\t\t<key>SignatureUniqueId</key>\n"
                                         "\t\t<string>AAAA-1111</string>\n"
                                         "\t</dict>\n"
                                         "</array>\n");

// Searching resumes after the inserted text, so a replacement that contains the searched text, as
// "\n" to "\r\n", cannot loop.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Builds the deeply nested input used for the nesting-limit case.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

TEST(SignatureIndex, EmptyXmlAndTheFirstAppend) {
    const Bytes empty = SignatureIndex::emptyXML();
    // emptyXML is the plist header around a root of "<array/>".
    EXPECT_EQ(empty.size(), 182u);
    EXPECT_EQ(empty, xmlPlistDocument("<array/>\n"));
    const SignatureIndex index(empty);
    EXPECT_EQ(index.format(), PlistFormat::xml);
    EXPECT_TRUE(index.entries().empty());

    // The first append expands the self-closing array into open and close tags around the
    // tab-indented snippet.
    const Bytes appended = index.appending(added);
    EXPECT_EQ(appended, std::string(xmlPlistHeader) + "<array>\n"
                                                      "\t<dict>\n"
                                                      "\t\t<key>SignatureIsRich</key>\n"
                                                      "\t\t<true/>\n"
                                                      "\t\t<key>SignatureName</key>\n"
                                                      "\t\t<string>Corvanelle</string>\n"
                                                      "\t\t<key>SignatureUniqueId</key>\n"
                                                      "\t\t<string>BBBB-2222</string>\n"
                                                      "\t</dict>\n"
                                                      "</array>\n"
                                                      "</plist>\n");
    EXPECT_EQ(SignatureIndex(appended).entries(), std::vector<SignatureEntry>{added});

    // Removing that only entry cuts its snippet out again.
    const Bytes removed = SignatureIndex(appended).removing(added.uniqueId);
    // Only the snippet is cut out, so the array stays open and closed rather than going back to
    // "<array/>".
    EXPECT_EQ(removed, xmlPlistDocument("<array>\n</array>\n"));
    EXPECT_TRUE(SignatureIndex(removed).entries().empty());
}

TEST(SignatureIndex, XmlAppendChangesOnlyTheInsertedLines) {
    // Checked byte by byte: the result is the original up to "</array>", then the snippet, then
    // the rest, so it grows by exactly the snippet's size.
    const Bytes appended = SignatureIndex(mailIndex).appending(added);
    const std::string snippet = SignatureIndex::xmlSnippet(added);
    const std::size_t at = mailIndex.find("</array>");
    ASSERT_EQ(appended.size(), mailIndex.size() + snippet.size());
    EXPECT_EQ(appended.substr(0, at), mailIndex.substr(0, at));
    EXPECT_EQ(appended.substr(at, snippet.size()), snippet);
    EXPECT_EQ(appended.substr(at + snippet.size()), mailIndex.substr(at));
    EXPECT_EQ(SignatureIndex(appended).entries(), (std::vector<SignatureEntry>{work, added}));

    // And removing it again gives the original bytes back.
    EXPECT_EQ(SignatureIndex(appended).removing(added.uniqueId), mailIndex);
}

TEST(SignatureIndex, AppendFallsBackToWritingTheListAgain) {
    struct Case {
        std::string name;
        Bytes index;
    };
    // Each case breaks one condition the splice needs: LF line ends, "</array>" on its own line,
    // UTF-8, no empty array inside an entry, and no later "</array>" text. All must fall back to a
    // full XML rewrite of the old items plus the new one.
    const Case cases[] = {
        {"CR LF line ends", replaceAll(mailIndex, "\n", "\r\n")},
        {"</array> shares its line", replaceAll(mailIndex, "\t</dict>\n</array>", "\t</dict></array>")},
        {"not UTF-8", replaceAll(replaceAll(mailIndex, "UTF-8", "ISO-8859-1"), "<string>Work</string>",
                                 "<string>Gr\xFC\xDF"
                                 "e</string>")},
        // The splice would land inside that entry's empty array; the proof refuses it.
        {"entry holds an empty array",
         replaceAll(mailIndex, "\t</dict>\n", "\t\t<key>Extra</key>\n\t\t<array/>\n\t</dict>\n")},
        {"comment holding </array> after the list",
         replaceAll(mailIndex, "</plist>", "</plist>\n<!-- </array> -->")},
    };
    for (const auto& c : cases) {
        const SignatureIndex index(c.index);
        Bytes appended;
        ASSERT_NO_THROW(appended = index.appending(added)) << c.name;
        const SignatureIndex result(appended);
        EXPECT_EQ(result.format(), PlistFormat::xml) << c.name;
        const Plist addedItem = added.dictionary();
        std::vector<PlistNode> expected = index.items();
        expected.push_back(addedItem);
        EXPECT_EQ(result.items(), expected) << c.name;
        // The fallback's bytes must equal a plain serialization, so nothing of the old layout
        // survives.
        EXPECT_EQ(appended, SignatureIndex::serialize(expected, PlistFormat::xml)) << c.name;
    }
}

TEST(SignatureIndex, BinaryStaysBinary) {
    // The fixture is a binary plist: appending and removing both write binary, and removing an
    // unlisted id returns the input bytes unchanged.
    const Bytes python = readPlistFixture("AllSignatures-binary.plist");
    const SignatureIndex index(python);
    ASSERT_EQ(index.format(), PlistFormat::binary);
    const std::vector<SignatureEntry> original{
        {"2F3C1B9E-7A4D-4C55-9E21-0B6A1D2E3F40", "Work", true},
        {"8D1E5A77-3B2C-4F90-A6D4-91C2E0F7B3A8",
         "Privat \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
         "e & <Co>",
         false},
    };
    EXPECT_EQ(index.entries(), original);

    const SignatureIndex appended(index.appending(added));
    EXPECT_EQ(appended.format(), PlistFormat::binary);
    EXPECT_EQ(appended.entries(), (std::vector<SignatureEntry>{original[0], original[1], added}));

    const SignatureIndex removed(appended.removing(original[0].uniqueId));
    EXPECT_EQ(removed.format(), PlistFormat::binary);
    EXPECT_EQ(removed.entries(), (std::vector<SignatureEntry>{original[1], added}));

    EXPECT_EQ(index.removing("not-listed"), python);
}

TEST(SignatureIndex, NamesWithMarkupCharacters) {
    // '&', '<' and '>' are escaped, quotes and non-ASCII UTF-8 are written as they are, and a
    // false rich flag becomes "<false/>". Appending and then removing must restore the base items
    // for both starting layouts.
    const SignatureEntry entry{"CCCC-3333", "R&D <Team> \"Q\" 'x' \xC3\xA9", false};
    const std::string snippet = SignatureIndex::xmlSnippet(entry);
    EXPECT_NE(snippet.find("<string>R&amp;D &lt;Team&gt; \"Q\" 'x' \xC3\xA9</string>"), std::string::npos);
    EXPECT_NE(snippet.find("\t\t<false/>\n"), std::string::npos);
    for (const Bytes& base : {SignatureIndex::emptyXML(), mailIndex}) {
        const SignatureIndex result(SignatureIndex(base).appending(entry));
        EXPECT_EQ(result.entries().back(), entry);
        EXPECT_EQ(SignatureIndex(result.removing(entry.uniqueId)).items(), SignatureIndex(base).items());
    }
}

TEST(SignatureIndex, Removal) {
    // Missing id: the input bytes, untouched (even where they would not be written the same).
    const Bytes crlf = replaceAll(mailIndex, "\n", "\r\n");
    EXPECT_EQ(SignatureIndex(crlf).removing("missing"), crlf);

    // An entry with a fourth key has no matching snippet: the list is written again without it.
    const Bytes extraKey =
        replaceAll(SignatureIndex(mailIndex).appending(added), "\t\t<string>BBBB-2222</string>\n",
                   "\t\t<string>BBBB-2222</string>\n\t\t<key>Extra</key>\n\t\t<integer>7</integer>\n");
    const SignatureIndex withExtra(extraKey);
    EXPECT_EQ(withExtra.entries().back(), added);
    const Bytes removed = withExtra.removing(added.uniqueId);
    EXPECT_EQ(removed, SignatureIndex::serialize({withExtra.items()[0]}, PlistFormat::xml));
    EXPECT_EQ(SignatureIndex(removed).entries(), std::vector<SignatureEntry>{work});
}

TEST(SignatureIndex, ADuplicatedIdGoesWhollyOrDownToItsFirstEntry) {
    // The id listed three times, once under another name, around someone else's entry.
    const SignatureEntry twin{work.uniqueId, "Twin", false};
    auto mailLayout = [](const std::vector<SignatureEntry>& entries) {
        std::string body = "<array>\n";
        for (const SignatureEntry& entry : entries)
            body += SignatureIndex::xmlSnippet(entry);
        return xmlPlistDocument(body + "</array>\n");
    };
    const Bytes xml = mailLayout({work, added, twin, work});
    // The same items in binary form, so both formats run the same checks.
    const Bytes binary = SignatureIndex::serialize(SignatureIndex(xml).items(), PlistFormat::binary);
    EXPECT_EQ(SignatureIndex(xml).positionsOfUniqueId(work.uniqueId), (std::vector<std::size_t>{0, 2, 3}));

    for (const Bytes& bytes : {xml, binary}) {
        const SignatureIndex index(bytes);
        SCOPED_TRACE(plistFormatName(index.format()));
        const SignatureIndex removed(index.removing(work.uniqueId));
        EXPECT_EQ(removed.format(), index.format());
        EXPECT_EQ(removed.entries(), std::vector<SignatureEntry>{added});
        const SignatureIndex kept(index.keepingFirst(work.uniqueId));
        EXPECT_EQ(kept.format(), index.format());
        EXPECT_EQ(kept.entries(), (std::vector<SignatureEntry>{work, added}));
        // An id listed once or not at all gives back the input bytes.
        EXPECT_EQ(index.keepingFirst(added.uniqueId), bytes) << "listed once: nothing to do";
        EXPECT_EQ(index.keepingFirst("missing"), bytes);
    }
    // In Mail's layout the entries are cut out of the text: every other byte stays.
    EXPECT_EQ(SignatureIndex(xml).removing(work.uniqueId), mailLayout({added}));
    EXPECT_EQ(SignatureIndex(xml).keepingFirst(work.uniqueId), mailLayout({work, added}));
}

TEST(SignatureIndex, ReadsAnOldTextIndexButNeverWritesOne) {
    // The old text form has no booleans or integers: "SignatureIsRich = 1" is a string, so rich
    // reads false. Its fingerprint text matches that of a true boolean shown further down.
    // Unquoted strings and a data value are also read.
    const SignatureIndex index(R"((
    { SignatureIsRich = 1; SignatureName = "Work"; SignatureUniqueId = "AAAA-1111"; },
    { SignatureName = Corvanelle; SignatureUniqueId = BBBB-2222; Note = <00ff>; }
))");
    EXPECT_EQ(index.format(), PlistFormat::openStep);
    // The old form has no booleans: "1" is a string, so the entry reads as plain text.
    EXPECT_EQ(index.entries(), (std::vector<SignatureEntry>{{"AAAA-1111", "Work", false},
                                                            {"BBBB-2222", "Corvanelle", false}}));
    EXPECT_EQ(entryFingerprint(index.items()[0], "x"),
              "SignatureIsRich=1\x1FSignatureName=Work\x1FSignatureUniqueId=AAAA-1111");
    // A missing id needs no write, so only the two edits below that change something reach the
    // refusing writer.
    EXPECT_EQ(index.removing("missing"), index.data());
    for (const auto& edit :
         std::vector<std::function<void()>>{[&] {
                                                index.appending(SignatureEntry{"C", "c", true});
                                            },
                                            [&] { index.removing("AAAA-1111"); }}) {
        const auto error = errorThrownBy<PlistError>(edit);
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(), "old-style text (OpenStep) property lists can be read but not written");
    }
}

TEST(SignatureIndex, ReadsEntriesLeniently) {
    // Entries are read leniently: a missing id or name reads as empty, and a non-string name reads
    // as empty too. Integer 1 counts as rich but 2 does not. indexOfUniqueId returns a position or
    // nullopt.
    const SignatureIndex index(
        xmlPlistDocument("<array>\n"
                         "<dict><key>SignatureUniqueId</key><string>A</string></dict>\n"
                         "<dict><key>SignatureUniqueId</key><string>B</string>"
                         "<key>SignatureIsRich</key><integer>1</integer>"
                         "<key>SignatureName</key><integer>5</integer></dict>\n"
                         "<dict><key>SignatureIsRich</key><integer>2</integer></dict>\n"
                         "</array>\n"));
    EXPECT_EQ(index.entries(),
              (std::vector<SignatureEntry>{{"A", "", false}, {"B", "", true}, {"", "", false}}));
    EXPECT_EQ(index.indexOfUniqueId("B"), 1u);
    EXPECT_EQ(index.indexOfUniqueId("C"), std::nullopt);
}

TEST(SignatureIndex, RejectsWhatIsNoIndex) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string text; // the error's text, or its start for parse errors
    };
    // Every failure is a SpikeError of kind plistUnexpectedFormat whose text starts with the file
    // name. Item indexes count from zero, so the third item is "item 2". Parse errors carry line
    // and column, and nesting is capped at 128, which 200 arrays exceed.
    const Case cases[] = {
        {"root is a dict", xmlPlistDocument("<dict/>"), "AllSignatures.plist root is not an array"},
        {"third item is a string",
         xmlPlistDocument("<array><dict/><dict/><string>x</string><integer>1</integer></array>"),
         "AllSignatures.plist item 2 is not a dict"},
        {"garbage integer",
         xmlPlistDocument("<array><dict><key>n</key><integer>12abc</integer></dict></array>"),
         "AllSignatures.plist does not parse: line 4, column 40: <integer> \"12abc\" is not a valid integer"},
        {"key without value", xmlPlistDocument("<array><dict><key>SignatureName</key></dict></array>"),
         "AllSignatures.plist does not parse: "},
        {"junk after root", SignatureIndex::emptyXML() + "<array/>", "AllSignatures.plist does not parse: "},
        {"deep nesting", xmlPlistDocument(repeated("<array>", 200) + repeated("</array>", 200)),
         "AllSignatures.plist does not parse: line 4, column 897: arrays and dictionaries nest deeper than "
         "128"},
        {"OpenStep without its semicolon", "({SignatureName = Work})",
         "AllSignatures.plist does not parse: line 1, column 23: expected ';' after a dictionary value"},
    };
    for (const auto& c : cases) {
        // The constructor alone must throw; no edit is needed to reach the error.
        const auto error = errorThrownBy<SpikeError>([&] { SignatureIndex index(c.bytes); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), SpikeError::Kind::plistUnexpectedFormat) << c.name;
        EXPECT_EQ(error->text().substr(0, c.text.size()), c.text) << c.name << ": " << error->text();
    }
}

TEST(SignatureIndex, AppendRefusesAListedId) {
    // An id already in the list is refused before any bytes are produced.
    EXPECT_EQ(errorThrownBy<SpikeError>([] { SignatureIndex(mailIndex).appending(work); }),
              SpikeError::verificationFailed("UUID AAAA-1111 already in AllSignatures.plist"));
}

TEST(SignatureIndex, WriterErrorsArePassedOn) {
    // A CR in a name survives the splice, but not a whole XML rewrite, which must refuse.
    const Bytes withCr =
        replaceAll(replaceAll(mailIndex, "<string>Work</string>", "<string>W&#13;ork</string>"),
                   "\t</dict>\n</array>", "\t</dict></array>");
    EXPECT_THROW(SignatureIndex(withCr).appending(added), PlistError);
}

TEST(EntriesDigest, CoversEveryOtherEntry) {
    // The digest is 64 hex characters, the form of a SHA-256 hex string.
    const Bytes both = SignatureIndex(mailIndex).appending(added);
    const std::string digest = entriesDigest(SignatureIndex(both), added.uniqueId);
    EXPECT_EQ(digest.size(), 64u);

    // Only the excluded entry: the digest of the empty text, as for no entries at all.
    const Bytes onlyAdded = SignatureIndex(SignatureIndex::emptyXML()).appending(added);
    // With no entry left to hash, the digest is that of the empty text, the same as for an empty
    // list.
    EXPECT_EQ(entriesDigest(SignatureIndex(onlyAdded), added.uniqueId), sha256Hex(""));
    EXPECT_EQ(entriesDigest(SignatureIndex(SignatureIndex::emptyXML()), "x"), sha256Hex(""));

    // The excluded entry may change; any other change shows.
    const SignatureEntry renamedAdded{added.uniqueId, "Renamed", false};
    // Renaming and changing the excluded entry leaves the digest as it was, and so does leaving
    // that entry out.
    EXPECT_EQ(
        entriesDigest(SignatureIndex(SignatureIndex(mailIndex).appending(renamedAdded)), added.uniqueId),
        digest);
    EXPECT_EQ(entriesDigest(SignatureIndex(mailIndex), added.uniqueId), digest);
    const Bytes renamedWork = replaceAll(both, "<string>Work</string>", "<string>Work 2</string>");
    // Renaming any other entry changes the digest.
    EXPECT_NE(entriesDigest(SignatureIndex(renamedWork), added.uniqueId), digest);
    const Bytes reordered = SignatureIndex::serialize(
        {added.dictionary(), work.dictionary(), SignatureEntry{"C", "c", false}.dictionary()},
        PlistFormat::xml);
    const Bytes ordered = SignatureIndex::serialize(
        {work.dictionary(), SignatureEntry{"C", "c", false}.dictionary(), added.dictionary()},
        PlistFormat::xml);
    // With "x" excluded, all three entries are hashed; the same entries in another order give
    // another digest.
    EXPECT_NE(entriesDigest(SignatureIndex(reordered), "x"), entriesDigest(SignatureIndex(ordered), "x"));
}

TEST(EntriesDigest, FingerprintText) {
    // Fingerprints are key=value pairs joined by the 0x1F separator. An entry whose id equals the
    // excluded one has none.
    EXPECT_EQ(entryFingerprint(work.dictionary(), "other"),
              "SignatureIsRich=1\x1FSignatureName=Work\x1FSignatureUniqueId=AAAA-1111");
    EXPECT_EQ(entryFingerprint(work.dictionary(), work.uniqueId), std::nullopt);

    // Keys in code-point order, upper case first.
    const Plist keys =
        Plist::parse(xmlPlistDocument("<dict><key>b</key><integer>2</integer><key>B</key>"
                                      "<integer>1</integer><key>a</key><integer>0</integer></dict>"))
            .root;
    // Keys are sorted by code point, so "B" comes before "a" and "b".
    EXPECT_EQ(entryFingerprint(keys, "x"), "B=1\x1F"
                                           "a=0\x1F"
                                           "b=2");

    // Each value has its own text, so a value that changes kind or content shows in the digest.
    const struct {
        const char* value; // XML of the value under key "k"
        const char* text;
    } cases[] = {
        {"<true/>", "k=1"},
        {"<false/>", "k=0"},
        {"<integer>-3</integer>", "k=-3"},
        {"<real>1</real>", "k=1.0"},
        {"<array><string>x, y</string><true/><false/></array>", "k=(\"x, y\", 1, 0)"},
        {"<date>2024-01-02T03:04:05Z</date>", "k=2024-01-02T03:04:05Z"},
        {"<data>AP8=</data>", "k=<00ff>"},
        {"<dict><key>k</key><string>v</string></dict>", "k={\"k\" = \"v\"; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Plist item =
            Plist::parse(xmlPlistDocument(std::string("<dict><key>k</key>") + c.value + "</dict>")).root;
        EXPECT_EQ(entryFingerprint(item, "x"), c.text);
    }
}

TEST(EntriesDigest, EveryDateHasATextOfItsOwn) {
    // Seconds count from the plist reference date. Dates from plistdate::firstIsoSecond up to just
    // before endIsoSecond print in ISO form with only the fraction digits they need. Every date
    // outside that range, NaN and infinities included, prints as date(number).
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        std::string text;
    } cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {0.5, "2001-01-01T00:00:00.5Z"},
        {-0.5, "2000-12-31T23:59:59.5Z"},
        {1e-7, "2001-01-01T00:00:00.0000001Z"},
        {5e-7, "2001-01-01T00:00:00.0000005Z"},
        {plistdate::firstIsoSecond, "0001-01-01T00:00:00Z"},
        {plistdate::endIsoSecond - 1, "9999-12-31T23:59:59Z"},
        {plistdate::endIsoSecond, "date(252423993600.0)"},
        {plistdate::firstIsoSecond - 1, "date(-63113904001.0)"},
        {1e300, "date(1e+300)"},
        {-1e300, "date(-1e+300)"},
        {9.3e18, "date(9.3e+18)"}, // beyond any 64-bit count of seconds
        {nan, "date(nan)"},
        {infinity, "date(inf)"},
        {-infinity, "date(-inf)"},
    };
    // Collects one digest per date; the final size check needs each to be distinct.
    std::set<std::string> digests;
    for (const auto& c : cases) {
        Plist item = Plist::emptyDict();
        item.set("d", Plist::fromDate(c.seconds));
        EXPECT_EQ(entryFingerprint(item, "x"), "d=" + c.text) << c.seconds;
        // Going through a serialized binary index makes the digest pass through a full write and
        // parse of each date.
        const Bytes index = SignatureIndex::serialize({item}, PlistFormat::binary);
        digests.insert(entriesDigest(SignatureIndex(index), "x"));
    }
    EXPECT_EQ(digests.size(), std::size(cases)) << "a change between any two of these dates is seen";
}

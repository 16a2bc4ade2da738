/*
 * Checks a reader and writer of desktop entry files. parse builds an entry from text, value and
 * boolean look keys up by group, set adds or replaces a key, and text writes the entry back out.
 * The tests cover trimming around '=', escape decoding, locale-suffixed keys and strictly
 * lower-case booleans. They also check the exact message for each malformed input, and that a
 * value written and parsed again comes back unchanged.
 */
#include "Corvanelle/linux/DesktopEntry.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// Shorthand for the entry's main group; the round-trip test shows that it is written as [Desktop
// Entry].
constexpr std::string_view main = DesktopEntry::mainGroup;

TEST(DesktopEntry, ReadsValuesBooleansAndEscapes) {
    // One text holds a CRLF comment, a blank line, spaces around '=', a locale key with a
    // modifier, every supported escape and a second group, so a single parse covers all of them.
    const DesktopEntry entry = DesktopEntry::parse("# written by hand\r\n"
                                                   "\n"
                                                   "[Desktop Entry]\n"
                                                   "Name = Corvanelle \n"
                                                   "Name[de_DE@euro]=Corvanelle DE\n"
                                                   "Comment=\\sa\\tb\\nc\\\\d\\r\n"
                                                   "Hidden=true\n"
                                                   "Terminal=True\n"
                                                   "[Other Group]\n"
                                                   "Name=Other\n");
    // From "Name = Corvanelle " the spaces on both sides of '=' and the trailing space are all
    // dropped.
    EXPECT_EQ(entry.value(main, "Name"), "Corvanelle");
    EXPECT_EQ(entry.value(main, "Name[de_DE@euro]"), "Corvanelle DE");
    EXPECT_EQ(entry.value(main, "Comment"), " a\tb\nc\\d\r");
    EXPECT_EQ(entry.boolean(main, "Hidden"), true);
    // A capitalised value reads as nullopt, not false and not an error.
    EXPECT_EQ(entry.boolean(main, "Terminal"), std::nullopt) << "booleans are lower case";
    EXPECT_EQ(entry.value("Other Group", "Name"), "Other");
    // Neither a missing key nor a missing group throws; both give nullopt.
    EXPECT_EQ(entry.value(main, "Exec"), std::nullopt);
    EXPECT_EQ(entry.value("Missing", "Name"), std::nullopt);
}

// Each text must throw DesktopEntryError whose message names the 1-based line; invalid UTF-8 is
// reported for the whole entry instead.
TEST(DesktopEntry, RefusesMalformedFilesNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The cases cover a key before any group, duplicate keys and groups, a line of no known shape,
    // an underscore or empty brackets in a key, an unclosed header, an unknown escape, a trailing
    // backslash and a byte that is not UTF-8.
    const Case cases[] = {
        {"Name=x\n[Desktop Entry]\n", "line 1 has a key before the first group"},
        {"[Desktop Entry]\nName=a\nName=b\n", "line 3 repeats the key Name"},
        {"[Desktop Entry]\n[Desktop Entry]\n", "line 2 repeats the group [Desktop Entry]"},
        {"[Desktop Entry]\njust words\n", "line 2 is neither a comment, a group nor a key"},
        {"[Desktop Entry]\nNa_me=x\n", "line 2 has the invalid key \"Na_me\""},
        {"[Desktop Entry]\nName[]=x\n", "line 2 has the invalid key \"Name[]\""},
        {"[Desktop Entry\n", "line 1 is not a valid group header"},
        {"[Desktop Entry]\nExec=a\\qb\n", "line 2 holds the unknown escape \\q"},
        {"[Desktop Entry]\nExec=a\\\n", "line 2 ends in a lone backslash"},
        {"[Desktop Entry]\nName=\xff\n", "the desktop entry is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        try {
            DesktopEntry::parse(c.text);
            // Reached only when parse accepted the text; the failure is recorded and the loop goes
            // on to the next case.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DesktopEntryError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(DesktopEntry, WrittenValuesReadBackUnchanged) {
    DesktopEntry entry;
    // These values would be lost by a plain writer: edge spaces that reading trims, a backslash,
    // and control characters that must be escaped.
    const std::string values[] = {" leading",    "trailing ", "back\\slash", "tab\there",
                                  "line\nbreak", "cr\r",      "plain"};
    int n = 0;
    for (const std::string& value : values)
        entry.set(main, "Key" + std::to_string(n++), value);
    // Replacing an existing key keeps its place, so Key0 still comes first in the written text.
    entry.set(main, "Key0", "replaced ");
    entry.set("Second", "Key", "x");

    const DesktopEntry read = DesktopEntry::parse(entry.text());
    EXPECT_EQ(read.value(main, "Key0"), "replaced ");
    for (n = 1; n < static_cast<int>(std::size(values)); ++n)
        EXPECT_EQ(read.value(main, "Key" + std::to_string(n)), values[n]);
    EXPECT_EQ(read.value("Second", "Key"), "x");
    // rfind(…, 0) == 0 is a prefix test: the main group is written first, Key0 keeps its slot, and
    // its trailing space is written as \s so the reader's trimming cannot drop it.
    EXPECT_EQ(entry.text().rfind("[Desktop Entry]\nKey0=replaced\\s\n", 0), 0u) << entry.text();
    // set rejects bad names just as parse does: a space in a key or a ']' in a group name throws.
    EXPECT_THROW(entry.set(main, "Bad Key", "x"), DesktopEntryError);
    EXPECT_THROW(entry.set("Bad]Group", "Key", "x"), DesktopEntryError);
}

} // namespace
} // namespace corvanelle

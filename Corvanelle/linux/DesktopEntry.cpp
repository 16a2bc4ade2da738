/*
 * Reads and writes desktop entry text. parse splits it into lines, skips blank and comment lines,
 * opens a Group for each header and stores each key with its value unescaped, throwing
 * DesktopEntryError naming the line at the first fault; groups and keys stay in file order in
 * groups_. value, boolean and set find groups by name through find, and text writes them back in
 * order, escaping each value so its blanks and line breaks survive a later parse.
 */
#include "Corvanelle/linux/DesktopEntry.h"

#include "CorvanelleCore/util/TextEncoding.h"

#include <algorithm>

namespace corvanelle {

namespace {

// ASCII letters, digits and '-' only; any byte of a multi-byte UTF-8 character fails.
bool isKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "Name" or a localised "Name[de_DE@euro]".
bool isValidKey(std::string_view key) {
    // Without '[' the whole key is the base. Otherwise the locale part must end in ']' and hold no
    // other bracket: "Name[de]" passes, while "Name[]" (locale "]" is too short) and "Name[a]b]"
    // fail.
    const std::size_t bracket = key.find('[');
    const std::string_view base = key.substr(0, bracket);
    if (base.empty() || !std::all_of(base.begin(), base.end(), isKeyCharacter))
        return false;
    if (bracket == std::string_view::npos)
        return true;
    const std::string_view locale = key.substr(bracket + 1);
    return locale.size() >= 2 && locale.back() == ']' && locale.find_first_of("[]") == locale.size() - 1;
}

bool isValidGroup(std::string_view name) {
    // Brackets and ASCII control bytes are refused; spaces and non-ASCII bytes are allowed, as in
    // "Desktop Entry".
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Each backslash consumes the character after it, so a doubled backslash yields one backslash and
// cannot start a second escape; lineNumber only labels the error.
std::string unescaped(std::string_view value, std::size_t lineNumber) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i >= value.size())
            throw DesktopEntryError("line " + std::to_string(lineNumber) + " ends in a lone backslash");
        switch (value[i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            throw DesktopEntryError("line " + std::to_string(lineNumber) + " holds the unknown escape \\" +
                                    std::string(1, value[i]));
        }
    }
    return out;
}

// Undoes unescaped for the characters that need it; inner spaces stay literal and only end spaces
// become \s, so " a b" gives "\sa b".
std::string escaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // Blanks at either end would be taken for padding around the value.
            out += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

DesktopEntry DesktopEntry::parse(std::string_view text) {
    if (!isValidUtf8(text))
        throw DesktopEntryError("the desktop entry is not UTF-8 text");
    DesktopEntry entry;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        // A last line without '\n' is still read: end is npos, so the line is the rest and text
        // becomes empty.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string_view content = trimBlanks(line);
        // Comments are recognised after leading blanks are trimmed, so an indented '#' line is
        // skipped too.
        if (content.empty() || content.front() == '#')
            continue;
        const std::string where = "line " + std::to_string(lineNumber);
        if (content.front() == '[') {
            // For "[" alone, back() is '[' and the check fails before substr is reached; "[]"
            // fails on its empty name.
            if (content.back() != ']' || !isValidGroup(content.substr(1, content.size() - 2)))
                throw DesktopEntryError(where + " is not a valid group header");
            const std::string_view name = content.substr(1, content.size() - 2);
            // find scans every group, so a repeated group is refused even when the two are not
            // adjacent.
            if (entry.find(name))
                throw DesktopEntryError(where + " repeats the group [" + std::string(name) + "]");
            entry.groups_.push_back(Group{std::string(name), {}});
            continue;
        }
        // Split at the first '=', so a value may itself contain '='; blanks on each side of the
        // key and of the value are dropped.
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            throw DesktopEntryError(where + " is neither a comment, a group nor a key");
        const std::string_view key = trimBlanks(content.substr(0, equals));
        if (!isValidKey(key))
            throw DesktopEntryError(where + " has the invalid key \"" + std::string(key) + "\"");
        if (entry.groups_.empty())
            throw DesktopEntryError(where + " has a key before the first group");
        Group& group = entry.groups_.back();
        // Keys are unique only within their group; another group may hold the same key.
        if (std::any_of(group.entries.begin(), group.entries.end(),
                        [&](const auto& pair) { return pair.first == key; }))
            throw DesktopEntryError(where + " repeats the key " + std::string(key));
        group.entries.emplace_back(std::string(key),
                                   unescaped(trimBlanks(content.substr(equals + 1)), lineNumber));
    }
    return entry;
}

std::optional<std::string> DesktopEntry::value(std::string_view group, std::string_view key) const {
    const Group* found = find(group);
    if (!found)
        return std::nullopt;
    for (const auto& [name, value] : found->entries)
        if (name == key)
            return value;
    return std::nullopt;
}

// A missing value compares unequal to both strings and falls through to none, as do spellings such
// as "True" or "1".
std::optional<bool> DesktopEntry::boolean(std::string_view group, std::string_view key) const {
    const auto text = value(group, key);
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

// Both names are checked before anything changes, so a throw leaves the entry as it was. A new
// group goes after all others; an existing key keeps its place.
void DesktopEntry::set(std::string_view group, std::string_view key, std::string value) {
    if (!isValidGroup(group))
        throw DesktopEntryError("\"" + std::string(group) + "\" is not a valid group name");
    if (!isValidKey(key))
        throw DesktopEntryError("\"" + std::string(key) + "\" is not a valid key");
    Group* target = find(group);
    if (!target) {
        groups_.push_back(Group{std::string(group), {}});
        target = &groups_.back();
    }
    for (auto& [name, existing] : target->entries)
        if (name == key) {
            existing = std::move(value);
            return;
        }
    target->entries.emplace_back(std::string(key), std::move(value));
}

std::string DesktopEntry::text() const {
    std::string out;
    // Groups are separated by one blank line and every line ends in '\n'; an entry with no groups
    // gives empty text.
    for (const Group& group : groups_) {
        if (!out.empty())
            out += '\n';
        out += '[' + group.name + "]\n";
        for (const auto& [key, value] : group.entries)
            out += key + '=' + escaped(value) + '\n';
    }
    return out;
}

DesktopEntry::Group* DesktopEntry::find(std::string_view group) {
    for (Group& candidate : groups_)
        if (candidate.name == group)
            return &candidate;
    return nullptr;
}

const DesktopEntry::Group* DesktopEntry::find(std::string_view group) const {
    return const_cast<DesktopEntry*>(this)->find(group);
}

} // namespace corvanelle

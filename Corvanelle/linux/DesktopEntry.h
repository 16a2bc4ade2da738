#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanelle {

// A desktop entry file that could not be read; the message names the line.
class DesktopEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A desktop entry file: groups of "Key=Value" lines. Values are held as plain text; the file's
// escapes (\s, \n, \t, \r, \\) are undone when read and made when written. Keys keep their
// order; comments are not kept.
class DesktopEntry {
public:
    // The first group of every desktop entry.
    static constexpr std::string_view mainGroup = "Desktop Entry";

    // Throws DesktopEntryError for text that is not UTF-8, a line that is neither a comment, a
    // group header nor a key, a key outside a group, a repeated group or key, or an unknown escape.
    static DesktopEntry parse(std::string_view text);

    // The value's text; none when the group or the key is missing.
    std::optional<std::string> value(std::string_view group, std::string_view key) const;
    // A boolean value: "true" or "false"; none for anything else or a missing key.
    std::optional<bool> boolean(std::string_view group, std::string_view key) const;

    // Replaces the key's value, or appends the key (and the group) when it is new. Throws
    // DesktopEntryError for a name that is not a valid group or key.
    void set(std::string_view group, std::string_view key, std::string value);

    // The file's text, groups and keys in order.
    std::string text() const;

private:
    struct Group {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    Group* find(std::string_view group);
    const Group* find(std::string_view group) const;

    std::vector<Group> groups_;
};

} // namespace corvanelle

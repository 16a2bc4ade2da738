#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanelle {

// Header fields in the order they were set; names compare without regard to case.
class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // Replaces every field of that name with this one.
    void set(std::string name, std::string value);
    // Adds a field, keeping any others of the same name (as an answer may carry them).
    void add(std::string name, std::string value);
    // Drops every field of that name.
    void remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string> get(std::string_view name) const;

    const std::vector<Field>& fields() const { return fields_; }
    bool operator==(const HTTPHeaders&) const = default;

private:
    std::vector<Field> fields_;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// False for a value that could end its header line early or be cut short by a C string:
// one holding CR, LF or NUL.
bool isSafeHeaderValue(std::string_view value);

} // namespace corvanelle

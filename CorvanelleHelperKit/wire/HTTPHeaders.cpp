/*
 * Keeps header fields in a vector and compares names with an ASCII-only case fold, so set and
 * remove reach every spelling of a name while add keeps duplicates. Because set drops the old
 * fields before appending, a replaced name moves to the end of the order.
 */
#include "CorvanelleHelperKit/wire/HTTPHeaders.h"

#include <algorithm>

namespace corvanelle {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Only A to Z fold; bytes above 127 are compared exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool isSafeHeaderValue(std::string_view value) {
    // The length 3 is given so that the NUL is part of the set instead of ending the literal.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void HTTPHeaders::set(std::string name, std::string value) {
    remove(name);
    fields_.emplace_back(std::move(name), std::move(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return equalsIgnoringCase(field.first, name); });
}

void HTTPHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HTTPHeaders::get(std::string_view name) const {
    for (const auto& field : fields_)
        if (equalsIgnoringCase(field.first, name))
            return field.second;
    return std::nullopt;
}

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/plist/PlistFormat.h"
#include "CorvanelleCore/plist/PlistInteger.h"
#include "CorvanelleCore/util/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanelle {

enum class PlistType { boolean, integer, real, string, date, data, array, dict, uid };

class Plist;
struct ParsedPlist;

// A read-only view of one value inside a Plist. Valid while that Plist lives and is not edited,
// like a std::string_view. Accessors of the wrong type answer "none" (or 0, or empty).
class PlistNode {
public:
    PlistType type() const;
    bool is(PlistType type) const { return this->type() == type; }

    std::optional<bool> boolean() const;
    std::optional<PlistInteger> integer() const;
    std::optional<double> real() const;
    // UTF-8, or generalized UTF-8 for a binary string with a lone surrogate (see parse()).
    std::optional<std::string> string() const;
    std::optional<Bytes> data() const;
    // Seconds since 2001-01-01T00:00:00Z, the property-list epoch.
    std::optional<double> date() const;
    std::optional<std::uint64_t> uid() const;

    // Elements of an array or entries of a dictionary; 0 for any other value.
    std::size_t size() const;
    // Element of an array; index must be below size(). Walks the array from its start in a tree
    // read from a binary list: to visit every element, use elements().
    PlistNode at(std::size_t index) const;
    // Elements of an array in order; empty for any other value.
    std::vector<PlistNode> elements() const;
    // Dictionary value under key; none when the key is missing or this is no dictionary.
    std::optional<PlistNode> find(std::string_view key) const;
    // Dictionary entries in stored order; empty for any other value.
    std::vector<std::pair<std::string, PlistNode>> entries() const;

    // A deep copy that owns its nodes.
    Plist copy() const;

    // Deep equality: same type, scalars by value (NaN equals NaN, 0.0 equals -0.0), arrays
    // element by element in order, dictionaries by key set and value per key.
    friend bool operator==(const PlistNode& a, const PlistNode& b);

protected:
    using Raw = void*; // libplist's plist_t, kept out of this header
    explicit PlistNode(Raw node) noexcept : node_(node) {}
    Raw raw() const;

    Raw node_ = nullptr;

    friend class Plist;
};

// An owned property-list value (RAII around a libplist tree). Copies are deep. Never built
// again from values read through libplist's accessors, which are lossy: edits work on copies
// of nodes. A moved-from Plist may only be assigned to or destroyed.
class Plist : public PlistNode {
public:
    // Deepest nesting of arrays and dictionaries that parse() accepts.
    static constexpr int maxDepth = 128;

    static Plist emptyDict();
    static Plist emptyArray();
    static Plist fromString(std::string_view text);
    static Plist fromBool(bool value);
    static Plist fromInteger(PlistInteger value);
    static Plist fromReal(double value);
    static Plist fromData(std::string_view bytes);
    // Seconds since 2001-01-01T00:00:00Z; kept to the microsecond.
    static Plist fromDate(double seconds);

    // XML (read strictly), binary or the old text (OpenStep) form, told apart by the bytes.
    // Binary UTF-16 strings keep every code unit: one with a lone surrogate holds it in
    // generalized UTF-8 (U+D800 as ED A0 80) and is written back as the same UTF-16. Throws
    // PlistError for anything else, and for a dictionary key with a lone surrogate.
    static ParsedPlist parse(std::string_view bytes);

    // The standard layout for XML (TAB indentation, DOCTYPE, plist version 1.0), reals in their
    // shortest round-trip form. Throws PlistError when the value cannot be written in that
    // format unchanged (see PlistFormat.h; the old text form is never written).
    Bytes serialize(PlistFormat format) const;

    // Dictionary: replaces the value of an existing key in place, or adds the key at the end.
    void set(const std::string& key, Plist value);
    void remove(const std::string& key);
    // Array edits.
    void append(Plist value);
    void removeAt(std::size_t index);

    Plist(const Plist& other);
    Plist(Plist&& other) noexcept;
    Plist& operator=(const Plist& other);
    Plist& operator=(Plist&& other) noexcept;
    ~Plist();

private:
    explicit Plist(Raw owned) noexcept : PlistNode(owned) {}
    Raw release() noexcept;
    Raw container(PlistType expected, const char* operation) const;

    friend class PlistNode;
};

struct ParsedPlist {
    Plist root;
    PlistFormat format;
};

} // namespace corvanelle

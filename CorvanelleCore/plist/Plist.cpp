/*
 * Wraps libplist trees: PlistNode reads a node's type, scalars and children, while Plist owns a
 * root, builds values and edits containers. Plist::parse tells the format from the leading bytes,
 * checks a binary list's shape before libplist reads it and rejects repeated dictionary keys
 * afterwards; XML and OpenStep text go to their own readers. serialize first checks that every
 * value would come back unchanged, then writes binary through libplist or XML through its own
 * writer. Unsigned integers above the signed range, and dates, pass through one-object binary
 * lists built by nodeFromSingleObject and read back by singleObjectOf.
 */
#include "CorvanelleCore/plist/Plist.h"

#include "CorvanelleCore/plist/PlistDate.h"
#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/plist/detail/PlistBinaryShape.h"
#include "CorvanelleCore/plist/detail/PlistChildren.h"
#include "CorvanelleCore/plist/detail/PlistOpenStepReader.h"
#include "CorvanelleCore/plist/detail/PlistXmlReader.h"
#include "CorvanelleCore/plist/detail/PlistXmlWriter.h"
#include "CorvanelleCore/plist/detail/Utf16Text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <stdexcept>

namespace corvanelle {

namespace {

// The most values a binary property list may expand to; Mail's files hold a few hundred.
constexpr std::uint64_t maxBinaryValues = std::uint64_t{1} << 22;

// Both nodeFromSingleObject and singleObjectOf take the scalar's marker byte to sit at this
// offset, with its payload right after it.
constexpr std::size_t singleObjectAt = 8; // after "bplist00"

using plistchildren::forEachElement;
using plistchildren::forEachEntry;
using plistchildren::FreeDeleter;
using MallocText = std::unique_ptr<char, FreeDeleter>;

struct NodeDeleter {
    void operator()(void* node) const noexcept { plist_free(node); }
};
using OwnedNode = std::unique_ptr<void, NodeDeleter>;

// The writer's buffer is allocated by libplist; owned frees it when the function returns, also if
// building the result throws. A null buffer is the failure signal checked.
Bytes toBinary(plist_t node) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    if (bytes == nullptr)
        throw PlistError("the binary property-list writer failed");
    const MallocText owned(bytes);
    return Bytes(bytes, length);
}

// libplist 2.2 has no constructor for an unsigned integer above the signed range (it would
// write it back as a negative number) nor for a date beyond 32-bit seconds, but it reads both
// faithfully from a binary property list. So such nodes are made from a one-object list.
plist_t nodeFromSingleObject(unsigned char marker, const unsigned char* payload, std::size_t size) {
    // Lays out the header, the marker, the payload, a one-entry offset table and the 32-byte
    // trailer. For fromDate's 8-byte payload, the marker sits at 8, the payload at 9 to 16, the
    // table byte at 17 (holding 8) and the trailer at 18 to 49, whose byte 31 names 17. One-byte
    // offsets suffice, since the table lies at 25 at most for the payloads used here.
    Bytes bytes = "bplist00";
    bytes += static_cast<char>(marker);
    bytes.append(reinterpret_cast<const char*>(payload), size);
    const std::size_t tableAt = bytes.size();
    bytes += static_cast<char>(singleObjectAt);
    Bytes trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = 1; // one object, the top one (0)
    trailer[31] = static_cast<char>(tableAt);
    bytes += trailer;
    plist_t node = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    // The bytes are built here, so a refusal is a programming error and not a PlistError.
    if (node == nullptr)
        throw std::logic_error("libplist refused a one-object property list");
    return node;
}

// The payload of a scalar as the binary writer encodes it: the one place where libplist
// keeps what its accessors lose (the 128-bit integer form, dates beyond 32-bit seconds).
Bytes singleObjectOf(plist_t node) {
    // The node is serialized through a copy owned by OwnedNode, which frees it on every exit.
    const OwnedNode copy(plist_copy(node));
    Bytes bytes = toBinary(copy.get());
    // At least the marker byte must follow the header before the rest is returned.
    if (bytes.size() <= singleObjectAt)
        throw std::logic_error("libplist wrote a truncated property list");
    return bytes.substr(singleObjectAt);
}

// Reads most significant byte first. The caller keeps at + 8 within the bytes, as dateNodeSeconds
// does by requiring 9 bytes when at is 1.
std::uint64_t readBigEndian(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks arrays and dictionaries depth first. Each dictionary's keys are sorted so that a repeat
// becomes an adjacent pair: b, a, b sorts to a, b, b and names "b".
void checkUniqueKeys(plist_t node) {
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
        forEachElement(node, checkUniqueKeys);
        return;
    }
    if (type != PLIST_DICT)
        return;
    std::vector<std::string> keys;
    keys.reserve(plist_dict_get_size(node));
    forEachEntry(node, [&](std::string key, plist_t value) {
        keys.push_back(std::move(key));
        checkUniqueKeys(value);
    });
    std::sort(keys.begin(), keys.end());
    if (const auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end())
        throw PlistError("duplicate key \"" + *twice + "\" in a dictionary");
}

// Values a writer cannot carry back unchanged: invalid UTF-8 (the binary writer cuts it short);
// in XML a lone surrogate, control characters other than TAB and LF (a CR would come back as
// LF), the non-characters U+FFFE and U+FFFF, keyed-archive UIDs and dates without a
// whole-second form (libplist cuts them).
void checkWritable(plist_t node, PlistFormat format) {
    const bool xml = format == PlistFormat::xml;
    // Applied to string values and dictionary keys alike. A binary target needs only valid UTF-8;
    // XML needs all of the checks.
    auto checkText = [xml](std::string_view text) {
        const TextForm form = textForm(text);
        if (form == TextForm::invalid)
            throw PlistError("a string is not valid UTF-8 and cannot be written");
        if (!xml)
            return;
        if (form == TextForm::loneSurrogate)
            throw PlistError(
                "a string holds a lone UTF-16 surrogate, which an XML property list cannot carry");
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F)
                throw PlistError("a string holds control character " + std::to_string(byte) +
                                 ", which an XML property list cannot carry");
        }
        // XML has no U+FFFE and U+FFFF (in valid UTF-8 only they are spelt so).
        if (text.find("\xEF\xBF\xBE") != std::string_view::npos ||
            text.find("\xEF\xBF\xBF") != std::string_view::npos)
            throw PlistError("a string holds U+FFFE or U+FFFF, which an XML property list cannot carry");
    };
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // Bounded by strnlen as in PlistNode::string, so only the bytes up to the first NUL are
        // checked.
        checkText(std::string_view(text, ::strnlen(text, length)));
        return;
    }
    case PLIST_ARRAY:
        forEachElement(node, [&](plist_t element) { checkWritable(element, format); });
        return;
    case PLIST_DICT:
        forEachEntry(node, [&](const std::string& key, plist_t value) {
            checkText(key);
            checkWritable(value, format);
        });
        return;
    case PLIST_UID:
        if (xml)
            throw PlistError("a keyed-archive UID cannot be written as XML");
        return;
    case PLIST_DATE:
        // dateNodeSeconds gives the full value rather than the accessor's 32-bit one, so a far
        // date is judged as it will be written.
        if (xml && !plistdate::hasIsoForm(dateNodeSeconds(node)))
            throw PlistError(
                "a date that is not a whole second within years 1 to 9999 cannot be written as XML");
        return;
    default:
        return;
    }
}

// By value, with NaN equal to NaN so that a value always equals itself.
bool sameNumber(double x, double y) {
    return x == y || (std::isnan(x) && std::isnan(y));
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

bool looksLikeXml(std::string_view bytes) {
    // UTF-16 text is recognised by a byte-order mark, or by a NUL beside the first '<'. Otherwise,
    // after the three-byte prefix tested first is dropped, the first character after leading
    // spaces, tabs and line breaks must be '<'.
    if (startsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    else if (startsWith(bytes, "\xFE\xFF") || startsWith(bytes, "\xFF\xFE"))
        return true; // UTF-16 with a byte-order mark; expat reads it
    if (startsWith(bytes, std::string_view("<\0", 2)) || startsWith(bytes, std::string_view("\0<", 2)))
        return true; // UTF-16 without one
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// The old text form starts with a dictionary, an array, a quoted string or a comment.
bool looksLikeOpenStep(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    const char c = bytes[first];
    const std::string_view start = bytes.substr(first, 2);
    return c == '{' || c == '(' || c == '"' || start == "//" || start == "/*";
}

[[noreturn]] void throwNotAPlist(std::string_view bytes) {
    // Input that is empty or only whitespace gets its own message.
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
        throw PlistError("empty input");
    throw PlistError("neither an XML, a binary nor an old-style text (OpenStep) property list");
}

} // namespace

// The accessor clamps to 32-bit seconds; the binary form holds the full value.
double dateNodeSeconds(void* node) {
    // The object must carry the marker that fromDate writes and at least 8 payload bytes; the
    // big-endian bits after the marker are reinterpreted as the double.
    const Bytes object = singleObjectOf(static_cast<plist_t>(node));
    if (object.size() < 9 || static_cast<unsigned char>(object[0]) != 0x33)
        throw std::logic_error("libplist wrote a date in an unexpected form");
    return std::bit_cast<double>(readBigEndian(object, 1));
}

// ---- PlistNode

PlistNode::Raw PlistNode::raw() const {
    // A moved-from Plist holds null, so type() and copy() stop here instead of passing null to
    // libplist.
    if (node_ == nullptr)
        throw std::logic_error("use of a moved-from Plist");
    return node_;
}

PlistType PlistNode::type() const {
    // libplist keeps every integer as PLIST_UINT, so the sign is decided in integer(). A node of
    // any other libplist type throws.
    switch (plist_get_node_type(raw())) {
    case PLIST_BOOLEAN:
        return PlistType::boolean;
    case PLIST_UINT:
        return PlistType::integer;
    case PLIST_REAL:
        return PlistType::real;
    case PLIST_STRING:
        return PlistType::string;
    case PLIST_ARRAY:
        return PlistType::array;
    case PLIST_DICT:
        return PlistType::dict;
    case PLIST_DATE:
        return PlistType::date;
    case PLIST_DATA:
        return PlistType::data;
    case PLIST_UID:
        return PlistType::uid;
    default:
        throw std::logic_error("libplist node of unexpected type");
    }
}

std::optional<bool> PlistNode::boolean() const {
    if (!is(PlistType::boolean))
        return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node_, &value);
    return value != 0;
}

std::optional<PlistInteger> PlistNode::integer() const {
    if (!is(PlistType::integer))
        return std::nullopt;
    std::uint64_t bits = 0;
    plist_get_uint_val(node_, &bits);
    // Values up to INT64_MAX need no serialization. Above that, bits 0xFFFFFFFFFFFFFFFF read as
    // 2^64 - 1 when the written form is the 16-byte one, and as -1 otherwise.
    if (bits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return PlistInteger(static_cast<std::int64_t>(bits));
    // The accessor gives the same bits for -1 and 2^64 - 1; the binary form tells them apart
    // (an 8-byte integer is signed, a 16-byte one unsigned).
    const Bytes object = singleObjectOf(node_);
    if (static_cast<unsigned char>(object[0]) == 0x14)
        return PlistInteger::fromUnsigned(bits);
    return PlistInteger(static_cast<std::int64_t>(bits));
}

std::optional<double> PlistNode::real() const {
    if (!is(PlistType::real))
        return std::nullopt;
    double value = 0;
    plist_get_real_val(node_, &value);
    return value;
}

std::optional<std::string> PlistNode::string() const {
    if (!is(PlistType::string))
        return std::nullopt;
    // Bounded by the terminating NUL as well: a copied node keeps the original's length but
    // holds only what strdup copied.
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node_, &length);
    return std::string(text, ::strnlen(text, length));
}

std::optional<Bytes> PlistNode::data() const {
    if (!is(PlistType::data))
        return std::nullopt;
    std::uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(node_, &length);
    // An empty data value yields empty Bytes without using the returned pointer.
    return length == 0 ? Bytes() : Bytes(bytes, length);
}

std::optional<double> PlistNode::date() const {
    if (!is(PlistType::date))
        return std::nullopt;
    return dateNodeSeconds(node_);
}

std::optional<std::uint64_t> PlistNode::uid() const {
    if (!is(PlistType::uid))
        return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uid_val(node_, &value);
    return value;
}

std::size_t PlistNode::size() const {
    // Only arrays and dictionaries have a size; every other type reports 0.
    switch (type()) {
    case PlistType::array:
        return plist_array_get_size(node_);
    case PlistType::dict:
        return plist_dict_get_size(node_);
    default:
        return 0;
    }
}

PlistNode PlistNode::at(std::size_t index) const {
    // The bound check comes before the 32-bit cast, so an index too large for libplist is reported
    // rather than wrapped.
    if (!is(PlistType::array) || index >= size())
        throw std::out_of_range("property-list array index " + std::to_string(index) + " out of range");
    return PlistNode(plist_array_get_item(node_, static_cast<std::uint32_t>(index)));
}

std::vector<PlistNode> PlistNode::elements() const {
    std::vector<PlistNode> result;
    if (is(PlistType::array)) {
        result.reserve(plist_array_get_size(node_));
        // Non-arrays give an empty vector rather than throwing, unlike at().
        forEachElement(node_, [&](plist_t element) { result.push_back(PlistNode(element)); });
    }
    return result;
}

std::optional<PlistNode> PlistNode::find(std::string_view key) const {
    // Non-dictionaries and absent keys both give none.
    if (!is(PlistType::dict))
        return std::nullopt;
    const plist_t value = plist_dict_get_item(node_, std::string(key).c_str());
    if (value == nullptr)
        return std::nullopt;
    return PlistNode(value);
}

std::vector<std::pair<std::string, PlistNode>> PlistNode::entries() const {
    std::vector<std::pair<std::string, PlistNode>> result;
    if (is(PlistType::dict))
        forEachEntry(node_, [&](std::string key, plist_t value) {
            result.emplace_back(std::move(key), PlistNode(value));
        });
    return result;
}

Plist PlistNode::copy() const {
    return Plist(plist_copy(raw()));
}

bool operator==(const PlistNode& a, const PlistNode& b) {
    // Two moved-from values compare equal; a moved-from value never equals a live one.
    if (a.node_ == nullptr || b.node_ == nullptr)
        return a.node_ == b.node_;
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case PlistType::boolean:
        return a.boolean() == b.boolean();
    case PlistType::integer:
        return a.integer() == b.integer();
    case PlistType::real:
        return sameNumber(*a.real(), *b.real());
    case PlistType::string:
        return a.string() == b.string();
    case PlistType::date:
        return sameNumber(*a.date(), *b.date());
    case PlistType::data:
        return a.data() == b.data();
    case PlistType::uid:
        return a.uid() == b.uid();
    case PlistType::array: {
        if (a.size() != b.size())
            return false;
        const std::vector<PlistNode> left = a.elements();
        const std::vector<PlistNode> right = b.elements();
        // Compares element by element, in order, through this operator, so nested containers
        // compare deeply.
        return std::equal(left.begin(), left.end(), right.begin());
    }
    case PlistType::dict: {
        if (a.size() != b.size())
            return false;
        // Same count, every key of a in b with an equal value, and no key twice in a.
        std::vector<std::string> keys;
        keys.reserve(a.size());
        bool same = true;
        // Lookups in b stop once a mismatch is found. The duplicate test catches what lookups
        // miss: if a has x twice and b has x and y, the sizes match and every key of a is found in
        // b, yet the sorted keys x, x make them unequal.
        forEachEntry(a.node_, [&](std::string key, plist_t value) {
            if (!same)
                return;
            const plist_t other = plist_dict_get_item(b.node_, key.c_str());
            same = other != nullptr && PlistNode(value) == PlistNode(other);
            keys.push_back(std::move(key));
        });
        std::sort(keys.begin(), keys.end());
        return same && std::adjacent_find(keys.begin(), keys.end()) == keys.end();
    }
    }
    return false;
}

// ---- Plist

Plist::Plist(const Plist& other) : PlistNode(other.node_ ? plist_copy(other.node_) : nullptr) {}

// The source is left holding null, which raw() then reports as a moved-from Plist.
Plist::Plist(Plist&& other) noexcept : PlistNode(other.release()) {}

Plist& Plist::operator=(const Plist& other) {
    if (this != &other) {
        // The deep copy is made before anything is freed, then moved in; the move frees the old
        // tree.
        Plist copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Plist& Plist::operator=(Plist&& other) noexcept {
    if (this != &other) {
        // Frees the current tree before taking over other's. Self-assignment is skipped, so a tree
        // is never freed and then kept.
        if (node_ != nullptr)
            plist_free(node_);
        node_ = other.release();
    }
    return *this;
}

Plist::~Plist() {
    if (node_ != nullptr)
        plist_free(node_);
}

// After release the caller owns the node and must free it or hand it to a libplist container.
PlistNode::Raw Plist::release() noexcept {
    return std::exchange(node_, nullptr);
}

Plist Plist::emptyDict() {
    return Plist(plist_new_dict());
}
Plist Plist::emptyArray() {
    return Plist(plist_new_array());
}
Plist Plist::fromString(std::string_view text) {
    // plist_new_string takes a C string, so a NUL would cut the text; it is refused instead.
    if (text.find('\0') != std::string_view::npos)
        throw PlistError("a property-list string cannot hold a NUL character");
    return Plist(plist_new_string(std::string(text).c_str()));
}
Plist Plist::fromBool(bool value) {
    return Plist(plist_new_bool(value ? 1 : 0));
}
Plist Plist::fromReal(double value) {
    return Plist(plist_new_real(value));
}
Plist Plist::fromData(std::string_view bytes) {
    return Plist(plist_new_data(bytes.data(), bytes.size()));
}

Plist Plist::fromInteger(PlistInteger value) {
    // Values in the signed range are stored as their two's-complement bits: -1 becomes
    // 0xFFFFFFFFFFFFFFFF. integer() reads that back as -1 because its written form is not the
    // 16-byte one.
    if (value.fitsSigned())
        return Plist(plist_new_uint(static_cast<std::uint64_t>(value.signedValue())));
    // Builds the 16-byte form: the high 8 bytes stay zero and the value fills the low 8,
    // big-endian. For 2^64 - 1, bytes 8 to 15 are all 0xFF.
    unsigned char payload[16] = {};
    for (int i = 0; i < 8; ++i)
        payload[8 + i] = static_cast<unsigned char>(value.unsignedValue() >> (56 - 8 * i));
    return Plist(nodeFromSingleObject(0x14, payload, sizeof payload));
}

Plist Plist::fromDate(double seconds) {
    // Takes the double's bits, most significant byte first; 0.0 gives eight zero bytes.
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    unsigned char payload[8];
    for (int i = 0; i < 8; ++i)
        payload[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return Plist(nodeFromSingleObject(0x33, payload, sizeof payload));
}

ParsedPlist Plist::parse(std::string_view bytes) {
    // Any "bplist" prefix is taken as binary, so another version is reported by name rather than
    // tried as text.
    if (startsWith(bytes, "bplist")) {
        if (!startsWith(bytes, "bplist00"))
            throw PlistError("unsupported binary property-list version \"" + std::string(bytes.substr(0, 8)) +
                             "\"");
        // libplist takes the length as a 32-bit count.
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
            throw PlistError("binary property list larger than 4 GiB");
        // Checked before libplist reads the bytes, so depth and the number of expanded values (at
        // most 2^22, that is 4,194,304) are bounded first.
        const BinaryPlistShape shape = checkBinaryPlistShape(bytes, maxDepth, maxBinaryValues);
        plist_t node = nullptr;
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
        if (node == nullptr)
            throw PlistError("damaged binary property list");
        Plist root(node);
        // Repeated keys are rejected after the parse. Lone surrogates that the shape check found
        // are then restored from the raw bytes.
        checkUniqueKeys(root.node_);
        if (shape.loneSurrogates)
            restoreLoneSurrogates(bytes, root.node_);
        return {std::move(root), PlistFormat::binary};
    }
    // Binary is tried first, then XML, then OpenStep; anything else throws.
    if (looksLikeXml(bytes))
        return {readXmlPlist(bytes, maxDepth), PlistFormat::xml};
    if (looksLikeOpenStep(bytes))
        return {readOpenStepPlist(bytes, maxDepth), PlistFormat::openStep};
    throwNotAPlist(bytes);
}

Bytes Plist::serialize(PlistFormat format) const {
    if (format == PlistFormat::openStep)
        throw PlistError("old-style text (OpenStep) property lists can be read but not written");
    // Every value is checked before writing, so a value that would not come back unchanged throws
    // and nothing is produced.
    checkWritable(raw(), format);
    if (format == PlistFormat::binary)
        return toBinary(node_);
    return writeXmlPlist(node_);
}

// A wrong type is the caller's programming error, hence logic_error rather than PlistError.
PlistNode::Raw Plist::container(PlistType expected, const char* operation) const {
    if (type() != expected)
        throw std::logic_error(std::string(operation) + " on a property-list value of another type");
    return node_;
}

void Plist::set(const std::string& key, Plist value) {
    if (key.find('\0') != std::string::npos)
        throw PlistError("a property-list key cannot hold a NUL character");
    // The dictionary takes the node, so value gives up ownership only afterwards. If container()
    // throws, value still frees its node.
    plist_dict_set_item(container(PlistType::dict, "set"), key.c_str(), value.raw());
    value.release();
}

void Plist::remove(const std::string& key) {
    plist_dict_remove_item(container(PlistType::dict, "remove"), key.c_str());
}

void Plist::append(Plist value) {
    // As in set, the value is released only once the array holds it.
    plist_array_append_item(container(PlistType::array, "append"), value.raw());
    value.release();
}

void Plist::removeAt(std::size_t index) {
    const Raw array = container(PlistType::array, "removeAt");
    // The index is checked here, before the 32-bit cast and the removal.
    if (index >= plist_array_get_size(array))
        throw std::out_of_range("property-list array index " + std::to_string(index) + " out of range");
    plist_array_remove_item(array, static_cast<std::uint32_t>(index));
}

} // namespace corvanelle

/*
 * Measures a binary property list straight from its trailer, offset table and object references,
 * and repairs the strings in a tree that libplist read from the same bytes. Scan checks the
 * trailer once, then decodes one object at a time on request, bounding every read by the start of
 * the offset table. checkBinaryPlistShape walks the reference graph from the top object without
 * recursion: it refuses cycles, strings with NUL, nesting past maxDepth, more than maxValues
 * expanded values and dictionary keys with a lone surrogate, and it reports whether any string
 * holds one. restoreLoneSurrogates walks libplist's tree beside the objects and writes those
 * strings back in generalized UTF-8.
 */
#include "CorvanelleCore/plist/detail/PlistBinaryShape.h"

#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/plist/detail/PlistChildren.h"
#include "CorvanelleCore/plist/detail/Utf16Text.h"

#include <algorithm>
#include <cstdlib>
#include <plist/plist.h>
#include <string>
#include <vector>

namespace corvanelle {

namespace {

constexpr std::size_t headerSize = 8;
constexpr std::size_t trailerSize = 32;

// Reads width bytes at at as one unsigned big-endian number (01 02 gives 258); every caller first
// keeps width within 1 to 8 and the bytes inside the view.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

[[noreturn]] void damaged(const std::string& what) {
    throw PlistError("damaged binary property list: " + what);
}

struct Container {
    unsigned kind = 0; // the high nibble of the object's marker
    bool isContainer = false;
    std::size_t refsAt = 0;     // position of the first object reference, or of a string's text
    std::uint64_t refCount = 0; // keys and values together for a dictionary
    bool loneSurrogate = false; // a UTF-16 string that libplist cannot carry
    std::uint64_t units = 0;    // a string's length in code units

    std::uint64_t keyCount() const { return kind == 0xD ? refCount / 2 : 0; }
};

class Scan {
public:
    // The trailer is the last 32 bytes: byte 6 is the offset width, byte 7 the reference width,
    // then three 8-byte numbers give the object count, the top object and the start of the offset
    // table.
    explicit Scan(std::string_view bytes) : bytes_(bytes) {
        if (bytes.size() < headerSize + trailerSize + 1)
            damaged("too short");
        const std::size_t trailer = bytes.size() - trailerSize;
        offsetSize_ = static_cast<unsigned char>(bytes[trailer + 6]);
        refSize_ = static_cast<unsigned char>(bytes[trailer + 7]);
        objectCount_ = bigEndian(bytes, trailer + 8, 8);
        top_ = bigEndian(bytes, trailer + 16, 8);
        const std::uint64_t tableAt = bigEndian(bytes, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            damaged("bad offset or reference size in the trailer");
        if (objectCount_ == 0 || top_ >= objectCount_)
            damaged("bad object count or top object in the trailer");
        // Dividing instead of multiplying tests that objectCount offsets fit between table and
        // trailer with no overflow; a table at 100 with the trailer at 120 and 2-byte offsets
        // holds at most 10.
        if (tableAt < headerSize || tableAt > trailer || (trailer - tableAt) / offsetSize_ < objectCount_)
            damaged("offset table outside the file");
        tableAt_ = static_cast<std::size_t>(tableAt);
        // Objects must end where the offset table starts, so every later read is bounded by
        // tableAt_.
        objectsEnd_ = tableAt_;
    }

    std::uint64_t objectCount() const { return objectCount_; }
    std::uint64_t top() const { return top_; }

    // The references of an array, set or dictionary; none for any other object. A string is
    // checked for NUL characters, which libplist cannot hold (it asserts on such a key and
    // cuts such a value short when it copies it).
    Container container(std::uint64_t object) const {
        // Callers keep object below objectCount_, so this entry lies inside the table the
        // constructor checked.
        const std::uint64_t offset = bigEndian(bytes_, tableAt_ + object * offsetSize_, offsetSize_);
        if (offset < headerSize || offset >= objectsEnd_)
            damaged("object " + std::to_string(object) + " lies outside the object area");
        std::size_t at = static_cast<std::size_t>(offset);
        const unsigned char marker = static_cast<unsigned char>(bytes_[at++]);
        // 0xA, 0xC and 0xD hold references, 0xD with keys; 0x5 and 0x6 are strings of one- and
        // two-byte units; every other object comes back with no references, so both walks treat it
        // as a leaf.
        const unsigned kind = marker >> 4;
        const bool isContainer = kind == 0xA || kind == 0xC || kind == 0xD;
        const bool isString = kind == 0x5 || kind == 0x6;
        if (!isContainer && !isString)
            return {kind};
        // A low nibble of 15 means the count follows as an integer object with marker 0x1N and 2^N
        // bytes: 0x5F 0x10 0x20 is a 32-unit string.
        std::uint64_t count = marker & 0x0F;
        if (count == 0x0F) {
            if (at >= objectsEnd_)
                damaged("object " + std::to_string(object) + " has no length");
            const unsigned char lengthMarker = static_cast<unsigned char>(bytes_[at++]);
            const std::size_t width = std::size_t{1} << (lengthMarker & 0x0F);
            if ((lengthMarker >> 4) != 0x1 || width > 8 || objectsEnd_ - at < width)
                damaged("object " + std::to_string(object) + " has a bad length");
            count = bigEndian(bytes_, at, width);
            at += width;
        }
        // This coarse bound keeps count * 2 and the products below from overflowing before the
        // exact checks run.
        if (count > objectsEnd_)
            damaged("object " + std::to_string(object) + " runs past the object area");
        if (isString) {
            // checkNoNul also bounds the text, so it must run before the substring is scanned for
            // a lone surrogate.
            checkNoNul(at, count, kind == 0x6 ? 2 : 1);
            const bool lone = kind == 0x6 && hasLoneSurrogate(bytes_.substr(at, count * 2));
            return {kind, false, at, 0, lone, count};
        }
        // A dictionary stores all key references first, then all value references, so 3 entries
        // take 6 references.
        const std::uint64_t refs = kind == 0xD ? count * 2 : count;
        if ((objectsEnd_ - at) / refSize_ < refs)
            damaged("container " + std::to_string(object) + " runs past the object area");
        return {kind, true, at, refs};
    }

    std::string_view utf16Text(const Container& string) const {
        return bytes_.substr(string.refsAt, string.units * 2);
    }

    std::uint64_t reference(const Container& container, std::uint64_t index) const {
        const std::uint64_t ref = bigEndian(bytes_, container.refsAt + index * refSize_, refSize_);
        // Each reference is checked as it is read, so callers may index the per-object vectors
        // with it.
        if (ref >= objectCount_)
            damaged("reference to missing object " + std::to_string(ref));
        return ref;
    }

private:
    // Each unit is read big-endian, so a UTF-16 unit is NUL only when both its bytes are zero.
    void checkNoNul(std::size_t at, std::uint64_t units, std::size_t unitSize) const {
        if ((objectsEnd_ - at) / unitSize < units)
            damaged("string runs past the object area");
        for (std::uint64_t i = 0; i < units; ++i)
            if (bigEndian(bytes_, at + i * unitSize, unitSize) == 0)
                throw PlistError("binary property list holds a string with a NUL character");
    }

    std::string_view bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t top_ = 0;
    std::size_t tableAt_ = 0;
    std::size_t objectsEnd_ = 0;
};

// open means on the current path, so meeting it again is a cycle; done means already measured.
enum class Visit : unsigned char { fresh, open, done };

// Walks the tree that libplist read beside the objects it came from, putting back the exact
// text of each string that libplist could not carry. Depth is bounded by the shape check.
void restoreStrings(const Scan& scan, std::uint64_t object, plist_t node) {
    const Container container = scan.container(object);
    if (container.loneSurrogate) {
        plist_set_string_val(node, generalizedUtf8FromUtf16(scan.utf16Text(container)).c_str());
        return;
    }
    if (!container.isContainer)
        return;
    if (container.kind == 0xD) {
        // Entries and references can only be paired when the node is a dictionary of the same
        // size.
        if (plist_get_node_type(node) != PLIST_DICT || plist_dict_get_size(node) != container.keyCount())
            damaged("dictionary " + std::to_string(object) + " was read with another shape");
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        // The i-th entry libplist yields is paired with the value reference after the keyCount key
        // references; the key handed back is freed because only the value is walked.
        for (std::uint64_t i = 0; i < container.keyCount(); ++i) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            std::free(key);
            restoreStrings(scan, scan.reference(container, container.keyCount() + i), value);
        }
        std::free(iterator);
        return;
    }
    // Arrays and sets (0xC) both arrive here and must have been read as an array of the same
    // length.
    if (plist_get_node_type(node) != PLIST_ARRAY || plist_array_get_size(node) != container.refCount)
        damaged("array " + std::to_string(object) + " was read with another shape");
    std::uint64_t i = 0;
    plistchildren::forEachElement(
        node, [&](plist_t element) { restoreStrings(scan, scan.reference(container, i++), element); });
}

} // namespace

// root must be the tree libplist read from these same bytes, since the walk pairs it with the top
// object.
void restoreLoneSurrogates(std::string_view bytes, void* root) {
    const Scan scan(bytes);
    restoreStrings(scan, scan.top(), static_cast<plist_t>(root));
}

BinaryPlistShape checkBinaryPlistShape(std::string_view bytes, int maxDepth, std::uint64_t maxValues) {
    const Scan scan(bytes);
    // Longest container chain and expanded value count per object, found depth-first without
    // recursion; shared objects are measured once.
    std::vector<Visit> state(scan.objectCount(), Visit::fresh);
    std::vector<int> depth(scan.objectCount(), 0);
    // Every object starts at depth 0 and counts itself as one value.
    std::vector<std::uint64_t> values(scan.objectCount(), 1);
    std::vector<bool> lone(scan.objectCount(), false);
    BinaryPlistShape shape;

    // One frame of the explicit stack: the object, its decoded references and the index of the
    // next reference to follow.
    struct Step {
        std::uint64_t object;
        Container container;
        std::uint64_t next;
    };
    std::vector<Step> path;
    auto enter = [&](std::uint64_t object) {
        state[object] = Visit::open;
        path.push_back({object, scan.container(object), 0});
        // The path holds the current object too, so 129 entries for a maxDepth of 128 allow 128
        // containers ending in a leaf; this bounds the stack before any depth is known.
        if (path.size() > static_cast<std::size_t>(maxDepth) + 1)
            throw PlistError("binary property list nests deeper than " + std::to_string(maxDepth) +
                             " levels");
    };
    enter(scan.top());
    while (!path.empty()) {
        // enter() may grow path and leave step dangling, which is why the loop continues at once
        // after entering a child.
        Step& step = path.back();
        if (step.next < step.container.refCount) {
            const std::uint64_t child = scan.reference(step.container, step.next++);
            if (state[child] == Visit::open)
                damaged("object " + std::to_string(child) + " contains itself");
            // A done child is not entered again; its depth and count are reused, so a shared
            // object is decoded once.
            if (state[child] == Visit::fresh)
                enter(child);
            continue;
        }
        const std::uint64_t object = step.object;
        int childDepth = 0;
        std::uint64_t total = 1;
        // Runs once every child is done; each reference adds the child's full count, so an object
        // referenced twice counts twice, and a dictionary with two string keys and two string
        // values counts 1 + 4 = 5.
        for (std::uint64_t i = 0; i < step.container.refCount; ++i) {
            const std::uint64_t child = scan.reference(step.container, i);
            // A key is looked up by its text; one that no text can carry is refused.
            if (i < step.container.keyCount() && lone[child])
                throw PlistError("binary property list holds a dictionary key with a lone UTF-16 surrogate");
            childDepth = std::max(childDepth, depth[child]);
            // Saturating at maxValues + 1 stops the sum from wrapping while still tripping the
            // limit below.
            total = std::min(total + values[child], maxValues + 1);
        }
        depth[object] = step.container.isContainer ? childDepth + 1 : 0;
        values[object] = total;
        lone[object] = step.container.loneSurrogate;
        shape.loneSurrogates = shape.loneSurrogates || lone[object];
        state[object] = Visit::done;
        path.pop_back();
        // Depths reused from done children never lengthened the path, so this check catches
        // nesting the path limit misses.
        if (depth[object] > maxDepth)
            throw PlistError("binary property list nests deeper than " + std::to_string(maxDepth) +
                             " levels");
        if (total > maxValues)
            throw PlistError("binary property list expands to more than " + std::to_string(maxValues) +
                             " values");
    }
    return shape;
}

} // namespace corvanelle

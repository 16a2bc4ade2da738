#pragma once

#include "CorvanelleCore/format/SignatureEntry.h"
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/plist/PlistFormat.h"
#include "CorvanelleCore/util/Bytes.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// Mail's signature index ("AllSignatures.plist"): an array with one dictionary per signature.
// Edits return new bytes and never write. Each is parsed again and proved against the old
// entries before it is returned; an XML index is edited in its text where that is safe, so
// every other byte stays as it was, and otherwise serialised whole in the format it was read in.
class SignatureIndex {
public:
    // Throws SpikeError::plistUnexpectedFormat when the bytes are no property list, the root
    // is no array or an item is no dictionary.
    explicit SignatureIndex(Bytes data);

    const Bytes& data() const { return data_; }
    PlistFormat format() const { return format_; }
    // The dictionaries in file order, with all their keys: views into the parsed tree, valid
    // while this index (or a copy of it, which shares the tree) lives.
    const std::vector<PlistNode>& items() const { return items_; }

    std::vector<SignatureEntry> entries() const;
    // Position of the first entry with that unique id.
    std::optional<std::size_t> indexOfUniqueId(const std::string& uniqueId) const;
    // Positions of every entry with that unique id, ascending.
    std::vector<std::size_t> positionsOfUniqueId(const std::string& uniqueId) const;

    // The index with the entry added at the end. Throws SpikeError::verificationFailed when
    // the unique id is listed already or no candidate passes the proof.
    Bytes appending(const SignatureEntry& entry) const;
    // The index without every entry of that unique id (an old duplicate would otherwise stay
    // behind, naming a file that is gone); data() when none has it. Throws
    // SpikeError::verificationFailed when no candidate passes the proof, and the writer's
    // PlistError when the format cannot be written.
    Bytes removing(const std::string& uniqueId) const;
    // The index with only the first entry of that unique id left; data() when it is listed at
    // most once. Throws as removing() does.
    Bytes keepingFirst(const std::string& uniqueId) const;

    // The 182 bytes of an index without entries.
    static Bytes emptyXML();
    // The entry's dictionary as eight TAB-indented lines, each ended by LF.
    static std::string xmlSnippet(const SignatureEntry& entry);
    // The bytes with the entry's snippet spliced in before the closing </array>; none when the
    // text gives no safe place (not UTF-8, no </array>, or </array> not alone on its line).
    static std::optional<Bytes> splicingXML(const SignatureEntry& entry, const Bytes& into);
    // A property list whose root is the list of items; the writer's PlistError is passed on.
    static Bytes serialize(const std::vector<PlistNode>& items, PlistFormat format);

private:
    Bytes without(const std::vector<std::size_t>& positions,
                  const std::optional<std::string>& keptSnippet) const;

    Bytes data_;
    PlistFormat format_;
    std::shared_ptr<const Plist> root_; // never edited, so copies may share it
    std::vector<PlistNode> items_;
};

} // namespace corvanelle

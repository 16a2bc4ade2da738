#pragma once

#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/Plist.h"

#include <optional>
#include <string>

namespace corvanelle {

// One index item as text: its keys ascending by code point, each as key "=" value, joined by
// U+001F. Strings stand as they are, booleans as 1 or 0, integers in decimal, other values in
// a fixed text form of our own. None when the item's "SignatureUniqueId" is `excluding`.
std::optional<std::string> entryFingerprint(const PlistNode& item, const std::string& excluding);

// SHA-256 (64 lower-case hex digits) of the fingerprints of all items but the excluded one,
// joined by U+001E. It changes when any other entry is added, removed, reordered or changed.
std::string entriesDigest(const SignatureIndex& index, const std::string& excluding);

} // namespace corvanelle

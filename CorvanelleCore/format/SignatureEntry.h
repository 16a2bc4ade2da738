#pragma once

#include "CorvanelleCore/plist/Plist.h"

#include <string>

namespace corvanelle {

// One signature as Mail's signature index lists it.
struct SignatureEntry {
    std::string uniqueId; // the signature file is named uniqueId + ".mailsignature"
    std::string name;     // as Mail shows it
    bool isRich = false;  // HTML signature

    // Reads "SignatureUniqueId", "SignatureName" and "SignatureIsRich" of an index item; a
    // missing key or a value of another type gives "" or false. A boolean may also be held
    // as the number 0 or 1. Other keys are ignored.
    static SignatureEntry fromDictionary(const PlistNode& item);
    // Only the unique id of fromDictionary(item).
    static std::string uniqueIdOf(const PlistNode& item);

    // Exactly the three keys above.
    Plist dictionary() const;

    friend bool operator==(const SignatureEntry&, const SignatureEntry&) = default;
};

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/format/MailAccount.h"
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/plist/PlistFormat.h"
#include "CorvanelleCore/util/Bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// Mail's account map ("AccountsMap.plist"): a dictionary keyed by account id whose values hold
// the account's "AccountURL" and the unique ids of its "Signatures". Queries never fail; edits
// return new bytes (never write), serialised whole in the format the file was read in, parsed
// again and proved to change nothing but the unique id in the edited accounts' "Signatures".
// Texts are compared and sorted by code point.
class AccountsMap {
public:
    // What an edit may do to the accounts it targets; every other account must stay equal, and
    // a target keeps all its other keys and values.
    struct ChangeRule {
        enum class Kind { assign, remove };
        Kind kind;
        std::string uniqueId;
        std::vector<std::string> targets;

        // Target "Signatures" = the old list followed by the unique id.
        static ChangeRule assign(std::string uniqueId, std::vector<std::string> targets);
        // Target "Signatures" = the old list without any occurrence of the unique id.
        static ChangeRule remove(std::string uniqueId, std::vector<std::string> targets);
    };

    struct Assignment {
        Bytes data;             // the edited file, or the input when nothing had to change
        std::string accountKey; // the account chosen
    };

    // Throws SpikeError::plistUnexpectedFormat("AccountsMap.plist root is not a dict") when
    // the bytes are no property list or the root is no dictionary.
    explicit AccountsMap(Bytes data);

    const Bytes& data() const { return data_; }
    PlistFormat format() const { return format_; }
    const Plist& root() const { return root_; }

    // The first e-mail address in the account's percent-decoded "AccountURL", in lower case.
    std::optional<std::string> emailOfAccount(const std::string& key) const;
    // One per address, ascending by address.
    std::vector<MailAccount> mailAccounts() const;
    // The keys of the account with that address (any case); failing that, of every account
    // whose normalize() form equals the address's.
    std::vector<std::string> accountKeysForEmail(const std::string& email) const;
    // Lower case, the local part cut at its first "+": "Jane+news@X.org" -> "jane@x.org".
    static std::string normalize(const std::string& email);
    // The keys, ascending, whose own text or decoded "AccountURL" contains the search text
    // (case ignored); none for an empty search text.
    std::vector<std::string> accountKeysMatching(const std::string& search) const;
    // The account's "Signatures" when that is a list of texts; otherwise empty.
    std::vector<std::string> signaturesForAccount(const std::string& key) const;
    // The keys, ascending, whose "Signatures" hold the unique id.
    std::vector<std::string> accountsContaining(const std::string& uniqueId) const;

    // The unique id appended to the "Signatures" of each given account that exists, lacks it
    // and can hold it (a dictionary whose "Signatures" is missing or a list of texts); others
    // are skipped, a key given twice counts once. data() when no account changes.
    Bytes assigningToKeys(const std::string& uniqueId, const std::vector<std::string>& keys) const;
    // The same for the one account that accountKeysMatching() finds. Throws
    // SpikeError::accountNotFound when none or several match, or the one cannot hold it.
    Assignment assigningToAccountMatching(const std::string& uniqueId, const std::string& search) const;
    // The unique id removed from every account that lists it; an emptied list stays.
    Bytes unassigning(const std::string& uniqueId) const;

    // Throws SpikeError (plistUnexpectedFormat, verificationFailed) unless newData is the old
    // map changed only as the rule allows.
    static void verifyChange(const PlistNode& old, const Bytes& newData, const ChangeRule& rule);

private:
    std::vector<std::string> sortedKeys() const;
    bool canHoldSignatures(const std::string& key) const;
    Bytes editing(const ChangeRule& rule) const;

    Bytes data_;
    PlistFormat format_ = PlistFormat::xml;
    Plist root_ = Plist::emptyDict();
};

} // namespace corvanelle

/*
 * Reads Mail's account map once into a parsed root, answers queries from that root and builds
 * edited copies of the file for signature assignment. Queries run over sortedKeys() and the
 * per-account helpers, so their results come out in ascending key order, and accounts that are not
 * dictionaries are simply passed over. Every edit goes through editing(), which changes only the
 * target accounts' "Signatures" and serialises in the format read. verifyChange() then parses
 * those bytes again and compares every account with the original under the ChangeRule. data_ keeps
 * the input so an edit that changes nothing returns it as it is.
 */
#include "CorvanelleCore/format/AccountsMap.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/EmailAddressScanner.h"
#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/util/PercentEncoding.h"
#include "CorvanelleCore/util/UnicodeCase.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvanelle {

namespace {

constexpr const char* accountUrlKey = "AccountURL";
constexpr const char* signaturesKey = "Signatures";

// The texts of a list that holds only texts; none for anything else.
std::optional<std::vector<std::string>> textList(const PlistNode& value) {
    if (!value.is(PlistType::array))
        return std::nullopt;
    std::vector<std::string> texts;
    for (const PlistNode& element : value.elements()) {
        auto text = element.string();
        // One element that is not text rejects the whole list rather than being skipped, so a
        // mixed list is never treated as editable.
        if (!text)
            return std::nullopt;
        texts.push_back(std::move(*text));
    }
    return texts;
}

// An account's "Signatures" as the proofs read it: missing counts as empty; none when it is
// there but not a list of texts.
std::optional<std::vector<std::string>> signaturesOf(const PlistNode& account) {
    const auto signatures = account.find(signaturesKey);
    // A missing key gives an empty list that an assign can append to; a present key of another
    // type gives none, which canHoldSignatures() and the proof treat as not editable.
    return signatures ? textList(*signatures) : std::vector<std::string>();
}

// Empty text when the account, its "AccountURL" or a text value there is missing; when percent
// decoding gives none, the raw URL is used instead, so an address can still be found in it.
std::string decodedUrl(const std::optional<PlistNode>& account) {
    std::string url;
    if (account)
        if (const auto value = account->find(accountUrlKey))
            url = value->string().value_or("");
    return removingPercentEncoding(url).value_or(url);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Every key of the old entry but "Signatures" is in the new one with an equal value, and the
// new one has no key of its own apart from "Signatures".
bool sameApartFromSignatures(const PlistNode& oldEntry, const PlistNode& newEntry) {
    for (const auto& [key, value] : oldEntry.entries()) {
        if (key == signaturesKey)
            continue;
        const auto other = newEntry.find(key);
        if (!other || !(*other == value))
            return false;
    }
    // The first loop only checks keys the old entry had; this one catches a key the new entry
    // added.
    for (const auto& [key, value] : newEntry.entries())
        if (key != signaturesKey && !oldEntry.find(key))
            return false;
    return true;
}

bool targetChangedAsAllowed(const std::optional<PlistNode>& oldValue,
                            const std::optional<PlistNode>& newValue, const AccountsMap::ChangeRule& rule) {
    // A target that vanished or stopped being a dictionary fails the proof.
    if (!newValue || !newValue->is(PlistType::dict))
        return false;
    const Plist emptyEntry = Plist::emptyDict();
    // An old value that is not a dictionary is compared as an empty one, so its new entry could
    // then hold nothing but "Signatures".
    const PlistNode oldEntry = oldValue && oldValue->is(PlistType::dict) ? *oldValue : emptyEntry;
    const auto oldSignatures = signaturesOf(oldEntry);
    const auto newSignatures = newValue->find(signaturesKey);
    const auto newList = newSignatures ? textList(*newSignatures) : std::nullopt;
    // Fails when the old "Signatures" was not a text list, the new one is missing or not a text
    // list, or any other key differs.
    if (!oldSignatures || !newList || !sameApartFromSignatures(oldEntry, *newValue))
        return false;
    // Example: old ["A","B","A"]; removing "A" expects ["B"], assigning "C" expects
    // ["A","B","A","C"]. The new list must equal this exactly, order included.
    std::vector<std::string> expected = *oldSignatures;
    if (rule.kind == AccountsMap::ChangeRule::Kind::assign)
        expected.push_back(rule.uniqueId);
    else
        std::erase(expected, rule.uniqueId);
    return *newList == expected;
}

} // namespace

AccountsMap::ChangeRule AccountsMap::ChangeRule::assign(std::string uniqueId,
                                                        std::vector<std::string> targets) {
    return {Kind::assign, std::move(uniqueId), std::move(targets)};
}

AccountsMap::ChangeRule AccountsMap::ChangeRule::remove(std::string uniqueId,
                                                        std::vector<std::string> targets) {
    return {Kind::remove, std::move(uniqueId), std::move(targets)};
}

AccountsMap::AccountsMap(Bytes data) : data_(std::move(data)) {
    try {
        auto parsed = Plist::parse(data_);
        // A parse failure and a root that is not a dictionary both end in this same error text.
        if (!parsed.root.is(PlistType::dict))
            throw SpikeError::plistUnexpectedFormat("AccountsMap.plist root is not a dict");
        // Kept so that editing() serialises back in the format the file was read in.
        format_ = parsed.format;
        root_ = std::move(parsed.root);
    } catch (const PlistError&) {
        throw SpikeError::plistUnexpectedFormat("AccountsMap.plist root is not a dict");
    }
}

std::vector<std::string> AccountsMap::sortedKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : root_.entries())
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end()); // bytes compare unsigned: code-point order for UTF-8
    return keys;
}

std::optional<std::string> AccountsMap::emailOfAccount(const std::string& key) const {
    const auto account = root_.find(key);
    if (!account || !account->is(PlistType::dict))
        return std::nullopt;
    const std::string url = decodedUrl(account);
    const auto address = firstEmailAddress(url);
    if (!address)
        return std::nullopt;
    // Lower case, so that URLs differing only in case group under one address in mailAccounts().
    return unicodeLowercased(*address);
}

std::vector<MailAccount> AccountsMap::mailAccounts() const {
    // std::map orders the addresses ascending, and because keys are visited in sorted order, each
    // address's key list is ascending too.
    std::map<std::string, std::vector<std::string>> keysByEmail;
    for (const std::string& key : sortedKeys())
        if (const auto email = emailOfAccount(key))
            keysByEmail[*email].push_back(key);
    std::vector<MailAccount> accounts;
    for (auto& [email, keys] : keysByEmail)
        accounts.push_back({email, std::move(keys)});
    return accounts;
}

std::vector<std::string> AccountsMap::accountKeysForEmail(const std::string& email) const {
    const std::vector<MailAccount> accounts = mailAccounts();
    const std::string lowered = unicodeLowercased(email);
    for (const MailAccount& account : accounts)
        if (account.email == lowered)
            return account.keys;
    const std::string normalized = normalize(email);
    std::vector<std::string> keys;
    for (const MailAccount& account : accounts)
        if (normalize(account.email) == normalized)
            keys.insert(keys.end(), account.keys.begin(), account.keys.end());
    return keys;
}

std::string AccountsMap::normalize(const std::string& email) {
    const std::string lowered = unicodeLowercased(email);
    // The last "@" splits the address; text without one is only lower-cased.
    const std::size_t at = lowered.rfind('@');
    if (at == std::string::npos)
        return lowered;
    const std::string local = lowered.substr(0, at);
    // With no "+", find gives npos and substr keeps the whole local part; "a+b+c@x" becomes "a@x".
    return local.substr(0, local.find('+')) + lowered.substr(at);
}

std::vector<std::string> AccountsMap::accountKeysMatching(const std::string& search) const {
    // An empty needle would be found in every key, so it matches none instead.
    if (search.empty())
        return {};
    const std::string needle = unicodeLowercased(search);
    std::vector<std::string> keys;
    for (const std::string& key : sortedKeys())
        if (unicodeLowercased(key).find(needle) != std::string::npos ||
            unicodeLowercased(decodedUrl(root_.find(key))).find(needle) != std::string::npos)
            keys.push_back(key);
    return keys;
}

std::vector<std::string> AccountsMap::signaturesForAccount(const std::string& key) const {
    const auto account = root_.find(key);
    if (!account || !account->is(PlistType::dict))
        return {};
    const auto signatures = account->find(signaturesKey);
    // A "Signatures" that is not a text list reads as empty here, so callers that must tell the
    // cases apart use canHoldSignatures().
    return signatures ? textList(*signatures).value_or(std::vector<std::string>())
                      : std::vector<std::string>();
}

std::vector<std::string> AccountsMap::accountsContaining(const std::string& uniqueId) const {
    std::vector<std::string> keys;
    for (const std::string& key : sortedKeys())
        if (contains(signaturesForAccount(key), uniqueId))
            keys.push_back(key);
    return keys;
}

bool AccountsMap::canHoldSignatures(const std::string& key) const {
    const auto account = root_.find(key);
    return account && account->is(PlistType::dict) && signaturesOf(*account).has_value();
}

Bytes AccountsMap::assigningToKeys(const std::string& uniqueId, const std::vector<std::string>& keys) const {
    std::vector<std::string> targets;
    for (const std::string& key : keys)
        if (!contains(targets, key) && canHoldSignatures(key) &&
            !contains(signaturesForAccount(key), uniqueId))
            targets.push_back(key);
    // Returning data_ leaves the bytes identical to the input when no account needs the id.
    if (targets.empty())
        return data_;
    return editing(ChangeRule::assign(uniqueId, std::move(targets)));
}

AccountsMap::Assignment AccountsMap::assigningToAccountMatching(const std::string& uniqueId,
                                                                const std::string& search) const {
    const std::vector<std::string> keys = accountKeysMatching(search);
    if (keys.empty())
        throw SpikeError::accountNotFound(search + ": no match");
    if (keys.size() > 1)
        throw SpikeError::accountNotFound(search + ": " + std::to_string(keys.size()) +
                                          " matches, be more specific");
    const std::string& key = keys.front();
    // An account that already lists the id is no error: the input bytes come back with its key.
    if (contains(signaturesForAccount(key), uniqueId))
        return {data_, key};
    if (!canHoldSignatures(key))
        throw SpikeError::accountNotFound(
            search + ": account " + key +
            " cannot hold signatures (not a dict, or Signatures is not a list of texts)");
    return {editing(ChangeRule::assign(uniqueId, {key})), key};
}

Bytes AccountsMap::unassigning(const std::string& uniqueId) const {
    // Only accounts that list the id become targets, so each exists and has a text list.
    std::vector<std::string> targets = accountsContaining(uniqueId);
    if (targets.empty())
        return data_;
    return editing(ChangeRule::remove(uniqueId, std::move(targets)));
}

// Edits copies of the target accounts' nodes (never values read back through accessors),
// writes the whole map in its format and proves the result.
Bytes AccountsMap::editing(const ChangeRule& rule) const {
    Plist root = root_;
    for (const std::string& key : rule.targets) {
        // Every target exists: callers only ever put keys that canHoldSignatures() or
        // accountsContaining() found.
        Plist account = root_.find(key)->copy();
        const auto oldSignatures = account.find(signaturesKey);
        // A missing "Signatures" starts as an empty list, which the assign then fills.
        Plist signatures = oldSignatures ? oldSignatures->copy() : Plist::emptyArray();
        if (rule.kind == ChangeRule::Kind::assign) {
            signatures.append(Plist::fromString(rule.uniqueId));
        } else {
            // Walking from the end keeps removeAt() from shifting the indices still to visit;
            // every occurrence goes, not just the first.
            for (std::size_t i = signatures.size(); i-- > 0;)
                if (signatures.at(i).string() == rule.uniqueId)
                    signatures.removeAt(i);
        }
        account.set(signaturesKey, std::move(signatures));
        root.set(key, std::move(account));
    }
    Bytes bytes = root.serialize(format_);
    // The proof throws before the bytes are returned, so a serialisation that changed anything
    // else never reaches a caller.
    verifyChange(root_, bytes, rule);
    return bytes;
}

void AccountsMap::verifyChange(const PlistNode& old, const Bytes& newData, const ChangeRule& rule) {
    // Parsing the new bytes through the constructor throws plistUnexpectedFormat if they no longer
    // read as a dictionary.
    const AccountsMap edited(newData);
    std::set<std::string> oldKeys;
    for (const auto& entry : old.entries())
        oldKeys.insert(entry.first);
    const std::vector<std::string> newKeys = edited.sortedKeys();
    // The std::set and sortedKeys() both order by byte, so equal account sets line up element by
    // element.
    if (!std::equal(oldKeys.begin(), oldKeys.end(), newKeys.begin(), newKeys.end()))
        throw SpikeError::verificationFailed("AccountsMap.plist account set would change");
    for (const std::string& key : oldKeys) {
        const auto oldValue = old.find(key);
        const auto newValue = edited.root().find(key);
        // Non-target accounts must be present on both sides and exactly equal.
        const bool holds = contains(rule.targets, key) ? targetChangedAsAllowed(oldValue, newValue, rule)
                                                       : oldValue && newValue && *oldValue == *newValue;
        if (!holds)
            throw SpikeError::verificationFailed("AccountsMap.plist account " + key +
                                                 " would change beyond our UUID");
    }
}

} // namespace corvanelle

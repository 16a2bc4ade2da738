#pragma once

#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureEntry.h"
#include "CorvanelleCore/plist/PlistFormat.h"
#include "CorvanelleCore/store/StoreKind.h"
#include "CorvanelleCore/store/StoreLocator.h"
#include "CorvanelleCore/util/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanelle::testing {

// One signatures folder of a store built by MailStoreBuilder. Every call writes at once, so a
// test can change the store between steps.
class MailStore {
public:
    // Mail's build as the builder writes it into signature files.
    static inline const std::string mailBuild = "3901.200.71.1.16";

    // One account of "AccountsMap.plist": its key and the dictionary under it. Absent fields
    // are left out of the dictionary; `otherStrings` are further string keys Mail keeps there.
    struct Account {
        std::string key;
        std::optional<std::string> accountURL;
        std::optional<std::vector<std::string>> signatures;
        std::vector<std::pair<std::string, std::string>> otherStrings;
    };
    // An IMAP account as Mail records it: the address, its "@" written as %40, as the user part
    // of "imap://<user>@imap.<domain>/", and the given signature ids.
    static Account imapAccount(std::string key, const std::string& email,
                               std::vector<std::string> signatures = {});

    MailStore(StoreKind kind, std::int64_t version, std::filesystem::path dir);

    StoreKind kind() const { return kind_; }
    std::int64_t version() const { return version_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path(std::string_view name) const { return dir_ / name; }

    // Any file in the folder, bytes as given.
    MailStore& write(std::string_view name, const Bytes& bytes);
    // "AllSignatures.plist" listing the entries: XML in the layout Mail writes (TAB indents,
    // "<array/>" when empty), or the same converted to binary.
    MailStore& index(const std::vector<SignatureEntry>& entries, PlistFormat format = PlistFormat::xml);
    // "<uniqueId>.mailsignature" as Mail's signature file for the HTML, carrying `marker` ("" for
    // none: a signature of someone else).
    MailStore& signature(const std::string& uniqueId, std::string_view html,
                         std::string_view marker = MailSignatureFile::productMarker);
    // "AccountsMap.plist" with the accounts, keys sorted as Mail writes them.
    MailStore& accountsMap(const std::vector<Account>& accounts, PlistFormat format = PlistFormat::xml);

private:
    StoreKind kind_;
    std::int64_t version_;
    std::filesystem::path dir_;
};

// Mail's folder tree under a temporary home: the local store (Library/Mail/V<n>/MailData/
// Signatures) and the iCloud store (Library/Mobile Documents/com~apple~mail/Data/V<n>/Signatures).
class MailStoreBuilder {
public:
    explicit MailStoreBuilder(std::filesystem::path home);

    const std::filesystem::path& home() const { return home_; }
    StoreLocator locator() const { return StoreLocator(home_); }
    std::filesystem::path root(StoreKind kind) const { return locator().root(kind); }

    // Creates the signatures folder of that version (and its parents).
    MailStore store(StoreKind kind, std::int64_t version = 10) const;
    // Creates a bare folder of that name under the store's root, e.g. a version without signatures.
    std::filesystem::path folder(StoreKind kind, std::string_view name) const;

private:
    std::filesystem::path home_;
};

} // namespace corvanelle::testing

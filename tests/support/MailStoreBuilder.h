#pragma once

#include "CorvanelleCore/Bytes.h"
#include "CorvanelleCore/StoreKind.h"
#include "CorvanelleCore/StoreLocator.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanelle::testing {

// One signatures folder of a store built by MailStoreBuilder. Every call writes at once, so a
// test can change the store between steps.
class MailStore {
public:
    MailStore(StoreKind kind, std::int64_t version, std::filesystem::path dir);

    StoreKind kind() const { return kind_; }
    std::int64_t version() const { return version_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path(std::string_view name) const { return dir_ / name; }

    // Any file in the folder, bytes as given.
    MailStore& write(std::string_view name, const Bytes& bytes);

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

#pragma once

#include "CorvanelleCore/store/ActiveStore.h"
#include "CorvanelleCore/store/StoreAccess.h"
#include "CorvanelleCore/store/StoreInfo.h"
#include "CorvanelleCore/store/StoreKind.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// Finds and inspects Mail's local and iCloud signature stores under a home folder. Only reads;
// keeps no cache, so every call looks at the file system again.
class StoreLocator {
public:
    struct Stores {
        StoreInfo local;
        StoreInfo icloud;
    };

    explicit StoreLocator(std::filesystem::path home);

    const std::filesystem::path& home() const noexcept { return home_; }
    // home/Library/Mail
    std::filesystem::path localRoot() const;
    // home/Library/Mobile Documents/com~apple~mail/Data
    std::filesystem::path icloudRoot() const;
    std::filesystem::path root(StoreKind kind) const;

    // Whether detect() reads the unique ids the index lists (a parse of the whole index).
    enum class IndexIds { read, skip };

    // Inspects one store. Never throws: every problem ends up in the result.
    StoreInfo detect(StoreKind kind, IndexIds ids = IndexIds::read) const;
    // Both stores; the index ids only where activeStore() needs them, when both have an index.
    Stores detectAll() const;

    // Which store Mail uses, decided from two findings alone.
    static ActiveStore activeStore(const StoreInfo& local, const StoreInfo& icloud);

    // The one classification of file errors: EACCES/EPERM give noPermission, ENOENT/ENOTDIR
    // give missing, any other errno or any error that is not a platform error gives noPermission.
    // Never ok.
    static StoreAccess access(const std::exception& error) noexcept;
    static StoreAccess access(std::exception_ptr error) noexcept;

    // The number of a version folder name ("V" and a signed 64-bit decimal), none for other names.
    static std::optional<std::int64_t> versionNumber(std::string_view name) noexcept;
    // The folder name rebuilt from a version number: "V" and the number in plain decimal.
    static std::string versionFolderName(std::int64_t version);
    // The relative path of a version's signatures folder inside the store's root.
    static std::filesystem::path signaturesPath(StoreKind kind, std::int64_t version);

private:
    std::filesystem::path home_;
};

} // namespace corvanelle

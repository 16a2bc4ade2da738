/*
 * Builds signatures folders of a mail store under a test's home: MailStoreBuilder works out each
 * folder from StoreLocator's root and path and creates it, and MailStore writes files into one
 * such folder straight away.
 */
#include "tests/support/MailStoreBuilder.h"

#include <fstream>
#include <stdexcept>

namespace corvanelle::testing {

namespace fs = std::filesystem;

MailStore::MailStore(StoreKind kind, std::int64_t version, fs::path dir)
    : kind_(kind), version_(version), dir_(std::move(dir)) {}

// Truncates any existing file; a failed open or write leaves the stream bad, which the flush check
// turns into an exception, and returning *this lets writes chain.
MailStore& MailStore::write(std::string_view name, const Bytes& bytes) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path(name).string());
    return *this;
}

MailStoreBuilder::MailStoreBuilder(fs::path home) : home_(std::move(home)) {}

MailStore MailStoreBuilder::store(StoreKind kind, std::int64_t version) const {
    // create_directories also succeeds when the folder already exists, so asking twice for one
    // version gives the same folder.
    const fs::path dir = root(kind) / StoreLocator::signaturesPath(kind, version);
    fs::create_directories(dir);
    return MailStore(kind, version, dir);
}

fs::path MailStoreBuilder::folder(StoreKind kind, std::string_view name) const {
    const fs::path dir = root(kind) / name;
    fs::create_directories(dir);
    return dir;
}

} // namespace corvanelle::testing

/*
 * Backs up each store in turn. run creates the backup folder, then backUp copies one store's
 * signatures folder, writes a SHA-256 manifest beside it and compares snapshots of the source and
 * the copy. Failures inside one store are caught and kept in that store's Item, so one bad store
 * never stops the rest. Only a backup folder that cannot be created throws.
 */
#include "CorvanelleCore/store/Backup.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace corvanelle::Backup {

namespace {

namespace fs = std::filesystem;

// Empty input still gives one newline, so the manifest is never a zero-byte file. Each line is
// digest, two spaces, name: {"a.plist": "d1"} gives "d1  a.plist\n".
std::string manifest(const std::map<std::string, std::string>& digests) {
    if (digests.empty())
        return "\n";
    std::string text;
    // std::map orders names byte by byte, which for UTF-8 is code-point order.
    for (const auto& [name, digest] : digests)
        text += digest + "  " + name + "\n";
    return text;
}

// A plain write that replaces whatever file has the name.
void writeFile(const fs::path& file, const std::string& bytes) {
    // O_TRUNC empties an existing file before writing, and the 0666 mode is narrowed by the
    // process umask.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid())
        throw PlatformError::fromErrno("write", file);
    // write may store fewer bytes than asked, so the loop resumes at done until every byte is out,
    // and EINTR retries the same call.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw PlatformError::fromErrno("write", file);
        done += static_cast<std::size_t>(n);
    }
    // release hands the descriptor to an explicit close so that a close failure, which can report
    // a delayed write error, is thrown rather than lost in UniqueFd's destructor.
    if (::close(fd.release()) != 0)
        throw PlatformError::fromErrno("write", file);
}

// The folder itself is followed if it is a link; everything inside it is copied as it is, links
// as links, so a link never pulls files from elsewhere into the backup.
void copyFolder(const fs::path& source, const fs::path& destination) {
    // The new folder takes the source's attributes, and a false result means something already had
    // the name, which is reported as EEXIST.
    if (!fs::create_directory(destination, source))
        throw PlatformError(EEXIST, "create folder", destination);
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
        fs::copy(entry.path(), destination / entry.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

Item backUp(const StoreInfo& store, const fs::path& to) {
    Item item;
    item.kind = store.kind;
    item.source = (store.signaturesDir ? *store.signaturesDir : store.root).string();
    // An unreadable store or one without a signatures folder yields an item with an error and no
    // destination.
    if (store.access != StoreAccess::ok || !store.signaturesDir) {
        item.error = store.access == StoreAccess::noPermission ? "no permission (Full Disk Access missing)"
                                                               : "store missing";
        return item;
    }

    // An icloud store at version 10 gives "icloud-V10-Signatures", and a store without a version
    // gives "-V0-".
    const std::string name =
        std::string(rawValue(store.kind)) + "-V" + std::to_string(store.version.value_or(0)) + "-Signatures";
    const fs::path destination = to / name;
    item.destination = destination.string();
    try {
        std::error_code ignored;
        // symlink_status also sees a dangling link, so anything already at the name, even a broken
        // link, stops the copy before it could overwrite.
        if (fs::symlink_status(destination, ignored).type() != fs::file_type::not_found)
            throw SpikeError::io(destination.string() + " already exists, pick a new backup dir");
        copyFolder(*store.signaturesDir, destination);
        const auto original = FileOps::snapshot(*store.signaturesDir, {});
        const auto copy = FileOps::snapshot(destination, {});
        // The manifest is built from the source's digests. verified then says whether the copy's
        // snapshot matches them exactly.
        writeFile(to / (name + ".sha256"), manifest(original));
        item.fileCount = static_cast<std::int64_t>(copy.size());
        item.verified = original == copy;
    } catch (const std::exception& e) {
        item.error = e.what();
    } catch (...) {
        item.error = "unknown error";
    }
    return item;
}

} // namespace

std::vector<Item> run(const std::vector<StoreInfo>& stores, const fs::path& to) {
    std::error_code error;
    // An existing folder is fine here, and only a creation error aborts the run before any store
    // is touched.
    fs::create_directories(to, error);
    if (error)
        throw PlatformError(error.value(), "create folder", to);

    std::vector<Item> items;
    for (const StoreInfo& store : stores)
        items.push_back(backUp(store, to));
    return items;
}

} // namespace corvanelle::Backup

/*
 * Keeps a one-line record of the serving socket's path beside the lock. write() puts the whole
 * text in a temporary file and renames it over the record, so a reader sees either the old record
 * or the new one. read() accepts only a single absolute path ending in one newline. remove()
 * deletes the record only while it still names the given socket.
 */
#include "Corvanelle/linux/InstanceRecord.h"

#include "Corvanelle/linux/DescriptorIo.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace corvanelle::InstanceRecord {

namespace {

// A socket's path is far shorter; anything longer is not a record of ours.
constexpr std::size_t maxRecordBytes = 4096;

} // namespace

void write(const std::filesystem::path& lockFolder, const std::filesystem::path& socket) {
    const std::filesystem::path record = recordPath(lockFolder);
    const std::filesystem::path temporary = record.string() + ".new";
    const std::string text = socket.string() + "\n";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool written = fd >= 0 && DescriptorIo::writeAll(fd, text);
    // Saved before close() can change it, because it explains a failed open or write.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(temporary.c_str(), record.c_str()) != 0) {
        // A failed rename reports rename's own errno; otherwise the error saved from open or write
        // is reported.
        const int failure = written ? errno : error;
        ::unlink(temporary.c_str());
        throw SingleInstanceError("Cannot record the instance socket in " + record.string() + ": " +
                                  std::strerror(failure));
    }
}

std::optional<std::filesystem::path> read(const std::filesystem::path& lockFolder) {
    const int fd = ::open(recordPath(lockFolder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string text = DescriptorIo::readUpTo(fd, maxRecordBytes);
    ::close(fd);
    // For example "/tmp/a.socket\n" passes and yields "/tmp/a.socket", while "a.socket\n" or a
    // text without its final newline yields none.
    if (text.size() > maxRecordBytes || !text.ends_with('\n') || !text.starts_with('/'))
        return std::nullopt;
    text.pop_back();
    // Once the final newline is gone, no other newline or NUL may remain, so the record is exactly
    // one path.
    if (text.find('\0') != std::string::npos || text.find('\n') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(text);
}

void remove(const std::filesystem::path& lockFolder, const std::filesystem::path& socket) {
    // An absent or unreadable record reads as none, which never equals `socket`, so it is left
    // alone, as is any record that names another socket.
    if (read(lockFolder) == socket)
        ::unlink(recordPath(lockFolder).c_str());
}

} // namespace corvanelle::InstanceRecord

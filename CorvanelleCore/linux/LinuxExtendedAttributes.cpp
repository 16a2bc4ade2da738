/*
 * Copies a file's extended attributes in the user namespace onto an open file descriptor. Names
 * are listed without following a symbolic link, split at their NUL separators and filtered by
 * prefix. Each value is then read through readSized, which sizes its buffer with a probe call, and
 * written with fsetxattr. A file system without extended attributes yields no names, so nothing is
 * copied.
 */
#include "CorvanelleCore/files/ExtendedAttributes.h"
#include "CorvanelleCore/files/PlatformError.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/xattr.h>
#include <vector>

namespace corvanelle {

namespace {

constexpr std::string_view userNamespace = "user.";

// Reads through a size probe; a value that grows between the two calls is read again.
template <class Call> std::string readSized(Call call, const std::filesystem::path& from, const char* what) {
    // A value that grows after the probe makes the second call fail with ERANGE, and the loop
    // probes again. One that shrinks comes back shorter and the buffer is cut to the bytes read: a
    // probe of 12 and a read of 9 leave 9 bytes.
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            throw PlatformError::fromErrno(what, from);
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t read = call(buffer.data(), buffer.size());
        if (read >= 0) {
            buffer.resize(static_cast<std::size_t>(read));
            return buffer;
        }
        if (errno != ERANGE)
            throw PlatformError::fromErrno(what, from);
    }
}

std::vector<std::string> userAttributeNames(const std::filesystem::path& from) {
    std::string names;
    try {
        names = readSized(
            [&](char* buffer, std::size_t size) { return ::llistxattr(from.c_str(), buffer, size); }, from,
            "list extended attributes of");
    } catch (const PlatformError& error) {
        if (error.code() == ENOTSUP)
            return {}; // no extended attributes on this file system
        throw;
    }
    std::vector<std::string> result;
    // The list is NUL-separated, so "system.a\0user.b\0" gives only "user.b". A last name without
    // a terminating NUL is still taken up to the end.
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (name.compare(0, userNamespace.size(), userNamespace) == 0)
            result.push_back(name);
        at = end == std::string::npos ? names.size() : end + 1;
    }
    return result;
}

} // namespace

void copyUserAttributes(const std::filesystem::path& from, int to) {
    for (const std::string& name : userAttributeNames(from)) {
        std::string value;
        try {
            value = readSized(
                [&](char* buffer, std::size_t size) {
                    return ::lgetxattr(from.c_str(), name.c_str(), buffer, size);
                },
                from, ("read extended attribute " + name + " of").c_str());
        } catch (const PlatformError& error) {
            if (error.code() == ENODATA)
                continue; // removed meanwhile
            throw;
        }
        // Flags 0 create the attribute, or replace one already on the target.
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            throw PlatformError::fromErrno("copy extended attribute " + name + " of", from);
    }
}

} // namespace corvanelle

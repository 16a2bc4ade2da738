#pragma once

#include <filesystem>

namespace corvanelle::testing {

// Tests that start processes named "Mail", or that check that none runs, take this lock for
// their whole run: test programs run in parallel, and so do whole test runs of the same user
// (each with its own runtime folder), and one test's stand-in Mail would otherwise be counted,
// or quit, by another. An exclusive lock on a file every run of this user shares, held until
// the object goes away.
class MailProcessLock {
public:
    // Waits for the lock on sharedPath().
    MailProcessLock();
    // Waits for the lock on `file`, created 0600 when missing. Throws std::runtime_error when
    // the file cannot be opened, or is a symbolic link, not a regular file, or another user's
    // (who could otherwise hold it forever or point it elsewhere).
    explicit MailProcessLock(const std::filesystem::path& file);
    ~MailProcessLock();
    MailProcessLock(const MailProcessLock&) = delete;
    MailProcessLock& operator=(const MailProcessLock&) = delete;

    // A fixed path per user id under /tmp, independent of the environment of the run.
    static std::filesystem::path sharedPath();

private:
    int fd_ = -1;
};

} // namespace corvanelle::testing

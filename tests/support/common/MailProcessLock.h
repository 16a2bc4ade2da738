#pragma once

namespace corvanelle::testing {

// Tests that start processes named "Mail", or that check that none runs, take this lock for
// their whole run: the test programs run in parallel, and one test's stand-in Mail would
// otherwise be counted, or quit, by another. An exclusive lock on a file in the runtime folder,
// held until the object goes away.
class MailProcessLock {
public:
    MailProcessLock();
    ~MailProcessLock();
    MailProcessLock(const MailProcessLock&) = delete;
    MailProcessLock& operator=(const MailProcessLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace corvanelle::testing

#pragma once

#include <functional>
#include <string>

namespace corvanelle::testing {

// Runs `body` in a forked child that has given up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, so
// file permissions bind it even when the tests run as root, and returns the text it produced.
// Assertions inside the body do not reach the test: return what you want to check instead.
// Throws std::runtime_error when the child cannot drop the capabilities, throws, or dies.
std::string runUnprivileged(const std::function<std::string()>& body);

// The same, in a child that has also given up CAP_LINUX_IMMUTABLE: it can neither set nor clear
// a file's immutable flag.
std::string runWithoutImmutableRight(const std::function<std::string()>& body);

// While it lives, file permissions bind this thread, and every thread it starts meanwhile, even
// when the tests run as root: CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH leave the effective set
// (they stay permitted and come back at the end). For a whole model in one process, whose
// worker thread must meet the permissions too. Throws std::runtime_error when it cannot.
class FileRightsDropped {
public:
    FileRightsDropped();
    ~FileRightsDropped();
    FileRightsDropped(const FileRightsDropped&) = delete;
    FileRightsDropped& operator=(const FileRightsDropped&) = delete;
};

} // namespace corvanelle::testing

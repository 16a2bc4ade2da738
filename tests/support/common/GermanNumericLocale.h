#pragma once

#include "tests/support/common/TempDir.h"

#include <memory>

namespace corvanelle::testing {

// Switches LC_NUMERIC to de_DE.UTF-8 (decimal comma) for the object's lifetime and back to
// "C" afterwards. Where the system lacks that locale it is compiled into a temporary folder
// with localedef; available() is false when even that fails, and the test should skip.
class GermanNumericLocale {
public:
    GermanNumericLocale();
    ~GermanNumericLocale();
    GermanNumericLocale(const GermanNumericLocale&) = delete;
    GermanNumericLocale& operator=(const GermanNumericLocale&) = delete;

    bool available() const { return available_; }

private:
    std::unique_ptr<TempDir> compiled_;
    bool available_ = false;
};

} // namespace corvanelle::testing

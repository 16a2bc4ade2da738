/*
 * Shows that VerifyReport::ok needs all five checks, fails when accountAssigned is false, and
 * passes when it is either true or unset.
 */
#include "CorvanelleCore/testsig/VerifyReport.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(VerifyReport, OkNeedsTheFiveChecksAndNoLostAccount) {
    VerifyReport report;
    EXPECT_FALSE(report.ok());
    report.fileExists = report.fileHashMatches = report.inIndex = true;
    report.othersFilesUnchanged = report.othersEntriesUnchanged = true;
    EXPECT_TRUE(report.ok());
    report.accountAssigned = true;
    EXPECT_TRUE(report.ok());
    report.accountAssigned = false;
    EXPECT_FALSE(report.ok());
    // Back to unset, so the failing ok() below is due to othersEntriesUnchanged alone.
    report.accountAssigned.reset();
    report.othersEntriesUnchanged = false;
    EXPECT_FALSE(report.ok());
}

} // namespace
} // namespace corvanelle

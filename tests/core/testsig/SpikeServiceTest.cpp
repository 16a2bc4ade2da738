/*
 * Table-checks two static helpers of SpikeService: which names excludedNames returns, and which
 * changes isByteExactSplice accepts.
 */
#include "CorvanelleCore/testsig/SpikeService.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace corvanelle {
namespace {

TEST(SpikeService, ExcludedNames) {
    using Names = std::set<std::string>;
    // The signature file and the index are in both sets; the account map joins only when the flag
    // is true.
    EXPECT_EQ(SpikeService::excludedNames("X.mailsignature", false),
              (Names{"X.mailsignature", "AllSignatures.plist"}));
    EXPECT_EQ(SpikeService::excludedNames("X.mailsignature", true),
              (Names{"X.mailsignature", "AllSignatures.plist", "AccountsMap.plist"}));
}

// By these cases an edit passes when after is before with one run of bytes inserted at one place.
// "ABXYCD" passes, while "AXBCYD" (two places) and "ABXD" (a replaced byte) do not.
TEST(SpikeService, ByteExactSplice) {
    const struct {
        const char* before;
        const char* after;
        bool exact;
    } cases[] = {
        {"ABCD", "ABCD", true},   {"", "XYZ", true},        {"", "", true},
        {"ABCD", "ABC", false},   {"ABCD", "ABXYCD", true}, {"ABCD", "AXBCYD", false},
        {"ABCD", "XYABCD", true}, {"ABCD", "ABCDXY", true}, {"ABCD", "ABXD", false},
        {"AAAA", "AAAAA", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpikeService::isByteExactSplice(c.before, c.after), c.exact)
            << c.before << " -> " << c.after;
}

} // namespace
} // namespace corvanelle

/*
 * Checks the value semantics of SignatureHealth and AccountAssignment and the raw-value mapping of
 * SignatureDamage. Equality takes in the record and the damage list in its order, so the same
 * damages in another order compare unequal, and a healthy state differs from a damaged one with an
 * empty list. installed() gives the record of an installed state and nullopt for notInstalled. Raw
 * values are case-sensitive: "FileMissing" maps to nothing.
 */
#include "CorvanelleCore/installer/SignatureHealth.h"

#include "CorvanelleCore/installer/AccountAssignment.h"
#include "tests/support/store/SampleRecord.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::sampleRecord;

TEST(SignatureHealth, EqualityAndRecord) {
    const InstalledSignature record = sampleRecord();
    InstalledSignature other = record;
    // Changing one field makes the copy a different record, so healthy states built from the two
    // must differ.
    other.version = 8;
    const auto damaged =
        SignatureHealth::damaged(record, {SignatureDamage::fileMissing, SignatureDamage::notListed});
    EXPECT_EQ(damaged,
              SignatureHealth::damaged(record, {SignatureDamage::fileMissing, SignatureDamage::notListed}));
    EXPECT_NE(damaged,
              SignatureHealth::damaged(record, {SignatureDamage::notListed, SignatureDamage::fileMissing}));
    EXPECT_NE(SignatureHealth::healthy(record), SignatureHealth::healthy(other));
    EXPECT_NE(SignatureHealth::healthy(record), SignatureHealth::damaged(record, {}));
    EXPECT_EQ(damaged.installed(), record);
    EXPECT_EQ(SignatureHealth::notInstalled().installed(), std::nullopt);

    EXPECT_EQ(signatureDamageFromRawValue("storeChanged"), SignatureDamage::storeChanged);
    EXPECT_EQ(rawValue(SignatureDamage::fileChanged), "fileChanged");
    EXPECT_EQ(signatureDamageFromRawValue("FileMissing"), std::nullopt);
    EXPECT_EQ(AccountAssignment::assigned("a@b.c"), AccountAssignment::assigned("a@b.c"));
    EXPECT_NE(AccountAssignment::assigned("a@b.c"), AccountAssignment::assigned("x@b.c"));
    EXPECT_NE(AccountAssignment::notFound(), AccountAssignment::noAccess());
}

} // namespace
} // namespace corvanelle

/*
 * Checks the fixed user-facing texts that SpikeError's factory functions produce, and that what()
 * gives the same characters as description(). Also checks that equality compares the error's case
 * together with each of its arguments.
 */
#include "CorvanelleCore/files/SpikeError.h"

#include <gtest/gtest.h>

using corvanelle::SpikeError;

TEST(SpikeError, DescriptionsAreTheFixedTexts) {
    struct Case {
        SpikeError error;
        std::string description;
    };
    // Most factories wrap their argument in a fixed sentence, and verificationFailed keeps its
    // prefix even for an empty argument. io passes its argument through unchanged, including an
    // empty one.
    const Case cases[] = {
        {SpikeError::storeNotFound("x"), "Mail signature store not found: x"},
        {SpikeError::nameNotAllowed("Foo"),
         "Refusing name \"Foo\". The spike only writes a signature named exactly \"Corvanelle Test\"."},
        {SpikeError::foreignFileLocked("/a/b"),
         "/a/b is locked (uchg) and is not ours. We never unlock files we did not create. Unlock it in "
         "Finder > Get Info if you want to continue."},
        {SpikeError::plistUnexpectedFormat("t"), "Unexpected plist format: t"},
        {SpikeError::verificationFailed(""), "Verification failed: "},
        {SpikeError::notOurs("t"), "Refusing to touch a signature that is not ours: t"},
        {SpikeError::accountNotFound("t"), "Account not found in AccountsMap.plist: t"},
        {SpikeError::noState("t"), "No spike state found: t"},
        {SpikeError::io(""), ""},
        {SpikeError::io("whole message"), "whole message"},
        {SpikeError::mailRunning(),
         "Mail is running. Mail keeps its own copy of the signature list and can overwrite our change.\n"
         "Quit Mail yourself (Mail > Quit Mail), then run again.\n"
         "For spike observation only: add --allow-mail-running. This tool never quits Mail."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
        // The two accessors must never disagree, so code reading either one sees the same message.
        EXPECT_STREQ(c.error.what(), c.description.c_str());
    }
}

TEST(SpikeError, FullDiskAccessNamesTheHostTwice) {
    // The host name given as the second argument appears in both step 2 and step 3, and the path
    // appears once in the first line.
    const auto error = SpikeError::fullDiskAccessMissing("/home/u/Library/Mail", "Terminal");
    EXPECT_EQ(error.description(), "No access to /home/u/Library/Mail (Operation not permitted).\n"
                                   "macOS protects Mail's data folder. Fix:\n"
                                   "  1. Open System Settings > Privacy & Security > Full Disk Access.\n"
                                   "  2. Turn on \"Terminal\" (add it with + if it is missing).\n"
                                   "  3. Quit and reopen Terminal, then run this command again.");
}

TEST(SpikeError, EqualityComparesCaseAndEveryPayload) {
    // Equal text in different cases is unequal. fullDiskAccessMissing compares both arguments:
    // only the host differs in the second check.
    EXPECT_NE(SpikeError::storeNotFound("x"), SpikeError::io("x"));
    EXPECT_NE(SpikeError::fullDiskAccessMissing("/p", "A"), SpikeError::fullDiskAccessMissing("/p", "B"));
    EXPECT_EQ(SpikeError::fullDiskAccessMissing("/p", "A"), SpikeError::fullDiskAccessMissing("/p", "A"));
    EXPECT_EQ(SpikeError::mailRunning(), SpikeError::mailRunning());
    EXPECT_NE(SpikeError::notOurs("a"), SpikeError::notOurs("b"));
}

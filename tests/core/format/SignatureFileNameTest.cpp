/*
 * Tests that isSafeUniqueId accepts only ids that name one file inside the signatures folder, and
 * that signatureFileName returns the id plus ".mailsignature" for those and nullopt for the rest.
 */
#include "CorvanelleCore/format/SignatureFileName.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(SignatureFileName, OnlyIdsThatNameOneFileInTheFolder) {
    using namespace std::string_literals;
    struct Case {
        std::string id;
        bool safe;
    };
    // Rejected are the empty id, "." and "..", anything holding a slash, and an embedded NUL; the
    // s suffix keeps that NUL inside the string. Backslashes and leading dots are otherwise
    // allowed.
    const Case cases[] = {
        {"0C6D9E5A-6C3B-4B8E-9C59-2D4E7B1F0A11", true},
        {"...", true}, // a plain (hidden) name, not a folder reference
        {".hidden", true},
        {"a b\\c", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../AccountsMap", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"abc\0def"s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(isSafeUniqueId(c.id), c.safe);
        if (c.safe)
            EXPECT_EQ(signatureFileName(c.id), c.id + ".mailsignature");
        else
            EXPECT_EQ(signatureFileName(c.id), std::nullopt);
    }
}

} // namespace
} // namespace corvanelle

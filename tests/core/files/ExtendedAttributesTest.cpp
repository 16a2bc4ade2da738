/*
 * Checks that copyUserAttributes carries every user.* extended attribute of a file onto an open
 * descriptor and nothing in trusted.*. It also checks that a source with no attributes removes
 * none already on the target, and that a missing source throws PlatformError. A further test
 * checks that FileOps::atomicWrite keeps those attributes on the file it replaces. The fixture
 * writes the file with three attributes, and skips when the temporary folder's file system refuses
 * user attributes.
 */
#include "CorvanelleCore/files/ExtendedAttributes.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

using Attributes = std::map<std::string, std::string>;

// The file's attributes in the given namespace ("user." or "trusted.").
Attributes attributesOf(const fs::path& file, const std::string& prefix = "user.") {
    // The list comes back as NUL-terminated names packed one after another; on failure length is
    // -1 and the loop does not run.
    char names[4096];
    const ssize_t length = ::llistxattr(file.c_str(), names, sizeof names);
    Attributes result;
    // Each step moves past one name and its terminating NUL.
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        // An rfind starting at position 0 is a starts-with test on the namespace prefix.
        if (name.rfind(prefix, 0) != 0)
            continue;
        char value[4096];
        const ssize_t size = ::lgetxattr(file.c_str(), name.c_str(), value, sizeof value);
        // A failed read gives an empty value rather than a negative length.
        result[name] = std::string(value, size < 0 ? 0 : static_cast<std::size_t>(size));
    }
    return result;
}

bool setAttribute(const fs::path& file, const std::string& name, const std::string& value) {
    // The l-variants act on a link itself, not its target; flags 0 creates or replaces the
    // attribute.
    return ::lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

struct ExtendedAttributesTest : ::testing::Test {
    testing::TempDir temp;
    fs::path file = temp.path() / "AllSignatures.plist";
    // An empty value and one with an embedded NUL show that values are copied by length, not up to
    // the first NUL.
    const Attributes noted{{"user.empty", ""},
                           {"user.note", "kept by another program"},
                           {"user.binary", std::string("\0\xFF\x01", 3)}};

    void SetUp() override {
        testing::writeBytes(file, "old");
        // A probe attribute tells a file system without support (ENOTSUP) apart; it is removed
        // again so that only the three noted attributes remain.
        if (!setAttribute(file, "user.probe", "x") && errno == ENOTSUP)
            GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";
        ::lremovexattr(file.c_str(), "user.probe");
        for (const auto& [name, value] : noted)
            ASSERT_TRUE(setAttribute(file, name, value)) << name;
    }
};

TEST_F(ExtendedAttributesTest, CopiesEveryUserAttributeAndNothingElse) {
    // Root may set trusted.* attributes; they are not ours to carry over.
    const bool trusted = setAttribute(file, "trusted.corvanelle-test", "t");
    const fs::path copy = temp.path() / "copy";
    testing::writeBytes(copy, "new");
    // copyUserAttributes writes onto a descriptor, so the copy is opened read-write.
    const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    copyUserAttributes(file, fd);
    ::close(fd);
    EXPECT_EQ(attributesOf(copy), noted);
    if (trusted) {
        // This is checked only when root could set the trusted attribute on the source.
        EXPECT_TRUE(attributesOf(copy, "trusted.").empty());
    }

    const fs::path bare = temp.path() / "bare";
    testing::writeBytes(bare, "");
    // The copy is opened again, already holding the three attributes, to show that copying from a
    // bare file leaves them in place.
    const int other = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    copyUserAttributes(bare, other);
    ::close(other);
    EXPECT_EQ(attributesOf(copy), noted) << "a file without attributes adds none";

    // A missing source throws even before the descriptor of -1 would matter.
    EXPECT_THROW(copyUserAttributes(temp.path() / "missing", -1), PlatformError);
}

TEST_F(ExtendedAttributesTest, AReplacedFileKeepsItsUserAttributes) {
    // The write puts a new file under the name, yet the three attributes are still there
    // afterwards.
    FileOps::atomicWrite("new bytes", file, 0600);
    EXPECT_EQ(FileOps::readFile(file), "new bytes");
    EXPECT_EQ(attributesOf(file), noted);
}

} // namespace
} // namespace corvanelle

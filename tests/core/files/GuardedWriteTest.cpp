#include "CorvanelleCore/files/GuardedWrite.h"

#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvanelle;

namespace {

struct GuardedWriteTest : ::testing::Test {
    corvanelle::testing::TempDir dir;
    std::filesystem::path file = dir.path() / "AllSignatures.plist";
};

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(GuardedWriteTest, ReplacesWhileTheFileIsAsRead) {
    FileOps::atomicWriteUncoordinated("old", file, 0644);
    writeIfUnchanged(file, Bytes("old"), "new");
    EXPECT_EQ(FileOps::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0644u) << "an existing file keeps its mode";
}

TEST_F(GuardedWriteTest, CreatesAMissingFileAtItsMode) {
    writeIfUnchanged(file, std::nullopt, "new");
    EXPECT_EQ(FileOps::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(GuardedWriteTest, NeverOverwritesAChangeMadeBetweenReadAndWrite) {
    struct Case {
        const char* name;
        std::optional<Bytes> before;
        std::optional<Bytes> otherWriter; // none: the other writer deletes the file
    };
    const Case cases[] = {
        {"changed", Bytes("old"), Bytes("theirs")},
        {"deleted", Bytes("old"), std::nullopt},
        {"created", std::nullopt, Bytes("theirs")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.before)
            FileOps::atomicWriteUncoordinated(*c.before, file, 0600);
        FileCoordination::Scope otherWriter([&](const std::filesystem::path& target, CoordinationIntent) {
            if (c.otherWriter)
                FileOps::atomicWriteUncoordinated(*c.otherWriter, target, 0600);
            else
                std::filesystem::remove(target);
        });
        try {
            writeIfUnchanged(file, c.before, "ours");
            FAIL() << "the other writer's change was overwritten";
        } catch (const SpikeError& error) {
            EXPECT_EQ(error.kind(), SpikeError::Kind::verificationFailed);
            EXPECT_NE(error.text().find("AllSignatures.plist"), std::string::npos) << error.text();
        }
        EXPECT_EQ(readIfPresent(file), c.otherWriter);
    }
}

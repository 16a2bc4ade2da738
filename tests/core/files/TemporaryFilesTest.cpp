/*
 * Tests the names of temporary files written beside a target and the cleanup of stale ones.
 * nameBeside gives a name in the target's folder, and targetOf maps such a name back to its target
 * and rejects anything else. removeStale deletes, in one folder, files whose names map to one of
 * the listed targets and returns the names it removed. A directory with such a name is left in
 * place.
 */
#include "CorvanelleCore/files/TemporaryFiles.h"

#include "CorvanelleCore/files/DirectoryListing.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFiles, NamesStandForTheirTargetAndNothingElseDoes) {
    // Targets of up to 200 characters come back whole. The 250-character one comes back cut to its
    // first 200.
    const std::string longName(250, 'x');
    for (const std::string& target : {std::string("AllSignatures.plist"), std::string("a"), longName}) {
        const fs::path name = TemporaryFiles::nameBeside(fs::path("/store") / target);
        EXPECT_EQ(name.parent_path(), "/store");
        EXPECT_EQ(TemporaryFiles::targetOf(name.filename().string()), target.substr(0, 200)) << name;
    }
    // Each rejected name breaks one part of the form the accepted names show: a leading dot, a
    // non-empty target, a dot, twelve characters from 0-9 and A-F, and ".tmp". The rejections
    // cover no random part, a wrong suffix, a G, no leading dot, an empty target and a missing
    // dot.
    for (const char* other :
         {"AllSignatures.plist", ".AllSignatures.plist.tmp", ".x.0123456789AB.txt", ".x.0123456789AG.tmp",
          "x.0123456789AB.tmp", "..0123456789AB.tmp", ".x0123456789AB.tmp"})
        EXPECT_EQ(TemporaryFiles::targetOf(other), std::nullopt) << other;
}

TEST(TemporaryFiles, OnlyOurLeftoversOfTheNamedTargetsAreRemoved) {
    testing::TempDir dir;
    const auto put = [&](const fs::path& name) { testing::writeBytes(dir.path() / name, "x"); };
    const fs::path index = TemporaryFiles::nameBeside(dir.path() / "AllSignatures.plist").filename();
    const fs::path map = TemporaryFiles::nameBeside(dir.path() / "AccountsMap.plist").filename();
    const fs::path other = TemporaryFiles::nameBeside(dir.path() / "Work.mailsignature").filename();
    for (const fs::path& name : {index, map, other, fs::path("AllSignatures.plist"), fs::path("notes.tmp")})
        put(name);
    // A directory bearing a temporary name of a listed target must survive.
    const fs::path folderNamedLikeOne = TemporaryFiles::nameBeside(dir.path() / "AllSignatures.plist");
    fs::create_directory(folderNamedLikeOne);

    const auto removed =
        TemporaryFiles::removeStale(dir.path(), {"AllSignatures.plist", "AccountsMap.plist"});
    EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()),
              (std::set<std::string>{index.string(), map.string()}));
    auto left = listEntryNames(dir.path());
    std::sort(left.begin(), left.end());
    auto expected = std::vector<std::string>{other.string(), "AllSignatures.plist", "notes.tmp",
                                             folderNamedLikeOne.filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // A missing folder is no error and yields an empty list.
    EXPECT_EQ(TemporaryFiles::removeStale(dir.path() / "missing", {"AllSignatures.plist"}),
              std::vector<std::string>{});
}

} // namespace
} // namespace corvanelle

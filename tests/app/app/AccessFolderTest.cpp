#include "Corvanelle/app/AccessFolder.h"

#include "tests/support/common/TempDir.h"
#include "tests/support/common/Unprivileged.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* restricted; // the folder under the home whose mode the case sets; none: none
    fs::perms mode;
    bool withStore;   // Mail's folder tree down to the signatures folder exists
    const char* found; // "<blocked> | <shown>", relative to the home ("." for the home)
};

// The permissions bind only in a child without the file rights, as the tests may run as root.
std::string find(const fs::path& home) {
    return testing::runUnprivileged([&] {
        const AccessFolder folder = AccessFolder::find(StoreLocator(home));
        return folder.blocked.lexically_relative(home).string() + " | " +
               folder.shown.lexically_relative(home).string();
    });
}

TEST(AccessFolder, NamesTheFirstFolderThatRefusesAndTheExistingOneAboveIt) {
    const fs::perms none = fs::perms::none;
    const fs::perms listOnly = fs::perms::owner_read; // lists, but cannot be entered
    const Case cases[] = {
        {"all readable", nullptr, none, true, "Library/Mail | Library"},
        {"Library closed", "Library", none, true, "Library | ."},
        {"Library lists but cannot be entered", "Library", listOnly, true, "Library | ."},
        {"Mail closed", "Library/Mail", none, true, "Library/Mail | Library"},
        {"signatures folder closed", "Library/Mail/V10/MailData/Signatures", none, true,
         "Library/Mail/V10/MailData/Signatures | Library/Mail/V10/MailData"},
        {"no Mail folder at all", nullptr, none, false, "Library/Mail | ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir home;
        if (c.withStore)
            fs::create_directories(home.path() / "Library/Mail/V10/MailData/Signatures");
        if (c.restricted)
            fs::permissions(home.path() / c.restricted, c.mode);
        EXPECT_EQ(find(home.path()), c.found);
        if (c.restricted) // the temporary folder is removed as the tests run
            fs::permissions(home.path() / c.restricted, fs::perms::owner_all);
    }
}

} // namespace
} // namespace corvanelle

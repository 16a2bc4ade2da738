/*
 * Checks which signatures store SpikeService::resolve picks for each StoreChoice, the error it
 * gives when it cannot pick, and how an unreadable local store is reported. Stores are built in a
 * temporary SpikeHome. The unreadable cases clear the local root's permissions, run the call
 * unprivileged and restore the permissions afterwards.
 */
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/SpikeHome.h"

#include <functional>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::MailStoreBuilder;
using testing::spikeErrorOf;
using testing::SpikeHome;

// The store resolve() picks for each choice, as "<kind> <folder under the home>", or its error.
TEST(SpikeResolve, ChoosesTheStoreOrSaysWhyNot) {
    // Expected answers for a successful resolve: the store kind, then its signatures folder
    // relative to the home.
    const std::string local = "local Library/Mail/V10/MailData/Signatures";
    const std::string icloud = "icloud Library/Mobile Documents/com~apple~mail/Data/V7/Signatures";
    const struct {
        const char* what;
        std::function<void(const MailStoreBuilder&)> arrange;
        StoreChoice choice;
        bool localUnreadable;
        std::string expected; // "<root>" stands for the chosen store's root
    } cases[] = {
        {"local asked",
         [](const auto& m) {
             m.store(StoreKind::local);
             m.store(StoreKind::icloud, 7);
         },
         StoreChoice::local, false, local},
        {"iCloud asked",
         [](const auto& m) {
             m.store(StoreKind::local);
             m.store(StoreKind::icloud, 7);
         },
         StoreChoice::icloud, false, icloud},
        {"auto, only local has an index",
         [](const auto& m) {
             // For the automatic choice only a store with an index counts, so an empty index here
             // makes local the one picked.
             m.store(StoreKind::local).index({});
             m.store(StoreKind::icloud, 7);
         },
         StoreChoice::automatic, false, local},
        {"auto, only iCloud has an index",
         [](const auto& m) {
             m.store(StoreKind::local);
             m.store(StoreKind::icloud, 7).index({});
         },
         StoreChoice::automatic, false, icloud},
        {"auto, no index anywhere", [](const auto& m) { m.store(StoreKind::local); }, StoreChoice::automatic,
         false, "storeNotFound: could not decide between local and iCloud store; pass --store"},
        {"iCloud asked, no container", [](const auto& m) { m.store(StoreKind::local); }, StoreChoice::icloud,
         false, "storeNotFound: icloud store at <root>"},
        {"local asked, version without signatures", [](const auto& m) { m.folder(StoreKind::local, "V10"); },
         StoreChoice::local, false, "storeNotFound: local store at <root>"},
        {"local asked, unreadable", [](const auto& m) { m.store(StoreKind::local).index({}); },
         StoreChoice::local, true, "fullDiskAccessMissing: <root>"},
        {"auto, local unreadable and no iCloud index",
         [](const auto& m) { m.store(StoreKind::local).index({}); }, StoreChoice::automatic, true,
         "fullDiskAccessMissing: <root>"},
        {"auto, local unreadable, iCloud index",
         [](const auto& m) {
             // Local unreadable but iCloud indexed: the automatic choice goes to iCloud instead of
             // failing on access.
             m.store(StoreKind::local).index({});
             m.store(StoreKind::icloud, 7).index({});
         },
         StoreChoice::automatic, true, icloud},
    };
    for (const auto& c : cases) {
        SpikeHome home;
        c.arrange(home.mail());
        const SpikeService service = home.service();
        // Gives the chosen store as kind plus folder relative to the home, or the error text.
        // spikeErrorOf returns "no error" when nothing throws.
        const auto resolved = [&] {
            std::string described;
            const std::string error = spikeErrorOf([&] {
                const StoreInfo store = service.resolve(c.choice);
                described = std::string(rawValue(store.kind)) + " " +
                            store.signaturesDir->lexically_relative(home.mail().home()).string();
            });
            return error == "no error" ? described : error;
        };
        const fs::path localRoot = home.mail().root(StoreKind::local);
        std::string result;
        if (c.localUnreadable) {
            // Clearing every permission bit on the local root makes it unreadable only to the
            // unprivileged run. owner_all is put back right after.
            fs::permissions(localRoot, fs::perms::none, fs::perm_options::replace);
            result = testing::runUnprivileged(resolved);
            fs::permissions(localRoot, fs::perms::owner_all, fs::perm_options::replace);
        } else {
            result = resolved();
        }
        std::string expected = c.expected;
        // "<root>" is 6 characters long. It is replaced by the root of the asked store: iCloud for
        // an iCloud choice, local for the other choices.
        if (const auto at = expected.find("<root>"); at != std::string::npos)
            expected.replace(at, 6,
                             home.mail()
                                 .root(c.choice == StoreChoice::icloud ? StoreKind::icloud : StoreKind::local)
                                 .string());
        EXPECT_EQ(result, expected) << c.what;
    }
}

TEST(SpikeResolve, FullDiskAccessNamesTheHost) {
    SpikeHome home;
    home.mail().store(StoreKind::local).index({});
    const fs::path localRoot = home.mail().root(StoreKind::local);
    fs::permissions(localRoot, fs::perms::none, fs::perm_options::replace);
    const std::string host = testing::runUnprivileged([&] {
        try {
            home.service().resolve(StoreChoice::local);
        } catch (const SpikeError& e) {
            return e.host();
        }
        return std::string("no error");
    });
    fs::permissions(localRoot, fs::perms::owner_all, fs::perm_options::replace);
    // Besides its text, the access error carries a host name, which under this test is expected to
    // be Terminal.
    EXPECT_EQ(host, "Terminal");
}

TEST(SpikeResolve, WithMailRunningAndNoAccessTheAccessErrorComesFirst) {
    SpikeHome home;
    home.mail().store(StoreKind::local).index({});
    const fs::path localRoot = home.mail().root(StoreKind::local);
    fs::permissions(localRoot, fs::perms::none, fs::perm_options::replace);
    const std::string error = testing::runUnprivileged([&] {
        // Mail is running here as well, yet the access error wins, so store resolution runs before
        // the running check.
        return spikeErrorOf(
            [&] { home.service(true).install(InstallOptions("Corvanelle Test", "<p>x</p>")); });
    });
    fs::permissions(localRoot, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(error, "fullDiskAccessMissing: " + localRoot.string());
}

} // namespace
} // namespace corvanelle

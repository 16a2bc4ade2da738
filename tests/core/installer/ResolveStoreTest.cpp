/*
 * Checks which Mail signature store resolveStore() picks, or which error it reports, across nine
 * arrangements of the local and iCloud stores in a fresh temporary home. Each case builds folders
 * and index files with MailStoreBuilder, can make the local root unreadable, then builds a
 * SignatureInstaller on that home and compares the string from resolved() with the expected one.
 * The cases show the rules. When exactly one store holds an index, that store wins, and with no
 * index anywhere a local signatures folder wins. An unreadable local store gives iCloud only if
 * iCloud has an index and FDA_MISSING otherwise, and no usable signatures folder gives
 * MAIL_NOT_CONFIGURED.
 */
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/MailStoreBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::MailStoreBuilder;
using testing::TempDir;

// The store resolveStore() picks, as "<kind> <signatures folder under the home>", or the
// report code of the error it throws.
std::string resolved(const SignatureInstaller& installer) {
    try {
        const StoreInfo store = installer.resolveStore();
        // The folder is made relative to the home so the expected strings do not depend on where
        // the temporary folder lives.
        return std::string(rawValue(store.kind)) + " " +
               store.signaturesDir->lexically_relative(installer.locator.home()).string();
    } catch (const InstallerError& e) {
        return std::string(e.reportCode());
    }
}

TEST(SignatureInstaller, ResolveStore) {
    const std::string localV10 = "local Library/Mail/V10/MailData/Signatures";
    const std::string icloudV7 = "icloud Library/Mobile Documents/com~apple~mail/Data/V7/Signatures";
    struct Case {
        const char* what;
        std::function<void(const MailStoreBuilder&)> arrange;
        bool localUnreadable; // local root at mode 000, resolved without root's overrides
        std::string expected;
    };
    // Writing this file, with placeholder content "x", is what gives a store an index in these
    // cases.
    const auto index = "AllSignatures.plist";
    const Case cases[] = {
        {"active local",
         [&](const MailStoreBuilder& mail) {
             mail.store(StoreKind::local).write(index, "x");
             mail.store(StoreKind::icloud, 7);
         },
         false, localV10},
        {"active iCloud",
         [&](const MailStoreBuilder& mail) {
             mail.store(StoreKind::local);
             mail.store(StoreKind::icloud, 7).write(index, "x");
         },
         false, icloudV7},
        {"local unreadable, iCloud index: iCloud without Full Disk Access",
         [&](const MailStoreBuilder& mail) {
             mail.store(StoreKind::local).write(index, "x");
             mail.store(StoreKind::icloud, 7).write(index, "x");
         },
         true, icloudV7},
        {"unknown verdict, local folder without index",
         [&](const MailStoreBuilder& mail) {
             mail.store(StoreKind::local);
             mail.store(StoreKind::icloud, 7);
         },
         false, localV10},
        {"local unreadable, no iCloud index",
         [&](const MailStoreBuilder& mail) {
             mail.store(StoreKind::local).write(index, "x");
             mail.store(StoreKind::icloud, 7);
         },
         true, "FDA_MISSING"},
        {"local missing, iCloud folder without index",
         [&](const MailStoreBuilder& mail) { mail.store(StoreKind::icloud, 7); }, false, icloudV7},
        {"local without version folders, iCloud folder without index",
         [&](const MailStoreBuilder& mail) {
             // Only the bare V10 folder exists locally, with no MailData/Signatures below it, so
             // the local store does not count and iCloud is taken.
             mail.folder(StoreKind::local, "V10");
             mail.store(StoreKind::icloud, 7);
         },
         false, icloudV7},
        {"neither store", [](const MailStoreBuilder&) {}, false, "MAIL_NOT_CONFIGURED"},
        {"local version without signatures, no iCloud",
         [&](const MailStoreBuilder& mail) { mail.folder(StoreKind::local, "V10/MailData"); }, false,
         "MAIL_NOT_CONFIGURED"},
    };
    for (const Case& c : cases) {
        // A fresh home per case keeps one case's folders and permissions from reaching the next.
        TempDir home;
        const MailStoreBuilder mail(home.path());
        c.arrange(mail);
        const SignatureInstaller installer(mail.locator(), home.path() / "installed.json",
                                           "3901.200.71.1.16");
        std::string outcome;
        if (c.localUnreadable) {
            // The root must exist before chmod; create_directories does nothing when the
            // arrangement already made it.
            fs::create_directories(mail.root(StoreKind::local));
            ::chmod(mail.root(StoreKind::local).c_str(), 0);
            // Mode 000 only denies access to a process without root's overrides, so the lookup
            // runs inside runUnprivileged and hands its outcome back as a string.
            outcome = testing::runUnprivileged([&] { return resolved(installer); });
        } else {
            outcome = resolved(installer);
        }
        EXPECT_EQ(outcome, c.expected) << c.what;
    }
}

} // namespace
} // namespace corvanelle

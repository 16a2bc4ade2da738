/*
 * Checks StatusPresentation::make, which turns a HelperStatus into everything the status card
 * shows: title, detail, symbol, tint, an optional action and an attention flag. It also checks
 * that every bundled icon is a valid SVG. make can also take a version and a folder path. The
 * table test calls make once bare and once with version 7. That shows the version leaves title,
 * symbol and attention alone, and changes the detail only for "up to date". Separate tests then
 * pin the versioned detail and the folder-dependent text of the missing-access status.
 */
#include "Corvanelle/ui/StatusPresentation.h"

#include <QDir>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using Action = StatusPresentation::Action;
using Tint = StatusPresentation::Tint;

// Each row lists a status with the texts, icon, tint and action it must get. Statuses with no
// action have a null label.
TEST(StatusPresentation, EveryStatusHasItsTextsSymbolTintAndAction) {
    struct Case {
        HelperStatus status;
        const char* title;
        const char* detail;
        const char* symbol;
        Tint tint;
        // When label is null, kind is value-initialised and never compared.
        const char* label; // none: no action
        Action kind;
    };
    // The failed rows use an empty code and a code holding markup and "%1". In each case the
    // detail is the code exactly as given, with no formatting or escaping.
    const Case cases[] = {
        {HelperStatus::waitingForMail(PendingWrite::install), "Ready to install",
         "Quit Mail and Corvanelle adds your signature.", "arrow.down.circle.fill", Tint::blue,
         "Quit Mail and install", Action::quitMail},
        {HelperStatus::waitingForMail(PendingWrite::update), "New version ready",
         "It goes in the next time Mail quits.", "arrow.down.circle.fill", Tint::blue, "Quit Mail and update",
         Action::quitMail},
        {HelperStatus::waitingForMail(PendingWrite::repair), "Signature was changed",
         "It goes back in the next time Mail quits.", "arrow.uturn.backward.circle.fill", Tint::orange,
         "Quit Mail and restore", Action::quitMail},
        {HelperStatus::waitingForMail(PendingWrite::assign),
         "Signature up to date",
         "Next time Mail quits, it gets set as your default.",
         "checkmark.circle.fill",
         Tint::green,
         nullptr,
         {}},
        {HelperStatus::failed("MAIL_LOCKED"), "Something went wrong", "MAIL_LOCKED",
         "exclamationmark.triangle.fill", Tint::red, "Try again", Action::retry},
        {HelperStatus::failed(""), "Something went wrong", "", "exclamationmark.triangle.fill", Tint::red,
         "Try again", Action::retry},
        {HelperStatus::failed("<b>%1 & co</b>"), "Something went wrong", "<b>%1 & co</b>",
         "exclamationmark.triangle.fill", Tint::red, "Try again", Action::retry},
        {HelperStatus::notConnected(), "Not connected", "Connect Corvanelle with your personal link.", "link",
         Tint::secondary, "Set up\u2026", Action::setup},
        {HelperStatus::needsReconnect(), "Link no longer valid", "Open your newest Corvanelle link again.",
         "link.badge.plus", Tint::orange, "Enter link\u2026", Action::setup},
        {HelperStatus::notPublished(),
         "Waiting for your signature",
         "Your admin hasn't published it yet. It installs as soon as they do.",
         "hourglass",
         Tint::secondary,
         nullptr,
         {}},
        {HelperStatus::upToDate(),
         "Signature up to date",
         "Your signature is in Apple Mail.",
         "checkmark.circle.fill",
         Tint::green,
         nullptr,
         {}},
        {HelperStatus::damaged(), "Signature was changed", "It was changed or removed in Mail.",
         "exclamationmark.circle.fill", Tint::orange, "Restore signature", Action::restore},
        {HelperStatus::needsFullDiskAccess(), "Needs access to Mail's folder",
         "So Corvanelle can write your signature into Apple Mail.", "lock.circle.fill", Tint::orange,
         "Open in File Manager", Action::openSettings},
        {HelperStatus::mailNotConfigured(), "Apple Mail isn't set up",
         "Add your email account in Mail, then check again.", "envelope.badge", Tint::orange, "Check again",
         Action::retry},
        {HelperStatus::keyringLocked(), "Keyring locked",
         "Corvanelle keeps its connection in your keyring. Unlock it to keep your signature up to date.",
         "lock.circle.fill", Tint::orange, "Unlock Keyring\u2026", Action::unlockKeyring},
        {HelperStatus::keyringUnavailable(), "Keyring not available",
         "Corvanelle keeps its connection in your keyring, which isn't running yet. Start it, then try again.",
         "exclamationmark.triangle.fill", Tint::orange, "Try again", Action::retry},
    };
    for (const Case& c : cases) {
        // Prints the status so a failing row can be identified.
        SCOPED_TRACE(::testing::PrintToString(c.status));
        const auto p = StatusPresentation::make(c.status);
        EXPECT_EQ(p.title, QString(c.title));
        EXPECT_EQ(p.detail, QString(c.detail));
        EXPECT_EQ(p.symbol, QString(c.symbol));
        EXPECT_EQ(p.tint, c.tint);
        // This is an ASSERT so that the p.action dereference below is never reached when there is
        // no action.
        ASSERT_EQ(p.action.has_value(), c.label != nullptr);
        if (c.label) {
            EXPECT_EQ(p.action->label, QString(c.label));
            EXPECT_EQ(p.action->kind, c.kind);
        }
        // Across every row, a status needs attention exactly when it offers an action.
        EXPECT_EQ(p.needsAttention, c.label != nullptr);
        // The icon path derived from the symbol must name a resource that parses as SVG.
        EXPECT_TRUE(QSvgRenderer(p.iconPath()).isValid()) << p.iconPath().toStdString();

        // The version changes only the detail of "up to date".
        const auto versioned = StatusPresentation::make(c.status, 7);
        EXPECT_EQ(versioned.title, p.title);
        EXPECT_EQ(versioned.symbol, p.symbol);
        EXPECT_EQ(versioned.needsAttention, p.needsAttention);
        // Only the "up to date" detail depends on the version (see the next test), so it is left
        // out here.
        if (c.status != HelperStatus::upToDate()) {
            EXPECT_EQ(versioned.detail, p.detail);
        }
    }
}

TEST(StatusPresentation, UpToDateNamesTheVersion) {
    // The version is written in full decimal. Zero and INT64_MAX show it is neither dropped nor
    // cut down to a narrower integer.
    EXPECT_EQ(StatusPresentation::make(HelperStatus::upToDate(), 7).detail,
              QString("Version 7 is in Apple Mail."));
    EXPECT_EQ(StatusPresentation::make(HelperStatus::upToDate(), 0).detail,
              QString("Version 0 is in Apple Mail."));
    EXPECT_EQ(StatusPresentation::make(HelperStatus::upToDate(), INT64_MAX).detail,
              QString("Version 9223372036854775807 is in Apple Mail."));
}

TEST(StatusPresentation, MissingAccessNamesTheFolderAndHowToOpenIt) {
    // The version 3 plays no part in this status's detail. Only the folder does.
    const auto p = StatusPresentation::make(HelperStatus::needsFullDiskAccess(), 3, "/home/ann/Library/Mail");
    // The folder is wrapped in a first-strong isolate (U+2068 … U+2069), so a path with
    // right-to-left text cannot reorder the sentence around it.
    EXPECT_EQ(p.detail,
              QString("Corvanelle can't read \u2068/home/ann/Library/Mail\u2069, so it can't write your "
                      "signature into Apple Mail."));
    EXPECT_EQ(p.help, QString("Make the folder readable for you: Properties \u203A Permissions in the file "
                              "manager, or \u201Cchmod u+rwx\u201D in a terminal."));
    // Only that status has a line of help; the folder changes no other status.
    const auto other = StatusPresentation::make(HelperStatus::damaged(), 3, "/home/ann/Library/Mail");
    // Passing a folder to another status gives the same detail as passing none.
    EXPECT_EQ(other.detail, StatusPresentation::make(HelperStatus::damaged()).detail);
    // help is empty for every status but missing access.
    EXPECT_FALSE(other.help);
}

TEST(StatusPresentation, EveryIconRenders) {
    const QStringList icons = QDir(":/icons").entryList({"*.svg"});
    // At least 12 icons are bundled, and each one is checked below.
    EXPECT_GE(icons.size(), 12);
    for (const QString& name : icons) {
        QSvgRenderer renderer(":/icons/" + name);
        EXPECT_TRUE(renderer.isValid()) << name.toStdString();
        // Every icon is drawn on the same 24 × 24 grid.
        EXPECT_EQ(renderer.defaultSize(), QSize(24, 24)) << name.toStdString();
    }
    // The menu-bar icons.
    for (const char* symbol : {"signature", "exclamationmark.circle"})
        EXPECT_TRUE(QSvgRenderer(StatusPresentation::iconPath(symbol)).isValid()) << symbol;
}

} // namespace
} // namespace corvanelle

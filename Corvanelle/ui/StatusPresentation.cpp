/*
 * Maps each engine status onto what the interface shows for it: a translated title and detail, an
 * icon name, a tint and at most one button whose action fixes the status. make() picks the case
 * from the status kind, and for a status waiting on Mail also from the pending write. Every case
 * is built through shown(), which keeps needsAttention in step with the button. iconPath() turns
 * the icon name into a resource path, and color() turns the tint into a colour, taking the
 * secondary one from the running application's palette.
 */
#include "Corvanelle/ui/StatusPresentation.h"

#include "Corvanelle/text/DisplayText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace corvanelle {

namespace {

// All texts of this file, button labels passed through button() included, are looked up under the
// one translation context "StatusPresentation".
QString tr(const char* text) {
    return QCoreApplication::translate("StatusPresentation", text);
}

// Every presentation is built here, so needsAttention is true exactly when a button is given; help
// stays unset, and only the missing-access case adds it afterwards. The symbol is read as Latin-1
// because every icon name passed in is a plain ASCII literal.
StatusPresentation shown(QString title, QString detail, const char* symbol, StatusPresentation::Tint tint,
                         std::optional<StatusPresentation::Button> action = std::nullopt) {
    StatusPresentation presentation;
    presentation.title = std::move(title);
    presentation.detail = std::move(detail);
    presentation.symbol = QString::fromLatin1(symbol);
    presentation.tint = tint;
    presentation.needsAttention = action.has_value();
    presentation.action = std::move(action);
    return presentation;
}

StatusPresentation::Button button(const char* label, StatusPresentation::Action kind) {
    return {tr(label), kind};
}

} // namespace

StatusPresentation StatusPresentation::make(const HelperStatus& status, std::optional<std::int64_t> version,
                                            const QString& accessFolder) {
    using Kind = HelperStatus::Kind;
    switch (status.kind()) {
    case Kind::waitingForMail:
        // A waiting status with no pending write recorded is treated as a first install.
        switch (status.pendingWrite().value_or(PendingWrite::install)) {
        case PendingWrite::install:
            return shown(tr("Ready to install"), tr("Quit Mail and Corvanelle adds your signature."),
                         "arrow.down.circle.fill", Tint::blue,
                         button("Quit Mail and install", Action::quitMail));
        case PendingWrite::update:
            return shown(tr("New version ready"), tr("It goes in the next time Mail quits."),
                         "arrow.down.circle.fill", Tint::blue,
                         button("Quit Mail and update", Action::quitMail));
        case PendingWrite::repair:
            return shown(tr("Signature was changed"), tr("It goes back in the next time Mail quits."),
                         "arrow.uturn.backward.circle.fill", Tint::orange,
                         button("Quit Mail and restore", Action::quitMail));
        // No button, so needsAttention stays false: the assignment waits for Mail to quit by
        // itself.
        case PendingWrite::assign:
            return shown(tr("Signature up to date"), tr("Next time Mail quits, it gets set as your default."),
                         "checkmark.circle.fill", Tint::green);
        }
        // Reached only when pendingWrite() holds a value none of the four cases covers; it then
        // falls through to the generic failure at the end.
        break;
    case Kind::failed:
        // The report code itself; a translation has nothing to change in "%1".
        return shown(tr("Something went wrong"), tr("%1").arg(QString::fromStdString(status.code())),
                     "exclamationmark.triangle.fill", Tint::red, button("Try again", Action::retry));
    case Kind::notConnected:
        return shown(tr("Not connected"), tr("Connect Corvanelle with your personal link."), "link",
                     Tint::secondary, button("Set up\u2026", Action::setup));
    case Kind::needsReconnect:
        return shown(tr("Link no longer valid"), tr("Open your newest Corvanelle link again."),
                     "link.badge.plus", Tint::orange, button("Enter link\u2026", Action::setup));
    // No button, so needsAttention stays false; the install waits on the admin's publishing.
    case Kind::notPublished:
        return shown(tr("Waiting for your signature"),
                     tr("Your admin hasn't published it yet. It installs as soon as they do."), "hourglass",
                     Tint::secondary);
    // With a version of 7 the detail reads "Version 7 is in Apple Mail."; without one, as for the
    // menu-bar icon, the sentence names no version.
    case Kind::upToDate:
        return shown(tr("Signature up to date"),
                     version ? tr("Version %1 is in Apple Mail.").arg(static_cast<qlonglong>(*version))
                             : tr("Your signature is in Apple Mail."),
                     "checkmark.circle.fill", Tint::green);
    case Kind::damaged:
        return shown(tr("Signature was changed"), tr("It was changed or removed in Mail."),
                     "exclamationmark.circle.fill", Tint::orange,
                     button("Restore signature", Action::restore));
    // The braces give the local presentation its own scope inside the switch. An empty
    // accessFolder gives a sentence that names no folder; otherwise the folder goes into the
    // sentence through isolated().
    case Kind::needsFullDiskAccess: {
        // No settings pane grants this access here: the user makes the folder readable, and the
        // button shows it in the file manager.
        StatusPresentation missing =
            shown(tr("Needs access to Mail's folder"),
                  accessFolder.isEmpty()
                      ? tr("So Corvanelle can write your signature into Apple Mail.")
                      : tr("Corvanelle can't read %1, so it can't write your signature into Apple Mail.")
                            .arg(isolated(accessFolder)),
                  "lock.circle.fill", Tint::orange, button("Open in File Manager", Action::openSettings));
        // The only case that sets help, so every other status has no hand-fix line.
        missing.help = tr("Make the folder readable for you: Properties › Permissions in the file "
                          "manager, or “chmod u+rwx” in a terminal.");
        return missing;
    }
    case Kind::mailNotConfigured:
        return shown(tr("Apple Mail isn't set up"), tr("Add your email account in Mail, then check again."),
                     "envelope.badge", Tint::orange, button("Check again", Action::retry));
    // Still connected: the connection waits in the keyring, and no new setup is needed.
    case Kind::keyringLocked:
        return shown(tr("Keyring locked"),
                     tr("Corvanelle keeps its connection in your keyring. Unlock it to keep your signature "
                        "up to date."),
                     "lock.circle.fill", Tint::orange, button("Unlock Keyring\u2026", Action::unlockKeyring));
    case Kind::keyringUnavailable:
        return shown(tr("Keyring not available"),
                     tr("Corvanelle keeps its connection in your keyring, which isn't running yet. Start it, "
                        "then try again."),
                     "exclamationmark.triangle.fill", Tint::orange, button("Try again", Action::retry));
    }
    // Any kind outside the cases above gets the generic failure with an empty detail and a retry
    // button.
    return shown(tr("Something went wrong"), QString(), "exclamationmark.triangle.fill", Tint::red,
                 button("Try again", Action::retry));
}

// For "link" this gives ":/icons/link.svg", a path into the application's compiled-in resources.
QString StatusPresentation::iconPath(const QString& symbol) {
    return QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
}

// The four coloured tints map to fixed colours that do not follow the palette.
QColor StatusPresentation::color(Tint tint) {
    switch (tint) {
    case Tint::blue:
        return QColor(0x0a, 0x84, 0xff);
    case Tint::orange:
        return QColor(0xff, 0x9f, 0x0a);
    case Tint::green:
        return QColor(0x30, 0xd1, 0x58);
    case Tint::red:
        return QColor(0xff, 0x45, 0x3a);
    case Tint::secondary:
        break;
    }
    // The secondary tint, and any value outside the enum, take the palette's disabled window-text
    // colour, so it follows light and dark palettes.
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

} // namespace corvanelle

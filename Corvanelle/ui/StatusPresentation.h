#pragma once

#include "CorvanelleHelperKit/engine/HelperStatus.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace corvanelle {

// Everything the interface shows for one engine status: title, detail, symbol, tint and the
// action the status card offers. A pure mapping; texts are translated, and the detail of a
// failure (a report code) is shown as it is. Views show the texts as plain text.
struct StatusPresentation {
    enum class Action { setup, quitMail, restore, openSettings, retry, unlockKeyring };
    enum class Tint { blue, orange, green, red, secondary };
    struct Button {
        QString label;
        Action kind;
    };

    QString title;
    std::optional<QString> detail;
    // How the user fixes the status by hand, a line under the detail; only the missing access
    // to Mail's folder has one.
    std::optional<QString> help;
    // The name of one of the application's own icons; see iconPath().
    QString symbol;
    Tint tint = Tint::secondary;
    std::optional<Button> action;
    // True exactly when there is an action.
    bool needsAttention = false;

    // `version`: the installed signature's version, none when unknown (the menu-bar icon).
    // `accessFolder`: the folder that keeps the access from Mail's store, which the missing
    // access names; empty when unknown.
    static StatusPresentation make(const HelperStatus& status,
                                   std::optional<std::int64_t> version = std::nullopt,
                                   const QString& accessFolder = {});

    // ":/icons/<symbol>.svg"
    static QString iconPath(const QString& symbol);
    QString iconPath() const { return iconPath(symbol); }
    // The colour of a tint; the secondary tint is the palette's dimmed text colour.
    static QColor color(Tint tint);
};

} // namespace corvanelle

/*
 * Builds the connect step from a window state snapshot plus the flow's link text and paste-box
 * flag. It lays out the icon, a title and subtitle that differ for a reconnect, the browser
 * picture, a busy row while connecting, the paste box and an error row. The page holds no state of
 * its own: every edit and click leaves as a signal (linkEdited, pasteToggled, connectRequested,
 * cancelRequested) for the flow to act on. Only the Connect button's enabled state and the host
 * line are kept current locally as the field is typed in.
 */
#include "Corvanelle/ui/ConnectPage.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/AppIcon.h"
#include "Corvanelle/ui/BrowserHint.h"
#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"
#include "CorvanelleHelperKit/link/PersonLink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvanelle {

namespace {

// Blanks and tabs at both ends removed; line breaks stay.
QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The server a link would connect to, so that a link opened from anywhere is confirmed
// knowing where it leads; empty when the text is no personal link.
QString serverHost(const QString& text) {
    // Any text that PersonLink::parse rejects gives an empty result, which hides the host line.
    const auto link = PersonLink::parse(trimBlanks(text).toStdString());
    if (!link)
        return QString();
    // An accepted link's host is a plain name or address, which Qt reads; should it ever not,
    // the origin itself is shown rather than nothing.
    const QString host = hostForDisplay(QUrl(QString::fromStdString(link->baseURL)));
    return host.isEmpty() ? QString::fromStdString(link->baseURL) : host;
}

} // namespace

ConnectPage::ConnectPage(const WindowState& state, const QString& link, bool showPaste, QWidget* parent)
    : QWidget(parent) {
    const bool reconnect = state.engine.state.needsReconnect;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(new AppIcon(56));
    title_ = UiStyle::label(reconnect ? tr("Connect again") : tr("Connect this computer"), TextStyle::title,
                            QFont::Bold);
    page->addWidget(title_);
    QLabel* subtitle =
        UiStyle::label(reconnect ? tr("Your link has changed. Open the newest link from your email and click "
                                      "“Connect”.")
                                 : tr("Go back to your Corvanelle page in the browser and click “Connect”."),
                       TextStyle::title3, QFont::Normal, true);
    UiStyle::setForeground(subtitle, UiStyle::secondary());
    page->addWidget(subtitle);
    page->addWidget(new BrowserHint);

    // The busy row exists only while the model is busy; its text tells a keyring wait apart from a
    // plain connect.
    if (state.busy) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(UiStyle::spinner(), 0, Qt::AlignVCenter);
        // Nothing is registered while the keyring waits for its password: the person may leave.
        busy_ = UiStyle::label(state.waitingForKeyring
                                   ? tr("Waiting for your keyring. Unlock it in the window it opened.")
                                   : tr("Connecting…"),
                               TextStyle::body, QFont::Normal, true);
        UiStyle::setForeground(busy_, UiStyle::secondary());
        row->addWidget(busy_, 1, Qt::AlignVCenter);
        // Only the keyring wait offers Cancel; an ordinary connect in progress has none.
        if (state.waitingForKeyring) {
            cancel_ = new QPushButton(tr("Cancel"));
            cancel_->setAutoDefault(false);
            connect(cancel_, &QPushButton::clicked, this, &ConnectPage::cancelRequested);
            row->addWidget(cancel_, 0, Qt::AlignVCenter);
        }
        page->addLayout(row);
    }

    // The "Or paste your link" disclosure box.
    toggle_ = new QToolButton;
    toggle_->setText(tr("Or paste your link"));
    toggle_->setCheckable(true);
    // The checked state and arrow come from showPaste. Toggling only emits pasteToggled: neither
    // the arrow nor the box's visibility is changed on this page.
    toggle_->setChecked(showPaste);
    toggle_->setAutoRaise(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setArrowType(showPaste ? Qt::DownArrow : Qt::RightArrow);
    UiStyle::setForeground(toggle_, UiStyle::secondary());
    connect(toggle_, &QToolButton::toggled, this, &ConnectPage::pasteToggled);
    page->addWidget(toggle_, 0, Qt::AlignLeft);

    auto* paste = new QWidget;
    auto* box = new QVBoxLayout(paste);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    // The note that the link replaces the current connection appears only when already connected.
    if (state.isConnected()) {
        QLabel* replaces = UiStyle::label(tr("This replaces the current connection on this computer."),
                                          TextStyle::caption, QFont::Normal, true);
        UiStyle::setForeground(replaces, UiStyle::secondary());
        box->addWidget(replaces);
    }
    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(link);
    field_->setPlaceholderText(tr("https://…/s/…"));
    field_->setClearButtonEnabled(false);
    button_ = new QPushButton(tr("Connect"));
    button_->setAutoDefault(false);
    // busy is captured by value from this state, so a page built while busy keeps the button
    // disabled for its whole life, whatever is typed.
    const auto updateButton = [this, busy = state.busy] {
        button_->setEnabled(!busy && !trimBlanks(field_->text()).isEmpty());
    };
    updateButton();
    host_ = UiStyle::label(QString(), TextStyle::caption, QFont::Normal, true);
    UiStyle::setForeground(host_, UiStyle::secondary());
    // The host line hides itself whenever the field holds no parseable personal link.
    const auto updateHost = [this] {
        const QString host = serverHost(field_->text());
        host_->setText(host.isEmpty() ? QString() : tr("Connects to %1").arg(host));
        host_->setVisible(!host.isEmpty());
    };
    updateHost();
    // textEdited fires for user edits only, not for text set by code, so filling the field with
    // `link` emits nothing back to the flow.
    connect(field_, &QLineEdit::textEdited, this, [this, updateButton, updateHost](const QString& text) {
        updateButton();
        updateHost();
        emit linkEdited(text);
    });
    // Return starts the connect whatever the button shows; the flow refuses a second one.
    connect(field_, &QLineEdit::returnPressed, this, &ConnectPage::connectRequested);
    connect(button_, &QPushButton::clicked, this, &ConnectPage::connectRequested);
    row->addWidget(field_, 1);
    row->addWidget(button_);
    box->addLayout(row);
    box->addWidget(host_);
    paste->setVisible(showPaste);
    page->addWidget(paste);

    // The error row is shown only when the state carries a connect error, in red, with its icon
    // aligned to the first line.
    if (state.connectError) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(
            new SymbolIcon(QStringLiteral("exclamationmark.circle.fill"), 14, UiStyle::named("red")), 0,
            Qt::AlignTop);
        // The model's message as it is: it is already translated.
        error_ = UiStyle::label(*state.connectError, TextStyle::callout, QFont::Normal, true);
        UiStyle::setForeground(error_, UiStyle::named("red"));
        row->addWidget(error_, 1);
        page->addLayout(row);
    }
}

} // namespace corvanelle

/*
 * Checks shared styling on real pages: push buttons that carry text get at least 12 pixels of
 * padding on each side beyond the text, and the paste toggle on the connect page is drawn in the
 * secondary colour.
 */
#include "Corvanelle/ui/UiStyle.h"

#include "Corvanelle/ui/AccessPage.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/StatusCard.h"
#include "tests/app/support/FakeWindowSource.h"

#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(UiStyle, ButtonsWithTextHaveTheDesktopsSidePadding) {
    WindowState state = testing::connectedState();
    state.engine.status = HelperStatus::waitingForMail(PendingWrite::install);
    state.accessFolder = "/home/ann/Library/Mail";
    const WindowActions actions;
    StatusCard card(state, actions);
    AccessPage access(state, actions);
    // The widgets are shown so that their layouts give the buttons their real widths.
    card.show();
    access.show();
    for (QPushButton* button : {card.actionButton(), access.openSettingsButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        // Width minus the text's advance is the padding on both sides together, so 24 means 12 on
        // each side.
        EXPECT_GE(button->width() - text, 2 * 12) << "width " << button->width() << ", text " << text;
    }
}

TEST(UiStyle, PasteYourLinkIsInTheSecondaryColour) {
    ConnectPage page(WindowState{}, QString(), false);
    QToolButton* toggle = page.pasteToggle();
    EXPECT_EQ(toggle->text(), "Or paste your link");
    // A tool button draws its text in the button-text colour.
    EXPECT_EQ(toggle->palette().color(QPalette::ButtonText), UiStyle::secondary());
}

} // namespace
} // namespace corvanelle

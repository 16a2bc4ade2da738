/*
 * Two modal message boxes, translated under the "AppMover" context, that serve as the mover's
 * callbacks: one asks whether to move, the other reports that the move failed.
 */
#include "Corvanelle/app/AppMover.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace corvanelle {

bool askToMoveDialog() {
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(QApplication::translate("AppMover", "Move Corvanelle to Applications?"));
    box.setInformativeText(
        QApplication::translate("AppMover", "That way it starts by itself when you log in."));
    QPushButton* move = box.addButton(QApplication::translate("AppMover", "Move"), QMessageBox::AcceptRole);
    box.addButton(QApplication::translate("AppMover", "Not now"), QMessageBox::RejectRole);
    // Move is the default button, so pressing Return accepts.
    box.setDefaultButton(move);
    box.activateWindow();
    box.exec();
    // Any way of closing the box other than clicking Move counts as declining.
    return box.clickedButton() == move;
}

void showMoveFailedDialog() {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QApplication::translate("AppMover", "Couldn't move Corvanelle"));
    box.setInformativeText(QApplication::translate(
        "AppMover", "Drag it into your Applications folder yourself, then open it again."));
    box.exec();
}

} // namespace corvanelle

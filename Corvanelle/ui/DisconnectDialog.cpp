/*
 * Runs two modal message boxes, one asking how to disconnect and one explaining a refusal; each
 * blocks until dismissed.
 */
#include "Corvanelle/ui/DisconnectDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvanelle {

std::optional<bool> DisconnectDialog::ask(QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Disconnect this computer?"));
    box.setInformativeText(tr("Corvanelle stops updating your signature. You can keep the "
                              "signature in Mail or remove it."));
    QPushButton* keep = box.addButton(tr("Keep signature"), QMessageBox::AcceptRole);
    QPushButton* remove = box.addButton(tr("Remove signature"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Keep is the default button, so Return keeps the signature; removing it needs an explicit
    // click.
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape, the Cancel button, or any close that is neither keep nor remove gives no answer.
    if (box.clickedButton() == keep)
        return false;
    if (box.clickedButton() == remove)
        return true;
    return std::nullopt;
}

void DisconnectDialog::explainRefusal(QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Quit Mail first"));
    box.setInformativeText(tr("Corvanelle only changes signatures while Mail is closed."));
    box.exec();
}

} // namespace corvanelle

/*
 * Drives the modal disconnect alerts from inside their own event loop. Before each blocking call,
 * whenShown queues a zero-delay timer. The timer fires once the alert is the active modal widget,
 * so the callback can read or answer it and let the call return. The first test expects ask to
 * return nullopt for Escape, Cancel or closing the alert, false for keeping the signature and true
 * for removing it. The second checks the texts explainRefusal shows.
 */
#include "Corvanelle/ui/DisconnectDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace corvanelle {
namespace {

// Runs `act` on the alert once it is shown, then lets the alert's own loop go on.
void whenShown(std::function<void(QMessageBox&)> act) {
    // A zero-delay shot runs on the next pass of an event loop, here the alert's own modal loop,
    // so it must be queued before the blocking call.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no modal alert, a failure is recorded instead of dereferencing null.
        if (!box) {
            ADD_FAILURE() << "no alert is shown";
            return;
        }
        act(*box);
    });
}

// Matches by exact label; if none matches, it records a failure and returns null, and the caller
// then skips the click.
QPushButton* button(QMessageBox& box, const QString& label) {
    for (QAbstractButton* candidate : box.buttons())
        if (candidate->text() == label)
            return qobject_cast<QPushButton*>(candidate);
    ADD_FAILURE() << "no button " << label.toStdString();
    return nullptr;
}

TEST(DisconnectDialog, OffersThreeChoicesAndEscapeCancels) {
    QStringList labels;
    QString message, informative;
    whenShown([&](QMessageBox& box) {
        for (QAbstractButton* candidate : box.buttons())
            labels << candidate->text();
        message = box.text();
        informative = box.informativeText();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // Escape gives the same empty result as Cancel.
    EXPECT_EQ(DisconnectDialog::ask(nullptr), std::optional<bool>());
    EXPECT_EQ(message, "Disconnect this computer?");
    EXPECT_EQ(informative,
              "Corvanelle stops updating your signature. You can keep the signature in Mail or remove it.");
    // Sorted so the check does not depend on the order the buttons are laid out in.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Cancel", "Keep signature", "Remove signature"}));

    const std::pair<QString, std::optional<bool>> clicks[] = {
        {"Keep signature", std::optional<bool>(false)},
        {"Remove signature", std::optional<bool>(true)},
        {"Cancel", std::optional<bool>()},
    };
    for (const auto& [label, choice] : clicks) {
        // The init-capture copies the label, because structured bindings cannot be captured
        // directly before C++20.
        whenShown([label = label](QMessageBox& box) {
            if (QPushButton* chosen = button(box, label))
                QTest::mouseClick(chosen, Qt::LeftButton);
        });
        EXPECT_EQ(DisconnectDialog::ask(nullptr), choice) << label.toStdString();
    }

    // Closing without pressing any button also counts as no choice.
    whenShown([](QMessageBox& box) { box.close(); });
    EXPECT_EQ(DisconnectDialog::ask(nullptr), std::optional<bool>()) << "closing the alert";
}

TEST(DisconnectDialog, QuitMailFirstSaysWhy) {
    QString message, informative;
    whenShown([&](QMessageBox& box) {
        message = box.text();
        informative = box.informativeText();
        // Return dismisses the alert so explainRefusal returns; it yields no value, so only the
        // shown texts are checked.
        QTest::keyClick(&box, Qt::Key_Return);
    });
    DisconnectDialog::explainRefusal(nullptr);
    EXPECT_EQ(message, "Quit Mail first");
    EXPECT_EQ(informative, "Corvanelle only changes signatures while Mail is closed.");
}

} // namespace
} // namespace corvanelle

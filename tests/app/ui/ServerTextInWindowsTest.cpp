#include "Corvanelle/ui/AccountHint.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusCard.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/FakeWindowSource.h"
#include "tests/app/support/Screenshot.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::FakeWindowSource;

// `text` between the begin and end of a first-strong isolate.
QString inIsolate(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

// The connect page names the server of a link opened from anywhere (filled in) and of a link
// typed into the field in its ASCII form, never as the Latin name a look-alike imitates.
TEST(ServerTextInWindows, ACyrillicLookAlikeHostIsShownInPunycode) {
    const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9");
    FakeWindowSource source;
    source.current.appVersion = QStringLiteral("1.4.0");
    MainWindow main(source);

    main.showMainWindow(QStringLiteral("https://xn--80ak6aa92e.com/s/") + token);
    auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->hostLabel()->text(), QStringLiteral("Connects to xn--80ak6aa92e.com"));
    EXPECT_EQ(page->hostLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page->hostLabel()->isVisibleTo(page));
    testing::showAndSave(*main.window(), QStringLiteral("connect-look-alike-host"));

    // Typed by hand: the label follows each key.
    QLineEdit* field = page->linkField();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(page->hostLabel()->isVisibleTo(page));
    QTest::keyClicks(field, QStringLiteral("https://xn--signtures-3yh.xn--exmple-4nf.com/s/") + token);
    EXPECT_EQ(page->hostLabel()->text(), QStringLiteral("Connects to xn--signtures-3yh.xn--exmple-4nf.com"));
    testing::saveScreenshot(*main.window(), QStringLiteral("connect-look-alike-host-typed"));

    // A real international name: both forms.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("https://xn--mnchen-3ya.de/s/") + token);
    EXPECT_EQ(page->hostLabel()->text(), QStringLiteral("Connects to xn--mnchen-3ya.de (") +
                                             inIsolate(QStringLiteral("m\u00FCnchen.de")) +
                                             QStringLiteral(")"));
    testing::saveScreenshot(*main.window(), QStringLiteral("connect-international-host-typed"));
}

// What `text` looks like in a label of `like`'s font and width.
QImage drawn(const QLabel& like, const QString& text) {
    QLabel label(text);
    label.setTextFormat(Qt::PlainText);
    label.setFont(like.font());
    label.setFixedSize(like.width(), label.sizeHint().height());
    return label.grab().toImage();
}

// An override in a name from the server or from Mail turns neither the name nor the sentence
// around it: each label reads as if the control were not there.
TEST(ServerTextInWindows, ARightToLeftOverrideInAnOrganisationNameStaysInsideItsIsolate) {
    const QString rlo = QStringLiteral("\u202E");
    WindowState state = testing::connectedState();
    state.engine.state.personName = (rlo + QStringLiteral("Ann Example")).toStdString();
    state.firstName = rlo + QStringLiteral("Ann");
    state.engine.state.orgName = (rlo + QStringLiteral("Example Ltd")).toStdString();
    state.engine.state.mailAccountEmail = (rlo + QStringLiteral("ann@example.com")).toStdString();
    state.engine.accountAssignment = AccountAssignment::notFound();
    state.engine.mailAccounts =
        std::vector<MailAccount>{{(rlo + QStringLiteral("moc.elpmaxe@nna")).toStdString(), {}}};
    state.hasFullDiskAccess = false;
    state.engine.state.signature.reset(); // no preview to wait for
    FakeWindowSource source;
    source.current = state;
    MainWindow main(source);

    // The greeting, as the setup flow shows it once connected.
    main.showMainWindow();
    auto* hello = qobject_cast<HelloPage*>(main.setupFlow()->page());
    ASSERT_NE(hello, nullptr);
    testing::showAndSave(*main.window(), QStringLiteral("hello-override-in-names"));
    const struct {
        const char* name;
        QLabel* label;
        QString text;
        QString looksLike;
    } hellos[] = {
        {"greeting", hello->greeting(),
         QStringLiteral("Hi ") + inIsolate(QStringLiteral("Ann")) + QStringLiteral(" \U0001F44B"),
         QStringLiteral("Hi Ann \U0001F44B")},
        {"organisation", hello->organisation(),
         QStringLiteral("This computer is connected to ") + inIsolate(QStringLiteral("Example Ltd")) +
             QStringLiteral("."),
         QStringLiteral("This computer is connected to Example Ltd.")},
    };
    for (const auto& row : hellos) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.label->text(), row.text);
        EXPECT_EQ(row.label->textFormat(), Qt::PlainText);
        EXPECT_EQ(drawn(*row.label, row.text), drawn(*row.label, row.looksLike)) << "drawn as written";
    }

    // The status window's header and the account hint with its menu.
    state.setupDone = true;
    source.set(state);
    main.showMainWindow();
    ASSERT_NE(main.statusView(), nullptr);
    testing::showAndSave(*main.window(), QStringLiteral("status-override-in-names"));
    QLabel* header = main.statusView()->personLine();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), inIsolate(QStringLiteral("Ann Example")) + QStringLiteral(" \u00B7 ") +
                                  inIsolate(QStringLiteral("Example Ltd")));
    EXPECT_EQ(drawn(*header, header->text()),
              drawn(*header, QStringLiteral("Ann Example \u00B7 Example Ltd")));
    AccountHint* hint = main.statusView()->statusCard()->accountHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text()->text(), QStringLiteral("No Mail account uses ") +
                                        inIsolate(QStringLiteral("ann@example.com")) +
                                        QStringLiteral(". Which account should get your signature?"));
    ASSERT_NE(hint->accountMenu(), nullptr);
    const QList<QAction*> items = hint->accountMenu()->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), inIsolate(QStringLiteral("moc.elpmaxe@nna")));
    // The choice still names the account as Mail has it.
    items[0]->trigger();
    EXPECT_EQ(source.calls.last(),
              QStringLiteral("chooseAccount ") + rlo + QStringLiteral("moc.elpmaxe@nna"));
}

} // namespace
} // namespace corvanelle

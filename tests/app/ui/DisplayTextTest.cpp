#include "Corvanelle/ui/DisplayText.h"

#include "Corvanelle/ui/AccountHint.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusCard.h"
#include "Corvanelle/ui/StatusView.h"
#include "Corvanelle/ui/UiStyle.h"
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

// Begin and end of a first-strong isolate.
const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");

QString inIsolate(const QString& text) {
    return fsi + text + pdi;
}

TEST(DisplayText, EachValueStandsInItsOwnIsolateWithoutDirectionControlsOfItsOwn) {
    const struct {
        const char* name;
        QString value;
        QString shown;
    } rows[] = {
        {"empty", QString(), QString()},
        {"plain", QStringLiteral("Example Ltd"), inIsolate(QStringLiteral("Example Ltd"))},
        {"override", QStringLiteral("\u202Eevil."), inIsolate(QStringLiteral("evil."))},
        {"left-to-right override", QStringLiteral("a\u202Db"), inIsolate(QStringLiteral("ab"))},
        {"embeddings and their end", QStringLiteral("\u202Aa\u202Bb\u202Cc"),
         inIsolate(QStringLiteral("abc"))},
        // A stray end of isolate would close ours early and let the rest loose.
        {"stray end of isolate", QStringLiteral("x\u2069\u202Ey"), inIsolate(QStringLiteral("xy"))},
        {"isolates of its own", QStringLiteral("\u2066a\u2067b\u2068c\u2069"),
         inIsolate(QStringLiteral("abc"))},
        // Marks only act as one strong letter: a right-to-left name keeps them.
        {"marks", QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F 2\u200E\u061C"),
         inIsolate(QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F 2\u200E\u061C"))},
        {"outside the basic plane", QStringLiteral("Ann \U0001F44B"),
         inIsolate(QStringLiteral("Ann \U0001F44B"))},
        {"markup stays text", QStringLiteral("<b>&amp;</b>"), inIsolate(QStringLiteral("<b>&amp;</b>"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isolated(row.value), row.shown);
    }
}

TEST(DisplayText, HostsShowTheirAsciiFormAndOnlyAReadableNameAlsoInUnicode) {
    const struct {
        const char* url;
        QString shown;
    } rows[] = {
        // Cyrillic letters in place of Latin ones read only as "xn--…": their Unicode form is
        // exactly what the look-alike wants the user to read.
        {"https://xn--80ak6aa92e.com", QStringLiteral("xn--80ak6aa92e.com")},
        {"https://xn--signtures-3yh.xn--exmple-4nf.com:8443",
         QStringLiteral("xn--signtures-3yh.xn--exmple-4nf.com")},
        {"https://xn--mnchn-kva298c.de", QStringLiteral("xn--mnchn-kva298c.de")}, // one Cyrillic "е"
        // The same host percent-encoded in the link.
        {"https://%D0%B0pple.com", QStringLiteral("xn--pple-43d.com")},
        // A real international name stays recognisable beside its ASCII form.
        {"https://xn--mnchen-3ya.de", QStringLiteral("xn--mnchen-3ya.de (") +
                                          inIsolate(QStringLiteral("m\u00FCnchen.de")) + QStringLiteral(")")},
        {"https://xn--e1afmkfd.xn--p1ai",
         QStringLiteral("xn--e1afmkfd.xn--p1ai (") +
             inIsolate(QStringLiteral("\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444")) +
             QStringLiteral(")")},
        {"https://signatures.example.com", QStringLiteral("signatures.example.com")},
        {"https://Signatures.EXAMPLE.com", QStringLiteral("signatures.example.com")},
        {"http://127.0.0.1:8080", QStringLiteral("127.0.0.1")},
        {"https://[::1]:8443", QStringLiteral("::1")},
        {"https://xn--a.com", QStringLiteral("xn--a.com")}, // no valid Unicode form
        {"corvanelle:connect", QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(hostForDisplay(QUrl(QString::fromLatin1(row.url))), row.shown);
    }
}

// The connect page names the server of a link opened from anywhere (filled in) and of a link
// typed into the field in its ASCII form, never as the Latin name a look-alike imitates.
TEST(DisplayText, ACyrillicLookAlikeHostIsShownInPunycode) {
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
TEST(DisplayText, ARightToLeftOverrideInAnOrganisationNameStaysInsideItsIsolate) {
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
         QStringLiteral("This Mac is connected to ") + inIsolate(QStringLiteral("Example Ltd")) +
             QStringLiteral("."),
         QStringLiteral("This Mac is connected to Example Ltd.")},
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

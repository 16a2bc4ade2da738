/*
 * Checks that the connect page names the server of every link PersonLink::parse accepts, and hides
 * the host label for every link it refuses. Each accepted link is tried two ways: passed to the
 * constructor as an opened link, and typed key by key into an empty page. This covers both the
 * initial fill-in and the update after each keystroke. Asserting the parser's verdict first keeps
 * both tables in step with the parser.
 */
#include "Corvanelle/ui/ConnectPage.h"

#include "CorvanelleHelperKit/link/PersonLink.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// Shared token placed after "/s/" in every link, so the cases differ only in scheme, host and
// surroundings.
const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9");

// Every link the parser accepts names the server it will contact on the page, whether it is
// opened from elsewhere (filled in) or typed; a refused one shows no host.
TEST(ConnectPage, ShowsTheServerOfEveryAcceptedLink) {
    // Expected host: lowercased, without port, user info or brackets, and with surrounding spaces
    // trimmed. For example, "[0:0::1]:8443" shows as "::1". A corvanelle link shows the host of
    // the link it wraps.
    const std::pair<QString, QString> accepted[] = {
        {"https://sig.example.com/s/" + token, "sig.example.com"},
        {"HTTPS://Sig.Example.COM:8443/a/s/" + token + "/b?c=d#e", "sig.example.com"},
        {"https://user:pw@sig.example.com/s/" + token, "sig.example.com"},
        {"  https://sig.example.com/s/" + token + "  ", "sig.example.com"},
        {"https://192.0.2.10/s/" + token, "192.0.2.10"},
        {"https://[0:0::1]:8443/s/" + token, "::1"},
        {"https://[2001:DB8::1]/s/" + token, "2001:db8::1"},
        {"http://127.0.0.1:8080/s/" + token, "127.0.0.1"},
        {"http://localhost/s/" + token, "localhost"},
        {"https://xn--zz.example/s/" + token, "xn--zz.example"}, // no valid punycode: ASCII only
        {"https://" + QString(63, 'a') + ".example/s/" + token, QString(63, 'a') + ".example"},
        {"corvanelle://connect?link=https%3A%2F%2Fsig.example.com%2Fs%2F" + token, "sig.example.com"},
    };
    for (const auto& [link, host] : accepted) {
        SCOPED_TRACE(link.toStdString());
        // Fails here if the parser stops accepting an entry, before the label checks can mislead.
        ASSERT_TRUE(PersonLink::parse(link.toStdString()));
        ConnectPage opened(WindowState{}, link, true);
        EXPECT_EQ(opened.hostLabel()->text(), "Connects to " + host);
        EXPECT_TRUE(opened.hostLabel()->isVisibleTo(&opened));

        ConnectPage typed(WindowState{}, QString(), true);
        QTest::keyClicks(typed.linkField(), link);
        EXPECT_EQ(typed.hostLabel()->text(), "Connects to " + host);
        EXPECT_TRUE(typed.hostLabel()->isVisibleTo(&typed));
    }

    // Refused: percent-encoded bytes inside the host, the short address form "127.1", and an empty
    // host.
    const QString refused[] = {
        "https://nul.example.org%00.evil.example/s/" + token,
        "https://sig.example.com%2F.evil.example/s/" + token,
        "corvanelle://connect?link=https%3A%2F%2Fsig%2501.example.com%2Fs%2F" + token,
        "https://127.1/s/" + token,
        "https:///s/" + token,
    };
    for (const QString& link : refused) {
        SCOPED_TRACE(link.toStdString());
        ASSERT_FALSE(PersonLink::parse(link.toStdString()));
        ConnectPage page(WindowState{}, link, true);
        // Only visibility is checked; a hidden label's text is not asserted.
        EXPECT_FALSE(page.hostLabel()->isVisibleTo(&page));
    }
}

} // namespace
} // namespace corvanelle

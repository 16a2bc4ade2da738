#include "Corvanelle/text/DisplayText.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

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

} // namespace
} // namespace corvanelle

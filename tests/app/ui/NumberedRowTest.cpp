/*
 * Checks that NumberedRow shows its number, in plain text, through the default QLocale for two
 * locales, then restores the default it found.
 */
#include "Corvanelle/ui/NumberedRow.h"

#include <QLabel>
#include <QLocale>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(NumberedRow, ShowsTheNumberFormattedForTheLocale) {
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        QLocale::setDefault(locale);
        for (int n : {1, 2, 3}) {
            NumberedRow row(n, new QLabel(QStringLiteral("content")));
            EXPECT_EQ(row.numberLabel()->text(), locale.toString(n));
            EXPECT_EQ(row.numberLabel()->textFormat(), Qt::PlainText);
        }
    }
    QLocale::setDefault(before);
    // Confirms that the Arabic locale really uses other digits, so the loop could tell the two
    // locales apart.
    EXPECT_NE(QLocale(QLocale::Arabic, QLocale::Egypt).toString(1), QStringLiteral("1"));
}

} // namespace
} // namespace corvanelle

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "yearreader.h"

#include <QTest>

// Every form of date the content uses, read as a field, a name and the start
// of a description. Expected: the spans as spansText writes them ("y. " for
// an approximate one), empty when no year is found.
class tst_YearReader : public QObject {
    Q_OBJECT
private slots:
    // Each reader has a data function feeding rows of input text and expected spansText output to
    // a test function of the same name; Qt Test runs the test function once per row.
    void field_data();
    void field();
    void name_data();
    void name();
    void leading_data();
    void leading();
    // Checks the Spans values directly, since spansText shows the approximate flag only as the "y.
    // " prefix and the sign only as "M.Ö.".
    void spanValues();
};

// Rows for readField, which reads a whole field value, so a bare short number like "93" counts as
// a year here but not in the name or leading readers.
void tst_YearReader::field_data()
{
    // Both columns are QString; an empty expected string means no span was read.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single year") << "1326"
                                 << "1326";
    QTest::newRow("range") << "1299-1326"
                           << "1299-1326";
    QTest::newRow("range, en dash and spaces") << "1402 – 1413"
                                               << "1402-1413";
    // A short range end takes the start's leading digits: "1853-56" keeps "18" and gives 1856.
    QTest::newRow("range, end cut short") << "1853-56"
                                          << "1853-1856";
    // Here "02" with the start's "18" would give 1802, before 1898, so the expected end is 1902 in
    // the next century.
    QTest::newRow("range, end cut past a decade") << "1898-02"
                                                  << "1898-1902";
    QTest::newRow("list of ranges") << "1444-1446, 1451-1481"
                                    << "1444-1446, 1451-1481";
    // The word "ve" and a semicolon both separate spans like a comma, and spansText always writes
    // ", " between them.
    QTest::newRow("list with ve") << "1617-1618 ve 1622-1623"
                                  << "1617-1618, 1622-1623";
    QTest::newRow("list with semicolon") << "1421-1444; 1446-1451"
                                         << "1421-1444, 1446-1451";
    QTest::newRow("year and a place") << "1258, Söğüt"
                                      << "1258";
    QTest::newRow("year and a place of two words") << "1512, Edirne yakınları"
                                                   << "1512";
    QTest::newRow("place first") << "Amasya, 1404"
                                 << "1404";
    // A decade suffix widens one year to ten and marks it approximate: 1380 becomes 1380-1389.
    QTest::newRow("decade") << "1380'ler"
                            << "y. 1380-1389";
    QTest::newRow("decade, typographic apostrophe") << "1380’lerde"
                                                    << "y. 1380-1389";
    QTest::newRow("decade in words") << "1380'li yıllar"
                                     << "y. 1380-1389";
    // A year ending in "00" with "'ler" is read as a hundred years, 1300-1399, not as the decade
    // 1300-1309.
    QTest::newRow("hundreds") << "1300'ler"
                              << "y. 1300-1399";
    // Century N covers (N-1)*100 to (N-1)*100+99, so 16 gives 1500-1599; Arabic numerals, Roman
    // numerals and words give the same span.
    QTest::newRow("century") << "16. yüzyıl"
                             << "y. 1500-1599";
    QTest::newRow("century upper case") << "16. YÜZYIL"
                                        << "y. 1500-1599";
    QTest::newRow("century range") << "16.-17. yüzyıl"
                                   << "y. 1500-1699";
    QTest::newRow("century roman") << "XVI. yüzyıl"
                                   << "y. 1500-1599";
    QTest::newRow("century roman range") << "XVI.-XVII. yüzyıl"
                                         << "y. 1500-1699";
    QTest::newRow("century in words") << "On yedinci yüzyıl"
                                      << "y. 1600-1699";
    // "sonları" is expected to give the last 33 years, 1567-1599; "ilk yarısı" the first 50,
    // 1700-1749.
    QTest::newRow("century, late") << "16. yüzyılın sonları"
                                   << "y. 1567-1599";
    QTest::newRow("century, first half") << "18. yüzyılın ilk yarısı"
                                         << "y. 1700-1749";
    QTest::newRow("approximate y.") << "y. 1380"
                                    << "y. 1380";
    QTest::newRow("approximate yaklaşık") << "yaklaşık 1380"
                                          << "y. 1380";
    QTest::newRow("approximate civarı") << "1380 civarı"
                                        << "y. 1380";
    QTest::newRow("approximate dolaylarında") << "1380 dolaylarında, Bursa"
                                              << "y. 1380";
    QTest::newRow("approximate question mark") << "1380?"
                                               << "y. 1380";
    QTest::newRow("approximate range") << "y. 1380-1385"
                                       << "y. 1380-1385";
    QTest::newRow("day month year") << "29 Mayıs 1453"
                                    << "1453";
    // A before-Christ prefix makes the years negative (see spanValues), and spansText writes the
    // prefix before each end of a range.
    QTest::newRow("before Christ") << "M.Ö. 330"
                                   << "M.Ö. 330";
    QTest::newRow("before Christ range") << "M.Ö. 330-323"
                                         << "M.Ö. 330-M.Ö. 323";
    QTest::newRow("short year in a field") << "93"
                                           << "93";
    QTest::newRow("none") << "bilinmiyor"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
    // More than four digits are not read as a year at all.
    QTest::newRow("five digits are no year") << "12345"
                                             << "";
    // A range whose end comes before its start is cut to the start year alone.
    QTest::newRow("backward range keeps the start") << "1500-1400"
                                                    << "1500";
}

// Passes readField's result through spansText so every case compares as one string.
void tst_YearReader::field()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(years::spansText(years::readField(text)), expected);
}

// Rows for readName: a date group in parentheses wins over numbers elsewhere in the name, and
// among several groups the first one holding a date is used.
void tst_YearReader::name_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("year in parentheses") << "Mohaç Meydan Muharebesi (1526)"
                                         << "1526";
    QTest::newRow("range in parentheses") << "Kuruluş Dönemi (1299-1453)"
                                          << "1299-1453";
    QTest::newRow("century range in parentheses") << "Kadınlar Saltanatı (16.-17. yüzyıl)"
                                                  << "y. 1500-1699";
    QTest::newRow("list in parentheses") << "Saltanat (1444-1446, 1451-1481)"
                                         << "1444-1446, 1451-1481";
    QTest::newRow("leading year") << "1299 Beyliğin Kuruluşu"
                                  << "1299";
    QTest::newRow("leading year with suffix") << "1453'te İstanbul"
                                              << "1453";
    // "93" before the parentheses is skipped; without them ("93 Harbi") no year is found, because
    // a short number does not count as a year in a name.
    QTest::newRow("short number before parentheses") << "93 Harbi (1877-1878)"
                                                     << "1877-1878";
    QTest::newRow("day and month before parentheses") << "31 Mart Vakası (1909)"
                                                      << "1909";
    QTest::newRow("short number alone") << "93 Harbi"
                                        << "";
    QTest::newRow("trailing year") << "Mohaç Savaşı 1526"
                                   << "1526";
    QTest::newRow("parentheses without a date") << "I. Murad (Hüdavendigâr)"
                                                << "";
    // A Roman numeral followed by a dot is a century only when a century word follows it; "XVI.
    // Lui" gives nothing.
    QTest::newRow("roman numeral of a name") << "XVI. Lui"
                                             << "";
    QTest::newRow("no year") << "Rumeli'ye Geçiş"
                             << "";
    QTest::newRow("date group before a name group") << "Savaş (1571) (İnebahtı)"
                                                    << "1571";
    QTest::newRow("decade in parentheses") << "Salgın (1380'ler)"
                                           << "y. 1380-1389";
    QTest::newRow("approximation in parentheses") << "Kale (y. 1390)"
                                                  << "y. 1390";
}

// Same comparison as field(), through readName.
void tst_YearReader::name()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(years::spansText(years::readName(text)), expected);
}

// Rows for readLeading, which reads a date only at the start of a text, after leading whitespace.
void tst_YearReader::leading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("year and colon") << "1396: Haçlı ordusu yenildi."
                                    << "1396";
    QTest::newRow("year with suffix") << "1656'da, geniş yetkiler isteyerek"
                                      << "1656";
    QTest::newRow("range") << "1877-1878 Osmanlı-Rus Savaşı'nda"
                           << "1877-1878";
    QTest::newRow("century") << "16. yüzyılın sonlarından 17. yüzyılın"
                             << "y. 1567-1599";
    QTest::newRow("century in words") << "On yedinci yüzyılda kırk yılı"
                                      << "y. 1600-1699";
    QTest::newRow("leading spaces and line break") << "\n  1517'de Mısır'ın"
                                                   << "1517";
    // A year later in the text is not read.
    QTest::newRow("year later in the text") << "Denizci ve haritacıdır. 1513'te çizdiği"
                                            << "";
    QTest::newRow("short number") << "12 yıl sürdü"
                                  << "";
    // Digits joined straight to letters are not taken as a year, though a suffix after an
    // apostrophe is ("1656'da").
    QTest::newRow("number joined to a word") << "1500kişilik"
                                             << "";
    // "On" followed by a word that is not a century ordinal reads as nothing.
    QTest::newRow("twelfth, not a century") << "On iki yıl"
                                            << "";
}

// Same comparison as field(), through readLeading.
void tst_YearReader::leading()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(years::spansText(years::readLeading(text)), expected);
}

// The values behind the texts: approximate flags and signs.
void tst_YearReader::spanValues()
{
    // Each Spans entry is start year, end year and the approximate flag; a place after the comma
    // adds no span.
    QCOMPARE(years::readField(u"1258, Söğüt"), (years::Spans{{1258, 1258, false}}));
    QCOMPARE(years::readField(u"y. 1380"), (years::Spans{{1380, 1380, true}}));
    // Before-Christ years are stored negative, with start -330 and end -323.
    QCOMPARE(years::readField(u"M.Ö. 330-323"), (years::Spans{{-330, -323, false}}));
    // A century is approximate, and the Roman "XX." gives 1900-1999.
    QCOMPARE(years::readField(u"XX. yüzyıl"), (years::Spans{{1900, 1999, true}}));
}

// Builds a main that runs the tests on a non-GUI application object, since the readers need no
// widgets.
QTEST_GUILESS_MAIN(tst_YearReader)
#include "tst_yearreader.moc"

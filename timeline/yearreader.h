// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringView>

// Reads the years that a Turkish text of the content gives: single years
// ("1453"), ranges ("1299-1326", "1853-56"), lists of them ("1444-1446,
// 1451-1481"), decades ("1380'ler"), centuries ("16. yüzyıl", "XVI. yüzyıl",
// "16.-17. yüzyıl", "On yedinci yüzyıl", with "başları", "ortaları",
// "sonları", "ilk yarısı", "ikinci yarısı"), approximations ("y. 1380",
// "yaklaşık 1380", "1380 civarı", "1380 dolayları", "1380?"), a day and a
// month before a year ("29 Mayıs 1453") and years before Christ ("M.Ö.
// 330"). Suffixes after an apostrophe ("1656'da") are part of the year.
namespace years {

// From and to, both years included. A century is read as its hundred years
// (16. yüzyıl: 1500-1599), as the axis counts them.
struct Span {
    int from = 0;
    int to = 0;
    bool approximate = false;
    bool operator==(const Span&) const = default;
};
using Spans = QList<Span>;

// A date field (SALTANATI, DOGUMU, OLUMU): the dates from the first one in
// the text, as long as they follow each other with "," ";" or "ve" between
// them; what follows ("1258, Söğüt") is not read.
Spans readField(QStringView text);

// An entry's name: the dates in parentheses ("Mohaç Savaşı (1526)",
// "Kadınlar Saltanatı (16.-17. yüzyıl)"), else a date that opens the name
// ("1299 Beyliğin Kuruluşu") or closes it. A bare number is a year here only
// with three or four digits ("93 Harbi" is not of the year 93).
Spans readName(QStringView name);

// A description: the date it opens with ("1396: Haçlı ordusu yenildi.",
// "1656'da ..."), under the rules of names.
Spans readLeading(QStringView text);

// "1299-1326", "1453", "y. 1380", "1500-1599": the span as the timeline
// names it.
QString spanText(const Span& span);
QString spansText(const Spans& spans);

}

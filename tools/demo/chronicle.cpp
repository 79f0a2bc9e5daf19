// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "chronicle.h"

#include <QMultiMap>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

using Span = std::pair<int, int>;   // first and last year, both included

// "1421-1444, 1446-1451", "1876": the spans of years a text gives.
QList<Span> spansIn(const QString& text)
{
    // Each match is a four-digit year, optionally followed by "-" and a second year. "1421-1444,
    // 1446-1451" gives {1421,1444} and {1446,1451}, a lone "1876" gives {1876,1876}, and text
    // without four digits gives an empty list.
    static const QRegularExpression span(QStringLiteral("(\\d{4})(?:-(\\d{4}))?"));
    QList<Span> spans;
    for (const auto& m : span.globalMatch(text)) {
        const int first = m.captured(1).toInt();
        spans.append({first, m.captured(2).isEmpty() ? first : m.captured(2).toInt()});
    }
    return spans;
}

// The year an entry's name is dated to, or 0: "1453 İstanbul'un Fethi",
// "Ankara Savaşı (1402)", "Karlofça Antlaşması (1699)".
int yearOf(const QString& name)
{
    // The leading form needs a word boundary after the digits, so "14530 ..." is not read as 1453.
    // The parenthesised form takes "(1402)" and also the first year of a range such as
    // "(1683-1699". The leading form is tried first.
    static const QRegularExpression leading(QStringLiteral("^(\\d{4})\\b"));
    static const QRegularExpression inParentheses(QStringLiteral("\\((\\d{4})[-)]"));
    if (const auto m = leading.match(name); m.hasMatch())
        return m.captured(1).toInt();
    if (const auto m = inParentheses.match(name); m.hasMatch())
        return m.captured(1).toInt();
    return 0;
}

// A birth year given exactly ("1432, Edirne" or "1432"); 0 for "1380'ler" and the like.
int birthYear(const QString& text)
{
    // "1380'ler" fails because its fourth digit is followed by an apostrophe rather than a comma
    // or the end of the text.
    static const QRegularExpression exact(QStringLiteral("^(\\d{4})(?:,|$)"));
    const auto m = exact.match(text.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Which year of his reign `year` is for a sultan, counting every span up to it; 0 when he does not reign.
int reignYear(const QList<Span>& spans, int year)
{
    // Worked example: with spans 1421-1444 and 1446-1451 and the year 1447, the first span is
    // already over, so before becomes 24. The second span holds the year, giving 24 + 1447 - 1446
    // + 1 = 26.
    int before = 0;
    for (const Span& s : spans) {
        if (year >= s.first && year <= s.second)
            return before + year - s.first + 1;
        if (s.second < year)
            before += s.second - s.first + 1;
    }
    return 0;
}

}

Entry yearByYear(const QList<Entry>& sultans, const QList<TopicTable>& tables,
                 const QList<QList<Entry>>& topics)
{
    // Returns -1 for an unknown column name; QList::value then yields an empty string, so that
    // sultan simply has no spans or birth year.
    auto columnOf = [](const char* name) {
        const QList<TextColumn>& columns = sultanColumns();
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (qstrcmp(columns[i].name, name) == 0)
                return int(i);
        return -1;
    };
    const int reignColumn = columnOf("SALTANATI");
    const int birthColumn = columnOf("DOGUMU");
    QList<QList<Span>> reigns;
    // These stay at INT_MAX and INT_MIN when no sultan has a readable reign; the from > to test
    // below catches that case.
    int from = INT_MAX;
    int to = INT_MIN;
    for (const Entry& s : sultans) {
        reigns.append(spansIn(s.fields.value(reignColumn)));
        for (const Span& span : reigns.back()) {
            from = std::min(from, span.first);
            to = std::max(to, span.second);
        }
    }

    QList<std::pair<Span, QString>> periods;
    QMultiMap<int, QString> dated;   // year -> "Topic — name: description"
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const QString caption = QString::fromUtf8(tables[t].caption);
        const bool isPeriods = QByteArrayView(tables[t].table) == "DONEM";
        for (const Entry& e : topics.value(t)) {
            if (isPeriods) {
                // Only DONEM entries become periods, and only when their first span covers more
                // than one year; any later spans in the name are ignored.
                if (const QList<Span> s = spansIn(e.name); !s.isEmpty() && s.front().first != s.front().second)
                    periods.append({s.front(), e.name});
            } else if (const int year = yearOf(e.name)) {
                dated.insert(year, caption + QStringLiteral(" — ") + e.name + QStringLiteral(": ") + e.description);
            }
        }
    }

    Entry chronicle;
    chronicle.name = QStringLiteral("Yıl Yıl Kronoloji");
    // With no reign years at all, the chronicle keeps the bare name and an empty description.
    if (from > to)
        return chronicle;
    chronicle.name += QStringLiteral(" (%1-%2)").arg(from).arg(to);
    QStringList paragraphs;
    for (int year = from; year <= to; ++year) {
        QStringList parts;
        QStringList inPeriods;
        for (const auto& [span, name] : periods)
            if (year >= span.first && year <= span.second)
                inPeriods.append(name);
        if (!inPeriods.isEmpty())
            parts.append(QStringLiteral("Dönem: ") + inPeriods.join(QStringLiteral("; ")));
        QStringList reigning;
        QStringList throned;
        for (qsizetype i = 0; i < sultans.size(); ++i) {
            // n counts across all of a sultan's spans, so n == 1 happens only in the first year of
            // his first span; a return to the throne continues the count.
            const int n = reignYear(reigns[i], year);
            if (!n)
                continue;
            QString line = QStringLiteral("%1, saltanatının %2. yılı (saltanatı %3)")
                               .arg(sultans[i].name)
                               .arg(n)
                               .arg(sultans[i].fields.value(reignColumn));
            // Age is shown only for an exact birth year before the current year: born 1432, in
            // 1451 this gives "19 yaşında".
            if (const int born = birthYear(sultans[i].fields.value(birthColumn)); born && born < year)
                line += QStringLiteral(", %1 yaşında").arg(year - born);
            reigning.append(line);
            if (n == 1)
                throned.append(QStringLiteral("Padişahlar — ") + sultans[i].name + QStringLiteral(": ")
                               + sultans[i].description);
        }
        // A year inside the overall range that no sultan's span covers is marked as an empty
        // throne.
        parts.append(reigning.isEmpty() ? QStringLiteral("Taht boş (fetret)")
                                        : QStringLiteral("Padişah: ") + reigning.join(QStringLiteral("; ")));
        // The state's years count from the earliest reign start, which is year 1.
        parts.append(QStringLiteral("Devletin %1. yılı").arg(year - from + 1));
        paragraphs.append(QString::number(year) + QStringLiteral(". ") + parts.join(QStringLiteral(". ")) + u'.');
        paragraphs += throned;
        QStringList ofYear = dated.values(year);
        // Reversing restores insertion order: tables in topicTables() order, then entries in the
        // order of their files.
        std::reverse(ofYear.begin(), ofYear.end());   // QMultiMap gives the latest inserted first
        paragraphs += ofYear;
    }
    chronicle.description = paragraphs.join(u'\n');
    return chronicle;
}

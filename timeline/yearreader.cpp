// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "yearreader.h"

#include <QString>

#include <array>
#include <optional>

namespace years {

namespace {

// Case folded the Turkish way for the words compared here: I, İ, ı and i are one.
QChar fold(QChar c)
{
    // Most letters compared are ASCII: folded here without Unicode's tables.
    if (const char16_t u = c.unicode(); u < 0x80)
        return u == u'I' ? u'i' : (u >= u'A' && u <= u'Z' ? QChar(u + 32) : c);
    // Past ASCII, dotted capital İ and dotless ı also fold to i; any other character takes QChar's
    // lower case, so "Ş" matches "ş".
    switch (c.unicode()) {
    case u'I':
    case u'İ':
    case u'ı':
        return u'i';
    default:
        return c.toLower();
    }
}

// Straight and typographic apostrophes and accent marks all count, so "1656’da" reads like
// "1656'da".
bool isApostrophe(QChar c) { return c == u'\'' || c == u'’' || c == u'`' || c == u'´'; }
bool isDash(QChar c) { return c == u'-' || c == u'–' || c == u'—' || c == u'‐'; }

// Folded lower-case month names. year() only checks that one is there, so their order gives no
// month number and the day is dropped.
constexpr std::array<const char16_t*, 12> kMonths = {u"ocak", u"şubat", u"mart", u"nisan", u"mayıs", u"haziran",
                                                     u"temmuz", u"ağustos", u"eylül", u"ekim", u"kasım", u"aralık"};

struct Ordinal {
    const char16_t* word;
    int value;
};
// Ordinals and what they add to a leading "on" (10) or "yirmi" (20): "on yedinci" gives 10 + 7 =
// 17.
constexpr Ordinal kOrdinals[] = {
    {u"birinci", 1},
    {u"ikinci", 2},
    {u"üçüncü", 3},
    {u"dördüncü", 4},
    {u"beşinci", 5},
    {u"altıncı", 6},
    {u"yedinci", 7},
    {u"sekizinci", 8},
    {u"dokuzuncu", 9},
    {u"onuncu", 10},
    {u"yirminci", 20},
};

// Walks a view of the text with the position i_. Methods that read a part leave i_ after it on
// success and put it back where they began on failure, so callers can try one reading after
// another from the same place.
class Reader {
public:
    // s_ is a view, so the text must outlive the Reader. anyNumber lets a bare one- or two-digit
    // number count as a year.
    Reader(QStringView text, bool anyNumber) : s_(text), anyNumber_(anyNumber) {}

    qsizetype pos() const { return i_; }
    void setPos(qsizetype p) { i_ = p; }
    bool atEnd() const { return i_ >= s_.size(); }

    // The dates from here on, separated by "," ";" or "ve".
    Spans list()
    {
        Spans spans;
        qsizetype end = i_;   // after the last date read
        while (true) {
            std::optional<Span> span = date();
            if (!span) {
                // A date failing after a separator puts the position back after the last date,
                // leaving the separator unread: "1258, Söğüt" gives one span and stops before the
                // comma.
                i_ = end;
                break;
            }
            spans.append(*span);
            end = i_;
            skipSpaces();
            if (!atEnd() && (s_[i_] == u',' || s_[i_] == u';'))
                ++i_;
            else if (!word(u"ve")) {
                i_ = end;
                break;
            }
            skipSpaces();
        }
        return spans;
    }

    void skipSpaces()
    {
        while (!atEnd() && s_[i_].isSpace())
            ++i_;
    }

private:
    // A whole word (folded) at the position, not followed by a letter; taken.
    bool word(std::u16string_view w, bool wholeWord = true)
    {
        const qsizetype n = qsizetype(w.size());
        if (i_ + n > s_.size())
            return false;
        for (qsizetype k = 0; k < n; ++k)
            if (fold(s_[i_ + k]) != fold(QChar(w[size_t(k)])))
                return false;
        // With wholeWord, a letter after the match rejects it. Stems such as "yüzyıl" pass false
        // so that suffixes may follow.
        if (wholeWord && i_ + n < s_.size() && s_[i_ + n].isLetter())
            return false;
        i_ += n;
        return true;
    }

    void skipLetters()
    {
        while (!atEnd() && s_[i_].isLetter())
            ++i_;
    }

    // A suffix such as "'da", "'ten", "'ın": taken when there.
    void suffix()
    {
        if (!atEnd() && isApostrophe(s_[i_]) && i_ + 1 < s_.size() && s_[i_ + 1].isLetter()) {
            ++i_;
            skipLetters();
        }
    }

    // Up to `most` digits, not followed by another digit.
    std::optional<int> number(int most, int* digits = nullptr)
    {
        qsizetype k = i_;
        int value = 0;
        while (k < s_.size() && s_[k].isDigit() && s_[k].digitValue() >= 0) {
            // A longer run of digits fails whole rather than giving its first digits: number(4) on
            // "14530" reads nothing.
            if (k - i_ >= most)
                return std::nullopt;
            value = value * 10 + s_[k].digitValue();
            ++k;
        }
        if (k == i_)
            return std::nullopt;
        // The count of digits as written, leading zeros included: "05" is 5 with two digits, which
        // date() needs to widen a shortened range end.
        if (digits)
            *digits = int(k - i_);
        i_ = k;
        return value;
    }

    std::optional<int> roman()
    {
        int value = 0;
        int last = 10000;
        qsizetype k = i_;
        while (k < s_.size()) {
            int v = 0;
            switch (s_[k].unicode()) {
            case u'I': v = 1; break;
            case u'V': v = 5; break;
            case u'X': v = 10; break;
            case u'L': v = 50; break;
            default: break;
            }
            if (!v)
                break;
            // A numeral larger than the one before subtracts that already-added one twice. "XIV"
            // gives 10, 11, then 11 + 5 - 2 = 14. last starts above every numeral, so the first is
            // never subtracted.
            value += v > last ? v - 2 * last : v;
            last = v;
            ++k;
        }
        // Only capital I, V, X and L are numerals, and only 1 to 30 pass.
        if (k == i_ || value <= 0 || value > 30)
            return std::nullopt;
        i_ = k;
        return value;
    }

    // "16", "XVI" followed by "." (or an ordinal suffix): a century's number.
    std::optional<int> centuryNumber()
    {
        const qsizetype start = i_;
        // Two digits at most, so "1453." is no century: number(2) fails, roman() finds no numeral,
        // and the position goes back.
        std::optional<int> n = number(2);
        if (!n)
            n = roman();
        if (!n || *n == 0) {
            i_ = start;
            return std::nullopt;
        }
        // The number counts only with a dot ("16.", "XVI.") or an apostrophe suffix after it; "16
        // yüzyıl" is not read.
        if (!atEnd() && s_[i_] == u'.') {
            ++i_;
            return n;
        }
        if (!atEnd() && isApostrophe(s_[i_])) {   // "16'ncı"
            ++i_;
            skipLetters();
            return n;
        }
        i_ = start;
        return std::nullopt;
    }

    // "On yedinci", "yirminci": a century's number in words.
    std::optional<int> ordinalWords()
    {
        const qsizetype start = i_;
        int tens = 0;
        if (word(u"on"))
            tens = 10;
        else if (word(u"yirmi"))
            tens = 20;
        skipSpaces();
        for (const Ordinal& o : kOrdinals) {
            if (word(o.word)) {
                // "yirminci" stands alone as 20. After "on" or "yirmi" only words below ten are
                // taken, so "on onuncu" fails.
                if (tens && o.value >= 10)
                    break;
                return tens + o.value;
            }
        }
        i_ = start;
        return std::nullopt;
    }

    // "yüzyıl", "yüzyılın", "asır": taken with its suffix.
    bool centuryWord()
    {
        const qsizetype start = i_;
        skipSpaces();
        if (word(u"yüzyıl", false) || word(u"yy.", false) || word(u"asır", false)) {
            skipLetters();
            return true;
        }
        i_ = start;
        return false;
    }

    // The part of a century a following word names, in years from its start.
    std::pair<int, int> centuryPart()
    {
        // Offsets in years from the century's first year. With no part word, the position goes
        // back and the whole century, 0 to 99, is kept.
        const qsizetype start = i_;
        skipSpaces();
        if (word(u"baş", false)) {
            skipLetters();
            return {0, 32};
        }
        if (word(u"orta", false)) {
            skipLetters();
            return {33, 66};
        }
        if (word(u"son", false)) {
            skipLetters();
            return {67, 99};
        }
        if (word(u"ilk") || word(u"birinci")) {
            skipSpaces();
            if (word(u"yarı", false)) {
                skipLetters();
                return {0, 49};
            }
        } else if (word(u"ikinci") || word(u"son")) {
            skipSpaces();
            if (word(u"yarı", false)) {
                skipLetters();
                return {50, 99};
            }
        }
        i_ = start;
        return {0, 99};
    }

    std::optional<Span> century()
    {
        const qsizetype start = i_;
        // Numerals are tried before words. A range's second half is read only as numerals.
        std::optional<int> first = centuryNumber();
        if (!first)
            first = ordinalWords();
        if (!first) {
            i_ = start;
            return std::nullopt;
        }
        int last = *first;
        const qsizetype afterFirst = i_;
        skipSpaces();
        // In "16.-17. yüzyıl", a dash and a second number no smaller than the first widen the
        // span. Otherwise the position returns to just after the first, leaving the dash unread.
        if (!atEnd() && isDash(s_[i_])) {
            ++i_;
            skipSpaces();
            if (std::optional<int> second = centuryNumber(); second && *second >= *first)
                last = *second;
            else
                i_ = afterFirst;
        } else {
            i_ = afterFirst;
        }
        // Without the century word after it, the whole reading fails, so "16." alone gives nothing
        // here.
        if (!centuryWord()) {
            i_ = start;
            return std::nullopt;
        }
        // Century n covers (n-1)*100 to (n-1)*100+99: 16 gives 1500-1599 and "16.-17." gives
        // 1500-1699. Century spans are marked approximate.
        Span span{(*first - 1) * 100, (last - 1) * 100 + 99, true};
        // A part word applies to a single century only: "16. yüzyılın ikinci yarısı" gives 1500+50
        // to 1500+99, that is 1550-1599.
        if (last == *first) {
            const auto [from, to] = centuryPart();
            span = {span.from + from, span.from + to, true};
        }
        return span;
    }

    // A year: up to four digits (three or four where a bare number must be
    // told from other numbers), or a day and a month before it.
    std::optional<int> year(bool* decade = nullptr)
    {
        const qsizetype start = i_;
        int digits = 0;
        std::optional<int> n = number(4, &digits);
        if (!n) {
            i_ = start;
            return std::nullopt;
        }
        // "29 Mayıs 1453": the day and the month go before the year.
        if (digits <= 2) {
            const qsizetype afterDay = i_;
            skipSpaces();
            // A month name after a one- or two-digit day makes the next number of up to four
            // digits the year, with no three-digit rule. A month with no number after it puts the
            // position back after the day.
            for (const char16_t* month : kMonths) {
                if (word(month)) {
                    skipSpaces();
                    if (std::optional<int> y = number(4))
                        return y;
                    break;
                }
            }
            i_ = afterDay;
        }
        if (decade) {
            // "1380'ler", "1380'li yıllar", "1380'lerde".
            qsizetype k = i_;
            if (k < s_.size() && isApostrophe(s_[k]))
                ++k;
            const qsizetype save = i_;
            i_ = k;
            if (word(u"ler", false) || word(u"lar", false) || word(u"li", false) || word(u"lı", false)) {
                skipLetters();
                *decade = true;
                // A decade returns here, before the three-digit rule below; the apostrophe before
                // its suffix is optional ("1380ler").
                return n;
            }
            i_ = save;
        }
        // Without anyNumber_, a bare number needs three or four digits, so "93 Harbi" gives no
        // year.
        if (!anyNumber_ && digits < 3) {
            i_ = start;
            return std::nullopt;
        }
        return n;
    }

    bool approximatePrefix()
    {
        const qsizetype start = i_;
        for (const char16_t* w : {u"yaklaşık", u"tahminen", u"takriben", u"aşağı yukarı"}) {
            if (word(w)) {
                skipSpaces();
                return true;
            }
        }
        // Abbreviations and signs need no word boundary but must be followed, after spaces, by a
        // digit. Otherwise the position goes back and the next one is tried.
        for (const char16_t* w : {u"yak.", u"y.", u"ca.", u"c.", u"~", u"≈"}) {
            if (word(w, false)) {
                skipSpaces();
                if (!atEnd() && s_[i_].isDigit())
                    return true;
                i_ = start;
            }
        }
        return false;
    }

    bool approximateSuffix()
    {
        const qsizetype start = i_;
        if (!atEnd() && s_[i_] == u'?') {
            ++i_;
            return true;
        }
        skipSpaces();
        if (word(u"(?)", false))
            return true;
        // Stems, so "civarı" and "dolaylarında" count, with the rest of the word skipped.
        for (const char16_t* w : {u"civar", u"dolay", u"sıralar", u"sularında", u"gibi"}) {
            if (word(w, false)) {
                skipLetters();
                return true;
            }
        }
        i_ = start;
        return false;
    }

    bool beforeChrist()
    {
        for (const char16_t* w : {u"m.ö.", u"mö", u"milattan önce"}) {
            // Only "m.ö." is matched without a word boundary, so a year may follow its dot
            // directly ("M.Ö.330"). Folding makes "M.Ö." match.
            if (word(w, w[0] != u'm' || w[1] != u'.')) {
                skipSpaces();
                return true;
            }
        }
        return false;
    }

    // One date.
    std::optional<Span> date()
    {
        const qsizetype start = i_;
        bool bc = beforeChrist();
        bool approximate = approximatePrefix();
        if (!bc)
            bc = beforeChrist();   // "y. M.Ö. 330"
        // Centuries are tried before years, so "16. yüzyıl" is not read as the year 16.
        if (std::optional<Span> c = century()) {
            if (approximateSuffix())
                c->approximate = true;
            return signedSpan(*c, bc);
        }
        bool decade = false;
        std::optional<int> from = year(&decade);
        if (!from) {
            i_ = start;
            return std::nullopt;
        }
        if (decade) {
            // Trailing zeros set a decade's width: "1380'ler" gives 1380-1389, "1300'ler" gives
            // 1300-1399, and "1385'ler" gives the single year 1385.
            const int width = *from % 100 == 0 ? 100 : *from % 10 == 0 ? 10
                                                                       : 1;
            // Decade spans are built approximate, so a suffix such as "civarı" is only skipped.
            approximateSuffix();
            return signedSpan(Span{*from, *from + width - 1, true}, bc);
        }
        suffix();
        if (approximateSuffix())
            approximate = true;
        int to = *from;
        const qsizetype afterFrom = i_;
        skipSpaces();
        if (!atEnd() && isDash(s_[i_])) {
            ++i_;
            skipSpaces();
            int digits = 0;
            if (std::optional<int> end = number(4, &digits)) {
                int e = *end;
                // "1853-56": the end written with its last digits only.
                const int fromDigits = int(QString::number(*from).size());
                // "1853-56": the smaller, shorter end gets the start's higher digits, 56 + 1800 =
                // 1856. If still below the start, one more scale is added: "1898-05" gives 1805,
                // then 1905.
                if (e < *from && digits < fromDigits) {
                    int scale = 1;
                    for (int k = 0; k < digits; ++k)
                        scale *= 10;
                    e += *from - *from % scale;
                    if (e < *from)
                        e += scale;
                }
                // After Christ the end may not come before the start; before Christ it may not
                // come after it. A rejected end puts the position back before the dash, which also
                // ends the list.
                if (bc ? e <= *from : e >= *from) {
                    to = e;
                    suffix();
                    if (approximateSuffix())
                        approximate = true;
                } else {
                    i_ = afterFrom;
                }
            } else {
                i_ = afterFrom;
            }
        } else {
            i_ = afterFrom;
        }
        return signedSpan(Span{*from, to, approximate}, bc);
    }

    // Years before Christ become negative with the larger number first, so from stays below to:
    // 330-323 gives -330 to -323.
    static Span signedSpan(Span span, bool bc)
    {
        if (!bc)
            return span;
        // M.Ö. 330-323: from 330 to 323 before Christ.
        return Span{-std::max(span.from, span.to), -std::min(span.from, span.to), span.approximate};
    }

    QStringView s_;
    qsizetype i_ = 0;
    bool anyNumber_;
};

// The first position from which the text reads a date, with its dates.
Spans firstDates(QStringView text, bool anyNumber)
{
    // Starts are skipped after a letter, digit or dot, so "453" inside "1453" or the "5" of "3.5"
    // never begins a date.
    for (qsizetype at = 0; at < text.size(); ++at) {
        // Dates start at a word's start.
        if (at > 0 && (text[at - 1].isLetterOrNumber() || text[at - 1] == u'.'))
            continue;
        // The Reader gets a view from this position. The first position giving any date wins, and
        // text after that list is not read.
        Reader r(text.mid(at), anyNumber);
        if (Spans spans = r.list(); !spans.isEmpty())
            return spans;
    }
    return {};
}

// The dates at the text's start (after spaces), when a word boundary follows.
Spans leadingDates(QStringView text)
{
    Reader r(text, false);
    r.skipSpaces();
    Spans spans = r.list();
    if (spans.isEmpty())
        return {};
    const qsizetype end = r.pos();
    // The dates must end at a word boundary. "1453abc" reads 1453, but the letter after it rejects
    // the result; "1396:" and "1299 Beyliğin" pass.
    if (end < text.size() && text[end].isLetterOrNumber())
        return {};
    return spans;
}

}   // namespace

// Fields pass anyNumber, so one- or two-digit years count there, and the first date may stand
// anywhere in the text.
Spans readField(QStringView text) { return firstDates(text, true); }

Spans readName(QStringView name)
{
    // Dates in parentheses, the last such group first ("I. Murad (Hüdavendigâr)" has none).
    qsizetype close = name.size();
    // Groups are tried from the last ")" backwards. Each group's dates must open it, after spaces,
    // and end at a word boundary.
    while ((close = name.lastIndexOf(u')', close - 1)) >= 0) {
        const qsizetype open = name.lastIndexOf(u'(', close);
        if (open < 0)
            break;
        const QStringView inside = name.mid(open + 1, close - open - 1);
        if (Spans spans = leadingDates(inside); !spans.isEmpty())
            return spans;
        // With close at 0, the next search would start from -1, which lastIndexOf takes as the
        // text's end, so the loop stops.
        if (close == 0)
            break;
    }
    if (Spans spans = leadingDates(name); !spans.isEmpty())
        return spans;
    // A year that closes the name: "Mohaç Savaşı 1526".
    qsizetype k = name.size();
    // Trailing spaces and dots are dropped, then a run of digits and dashes is taken back to a
    // space or the name's start. "Mohaç Savaşı 1526." gives 1526, but "1853 - 1856" gives only
    // 1856, as the space stops the run.
    while (k > 0 && (name[k - 1].isSpace() || name[k - 1] == u'.'))
        --k;
    qsizetype start = k;
    while (start > 0 && (name[start - 1].isDigit() || isDash(name[start - 1])))
        --start;
    if (start < k && (start == 0 || name[start - 1].isSpace()))
        return leadingDates(name.mid(start, k - start));
    return {};
}

Spans readLeading(QStringView text) { return leadingDates(text); }

QString spanText(const Span& span)
{
    // Years before Christ get "M.Ö.": {-330, -323} gives "M.Ö. 330-M.Ö. 323".
    auto year = [](int y) { return y < 0 ? QStringLiteral("M.Ö. %1").arg(-y) : QString::number(y); };
    QString text = span.from == span.to ? year(span.from) : year(span.from) + u'-' + year(span.to);
    // Approximate spans get "y. ": the decade {1380, 1389, true} gives "y. 1380-1389".
    return span.approximate ? QStringLiteral("y. ") + text : text;
}

QString spansText(const Spans& spans)
{
    QStringList parts;
    for (const Span& s : spans)
        parts.append(spanText(s));
    // An empty list gives an empty string.
    return parts.join(QStringLiteral(", "));
}

}

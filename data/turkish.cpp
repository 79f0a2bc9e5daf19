#include "turkish.h"

#include <QLocale>

#include <vector>

namespace turkish {

namespace {
const QLocale& locale()
{
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    return tr;
}

// The letters in alphabetical order, with q, w and x where Latin puts them.
constexpr char16_t kAlphabet[] = u"abcçdefgğhıijklmnoöpqrsştuüvwxyz";

// Lower case by Turkish rules, one character at a time.
char32_t lower(char32_t c)
{
    if (c == U'I')
        return U'ı';
    if (c == U'İ')
        return U'i';
    return QChar::toLower(c);
}

// Place of a lower-case character in the order.
char32_t rankOfLower(char32_t c)
{
    for (size_t i = 0; kAlphabet[i]; ++i)
        if (kAlphabet[i] == c)
            return 0x1000 + char32_t(i) * 2;
    if (c >= U'0' && c <= U'9')
        return 0x0800 + (c - U'0');
    if (c < 0x80)
        return c; // space and punctuation sort first
    // Letters with marks that Turkish does not count as letters of their own
    // (â, î, û, é, ...) sort with their base letter.
    const QString decomposed = QChar::decomposition(c);
    if (!decomposed.isEmpty() && decomposed.at(0).unicode() < 0x80 && decomposed.at(0).isLetter())
        return rankOfLower(decomposed.at(0).toLower().unicode());
    return 0x10000 + c;
}

// The rank of every character of the Basic Multilingual Plane, case folded:
// one look-up per character when keys are made for a whole table.
const std::vector<char32_t>& bmpRanks()
{
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = rankOfLower(lower(c));
        return t;
    }();
    return table;
}
}

QString fold(const QString& text) { return locale().toLower(text); }

std::u32string key(const QString& text)
{
    const std::vector<char32_t>& ranks = bmpRanks();
    std::u32string k;
    k.reserve(size_t(text.size()));
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    for (; p != end; ++p) {
        if (QChar::isHighSurrogate(*p) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            k.push_back(0x10000 + QChar::toLower(QChar::surrogateToUcs4(p[0], p[1])));
            ++p;
        } else {
            k.push_back(ranks[*p]);
        }
    }
    return k;
}

int compare(const QString& a, const QString& b)
{
    const std::u32string ka = key(a), kb = key(b);
    if (const int c = ka.compare(kb); c != 0)
        return c < 0 ? -1 : 1;
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

}

#include "turkish.h"

#include <QLocale>

namespace turkish {

namespace {
const QLocale& locale()
{
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    return tr;
}

// The letters in alphabetical order, with q, w and x where Latin puts them.
constexpr char16_t kAlphabet[] = u"abcçdefgğhıijklmnoöpqrsştuüvwxyz";

char32_t rank(char32_t c)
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
        return rank(decomposed.at(0).toLower().unicode());
    return 0x10000 + c;
}
}

QString fold(const QString& text) { return locale().toLower(text); }

std::u32string key(const QString& text)
{
    const QString folded = fold(text);
    std::u32string k;
    k.reserve(size_t(folded.size()));
    for (char32_t c : folded.toUcs4())
        k.push_back(rank(c));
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

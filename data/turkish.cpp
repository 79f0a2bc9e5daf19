#include "turkish.h"

#include <QLocale>

#include <array>
#include <memory>
#include <mutex>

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

// The ranks of the Basic Multilingual Plane, case folded, in blocks of 256
// characters, each filled when a character of it is first met: one look-up
// per character when keys are made for a whole table, and only the few blocks
// that a text uses are ever filled.
constexpr char32_t kBlockSize = 256;
using Block = std::array<char32_t, kBlockSize>;

const Block& ranksOfBlock(char16_t c)
{
    static std::array<std::unique_ptr<Block>, 0x10000 / kBlockSize> blocks;
    static std::array<std::once_flag, 0x10000 / kBlockSize> filled;
    const size_t b = c / kBlockSize;
    std::call_once(filled[b], [&] {
        auto block = std::make_unique<Block>();
        for (char32_t i = 0; i < kBlockSize; ++i)
            (*block)[i] = rankOfLower(lower(char32_t(b * kBlockSize + i)));
        blocks[b] = std::move(block);
    });
    return *blocks[b];
}
}

QString fold(const QString& text) { return locale().toLower(text); }

std::u32string key(QStringView text)
{
    std::u32string k;
    appendKey(text, k);
    return k;
}

void appendKey(QStringView text, std::u32string& out)
{
    out.reserve(out.size() + size_t(text.size()));
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    // Consecutive characters mostly share a block.
    const Block* block = nullptr;
    char16_t blockOf = 0;
    for (; p != end; ++p) {
        if (QChar::isHighSurrogate(*p) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            out.push_back(0x10000 + QChar::toLower(QChar::surrogateToUcs4(p[0], p[1])));
            ++p;
            continue;
        }
        if (!block || *p / kBlockSize != blockOf) {
            block = &ranksOfBlock(*p);
            blockOf = char16_t(*p / kBlockSize);
        }
        out.push_back((*block)[*p % kBlockSize]);
    }
}

int compare(const QString& a, const QString& b)
{
    const std::u32string ka = key(a), kb = key(b);
    if (const int c = ka.compare(kb); c != 0)
        return c < 0 ? -1 : 1;
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

}

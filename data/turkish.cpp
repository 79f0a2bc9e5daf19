// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turkish.h"

#include <QList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace turkish {

char32_t lower(char32_t c)
{
    if (c == U'I')
        return U'ı';
    if (c == U'İ')
        return U'i';
    return QChar::toLower(c);
}

namespace {
// The letters in alphabetical order, with q, w and x where Latin puts them.
constexpr char16_t kAlphabet[] = u"abcçdefgğhıijklmnoöpqrsştuüvwxyz";

// Place of a lower-case character in the order.
char32_t rankOfLower(char32_t c)
{
    for (size_t i = 0; kAlphabet[i]; ++i)
        if (kAlphabet[i] == c)
            return 0x1000 + char32_t(i) * 2;
    if (c >= U'0' && c <= U'9')
        return 0x0800 + (c - U'0');
    if (c < 0x80)
        return c;   // space and punctuation sort first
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
    static std::array<std::atomic<const Block*>, 0x10000 / kBlockSize> ready{};
    static std::array<std::unique_ptr<Block>, 0x10000 / kBlockSize> blocks;
    static std::mutex filling;
    const size_t b = c / kBlockSize;
    if (const Block* block = ready[b].load(std::memory_order_acquire))
        return *block;
    const std::lock_guard lock(filling);
    if (!blocks[b]) {
        auto block = std::make_unique<Block>();
        for (char32_t i = 0; i < kBlockSize; ++i)
            (*block)[i] = rankOfLower(lower(char32_t(b * kBlockSize + i)));
        blocks[b] = std::move(block);
        ready[b].store(blocks[b].get(), std::memory_order_release);
    }
    return *blocks[b];
}

// The ranks that a key's head tells apart, in ascending order (see rankOfLower).
constexpr auto kExactRanks = [] {
    std::array<char32_t, 4 + 10 + 32> ranks{};
    size_t n = 0;
    for (char32_t c : {U' ', U'\'', U'-', U'.'})
        ranks[n++] = c;
    for (char32_t d = 0; d < 10; ++d)
        ranks[n++] = 0x0800 + d;
    for (char32_t i = 0; i < 32; ++i)
        ranks[n++] = 0x1000 + i * 2;
    return ranks;
}();
constexpr char32_t kHeadRanks = kExactRanks.back() + 1;
constexpr quint64 kHeadBits = 7;
constexpr int kHeadLength = 9;

// The code of each rank below kHeadRanks in a head: 2i + 2 for the i-th exact
// rank, 2k + 1 for a rank above k exact ones (which stands for several ranks);
// 0 is the end of the key. Ranks from kHeadRanks on are all 2 * size + 1.
constexpr auto kHeadCodes = [] {
    std::array<quint8, kHeadRanks> codes{};
    size_t below = 0;
    for (char32_t r = 0; r < kHeadRanks; ++r) {
        if (below < kExactRanks.size() && kExactRanks[below] == r)
            codes[r] = quint8(2 * below++ + 2);
        else
            codes[r] = quint8(2 * below + 1);
    }
    return codes;
}();
static_assert(2 * kExactRanks.size() + 1 < (1u << kHeadBits) && kHeadBits * kHeadLength <= 64);
}

KeyHead keyHead(std::u32string_view key)
{
    constexpr int length = kHeadLength * int(std::tuple_size_v<decltype(KeyHead::parts)>);
    KeyHead head{{}, key.size() <= size_t(length)};
    for (int i = 0; i < length && size_t(i) < key.size(); ++i) {
        const quint8 code = key[size_t(i)] < kHeadRanks ? kHeadCodes[key[size_t(i)]]
                                                        : quint8(2 * kExactRanks.size() + 1);
        head.parts[size_t(i / kHeadLength)] |= quint64(code) << (kHeadBits * quint64(kHeadLength - 1 - i % kHeadLength));
        if (code % 2) {   // stands for several ranks: what follows cannot be told
            head.whole = false;
            break;
        }
    }
    return head;
}

QString fold(const QString& text)
{
    QList<uint> letters = text.toUcs4();
    for (uint& c : letters)
        c = lower(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), letters.size());
}

std::u32string key(QStringView text)
{
    std::u32string k;
    appendKey(text, k);
    return k;
}

void appendKey(QStringView text, std::u32string& out)
{
    // Never longer than the text: a pair of surrogates is one character.
    const size_t start = out.size();
    out.resize(start + size_t(text.size()));
    char32_t* k = out.data() + start;
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    // Consecutive characters mostly share a block.
    const Block* block = nullptr;
    char16_t blockOf = 0;
    for (; p != end; ++p) {
        if (QChar::isHighSurrogate(*p) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            *k++ = 0x10000 + QChar::toLower(QChar::surrogateToUcs4(p[0], p[1]));
            ++p;
            continue;
        }
        if (!block || *p / kBlockSize != blockOf) {
            block = &ranksOfBlock(*p);
            blockOf = char16_t(*p / kBlockSize);
        }
        *k++ = (*block)[*p % kBlockSize];
    }
    out.resize(size_t(k - out.data()));
}

int compare(const QString& a, const QString& b)
{
    const std::u32string ka = key(a), kb = key(b);
    if (const int c = ka.compare(kb); c != 0)
        return c < 0 ? -1 : 1;
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

}

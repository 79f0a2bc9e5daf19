// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tokenizer.h"

#include "turkish.h"

#include <QChar>

#include <sqlite3.h>

#include <cstring>

namespace search {

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes by its range; for ğ, U+011F, 0x11F >> 6 is 4,
// giving C4, and 0x11F & 0x3F is 0x1F, giving 9F.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Decodes one code point at p (p < end); `length` gets its byte count. An
// invalid or overlong sequence, a surrogate or a value past U+10FFFF gives
// 0xFFFFFFFF with length 1.
char32_t decode(const unsigned char* p, const unsigned char* end, int& length)
{
    const unsigned char b = *p;
    length = 1;
    if (b < 0x80)
        return b;
    int n;
    char32_t c;
    char32_t min;
    // The lead byte gives the sequence length and its payload bits; min is the smallest value that
    // needs that length, used to reject overlong forms.
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0xFFFFFFFF;
    }
    // A sequence cut short by the end of the text is invalid, so nothing past end is read.
    if (end - p < n)
        return 0xFFFFFFFF;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFFFFFF;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Example: C0 80 decodes to 0, below min 0x80, so it is overlong and rejected.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFFFFFF;
    length = n;
    return c;
}

bool isTurkishLetter(char32_t c)
{
    switch (c) {
    case U'ç':
    case U'Ç':
    case U'ğ':
    case U'Ğ':
    case U'ı':
    case U'İ':
    case U'ö':
    case U'Ö':
    case U'ş':
    case U'Ş':
    case U'ü':
    case U'Ü':
        return true;
    default:
        return false;
    }
}

// Maps only lower-case Turkish letters, since it is given folded letters; ı becomes i.
char32_t asciiOf(char32_t c)
{
    switch (c) {
    case U'ç': return U'c';
    case U'ğ': return U'g';
    case U'ı': return U'i';
    case U'ö': return U'o';
    case U'ş': return U's';
    case U'ü': return U'u';
    default: return c;
    }
}

// Lower case by Turkish rules, circumflex dropped.
char32_t foldChar(char32_t c)
{
    if (c < 0x80 && c != U'I')
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    c = turkish::lower(c);
    switch (c) {
    case U'â': return U'a';
    case U'ê': return U'e';
    case U'î': return U'i';
    case U'ô': return U'o';
    case U'û': return U'u';
    default: return c;
    }
}

// A combining mark after `base`: the composed letter, `base` itself when the
// mark is dropped (a circumflex, the dot of a decomposed İ), or 0 when the
// mark stays as it is.
char32_t combine(char32_t base, char32_t mark)
{
    switch (mark) {
    case 0x0302: return base;                                      // circumflex
    case 0x0307: return base == U'ı' || base == U'i' ? U'i' : 0;   // dot above
    case 0x0327: return base == U'c' ? U'ç' : base == U's' ? U'ş'
                                                           : 0;   // cedilla
    case 0x0306: return base == U'g' ? U'ğ' : 0;                  // breve
    case 0x0308: return base == U'o' ? U'ö' : base == U'u' ? U'ü'
                                                           : 0;   // diaeresis
    default: return 0;
    }
}

bool isWordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    // The decode failure value is checked before QChar sees it, so invalid bytes always separate
    // words.
    if (c == 0xFFFFFFFF)
        return false;
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// forEachWord, the callback inlined; without `withAscii`, a word's ASCII form
// is left empty (the tokenizer indexes the folded form only).
template <bool withAscii, class F>
void eachWord(std::string_view text, F&& word)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* p = begin;
    // One Word and one letter buffer are reused for every word of the text, so the callback must
    // copy whatever it keeps.
    Word w;
    std::u32string letters;
    while (p < end) {
        int length;
        char32_t c = decode(p, end, length);
        if (!isWordChar(c)) {
            p += length;
            continue;
        }
        w.start = int(p - begin);
        w.turkishLetters = false;
        // Most words are plain ASCII letters and digits without an I: lower
        // case is the whole of folding them.
        const auto* q = p;
        while (q < end && *q < 0x80 && *q != 'I' && isWordChar(*q))
            ++q;
        // The fast path holds only if the run ends at the text's end or at an ASCII separator; for
        // "Osmanlı" it stops at ı, and p, still at the word's start, is rescanned below letter by
        // letter.
        if (q == end || (*q < 0x80 && *q != 'I')) {
            w.end = int(q - begin);
            w.folded.assign(reinterpret_cast<const char*>(p), size_t(q - p));
            for (char& ch : w.folded)
                if (ch >= 'A' && ch <= 'Z')
                    ch = char(ch + 32);
            if constexpr (withAscii)
                w.ascii = w.folded;
            p = q;
            if (!word(w))
                return;
            continue;
        }
        letters.clear();
        while (p < end) {
            c = decode(p, end, length);
            if (!isWordChar(c))
                break;
            p += length;
            if (isTurkishLetter(c))
                w.turkishLetters = true;
            // A mark at a word's start has nothing to combine with and is kept as a letter, as is
            // a mark that combine leaves as it is.
            if (c >= 0x300 && QChar::isMark(c) && !letters.empty()) {
                if (const char32_t composed = combine(letters.back(), c)) {
                    letters.back() = composed;
                    if (isTurkishLetter(composed) && c != 0x0307)
                        w.turkishLetters = true;
                    continue;
                }
            }
            letters.push_back(foldChar(c));
        }
        w.end = int(p - begin);
        w.folded.clear();
        w.ascii.clear();
        // The offsets cover the original bytes, while folded and ascii are rebuilt from the folded
        // letters and may differ from them in length.
        for (char32_t l : letters) {
            appendUtf8(w.folded, l);
            if constexpr (withAscii)
                appendUtf8(w.ascii, asciiOf(l));
        }
        if (!word(w))
            return;
    }
}

}   // namespace

void forEachWord(std::string_view text, const std::function<bool(const Word&)>& word)
{
    eachWord<true>(text, word);
}

// Appends without clearing out, so several texts can gather into one vector.
void indexedWords(std::string_view text, std::vector<Word>& out)
{
    eachWord<false>(text, [&](const Word& w) {
        out.push_back(w);
        return true;
    });
}

namespace {

// FTS5's tokenizer interface. A document gives each word's folded form, and
// notes every word in the collector. A query gives
// each word's folded form; a query string that starts with kAsciiMark holds
// folded words with their alternatives, which are given at the same place.
struct TurkishTokenizer {
    // context is the collector handed to xCreateTokenizer; the tokenizer arguments are ignored.
    static int create(void* context, const char**, int, Fts5Tokenizer** out)
    {
        *out = reinterpret_cast<Fts5Tokenizer*>(new TurkishTokenizer{static_cast<TermCollector*>(context)});
        return SQLITE_OK;
    }
    static void destroy(Fts5Tokenizer* t) { delete reinterpret_cast<TurkishTokenizer*>(t); }

    using Emit = int (*)(void*, int, const char*, int, int, int);

    static int tokenize(Fts5Tokenizer* self, void* context, int flags, const char* text, int length, Emit token)
    {
        TermCollector* collector = reinterpret_cast<TurkishTokenizer*>(self)->collector;
        // A negative length is treated as an empty text.
        std::string_view input(text, size_t(std::max(length, 0)));
        // Only query text may carry the prepared form; a document that starts with kAsciiMark is
        // tokenized as plain words.
        if ((flags & FTS5_TOKENIZE_QUERY) && !input.empty() && input.front() == kAsciiMark)
            return alternatives(context, input.substr(1), token);
        const bool document = (flags & FTS5_TOKENIZE_DOCUMENT) != 0;
        int rc = SQLITE_OK;
        eachWord<false>(input, [&](const Word& w) {
            rc = token(context, 0, w.folded.data(), int(w.folded.size()), w.start, w.end);
            // Words go to the collector only when a document is tokenized, never for queries.
            if (document && collector)
                collector->insert(w.folded);
            // A non-OK result from FTS5 stops the scan and is returned.
            return rc == SQLITE_OK;
        });
        return rc;
    }

    // Example: "kale", kAlternative, "kales", a space, "fetih" emits kale with flags 0 and kales
    // colocated, both spanning bytes 0 to 10, then fetih spanning 11 to 16.
    static int alternatives(void* context, std::string_view words, Emit token)
    {
        size_t at = 0;
        while (at < words.size()) {
            size_t end = words.find(' ', at);
            if (end == std::string_view::npos)
                end = words.size();
            bool first = true;
            size_t from = at;
            while (from < end) {
                size_t to = words.find(kAlternative, from);
                if (to == std::string_view::npos || to > end)
                    to = end;
                // Empty pieces from doubled separators are skipped, and first stays true until a
                // token is emitted, so a colocated token always follows one at the same place.
                if (to > from) {
                    const int rc = token(context, first ? 0 : FTS5_TOKEN_COLOCATED, words.data() + from,
                                         int(to - from), int(at), int(end));
                    if (rc != SQLITE_OK)
                        return rc;
                    first = false;
                }
                from = to + 1;
            }
            at = end + 1;
        }
        return SQLITE_OK;
    }

    TermCollector* collector;
};

fts5_api* fts5Api(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    // If the library lacks FTS5 there is no fts5 function, prepare fails and null is returned;
    // otherwise stepping writes the API pointer into api through the bound pointer.
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

}   // namespace

bool registerTokenizer(sqlite3* db, TermCollector* collector)
{
    fts5_api* api = fts5Api(db);
    if (!api)
        return false;
    // Static, so the callback table outlives every connection it is registered with.
    static fts5_tokenizer tokenizer = {&TurkishTokenizer::create, &TurkishTokenizer::destroy,
                                       &TurkishTokenizer::tokenize};
    // collector is the user data passed to each create call; with a null destroy callback FTS5
    // never frees it.
    return api->xCreateTokenizer(api, kTokenizerName, collector, &tokenizer, nullptr) == SQLITE_OK;
}

sqlite::Connection openConnection(const std::string& uriOrPath, int flags, TermCollector* collector)
{
    sqlite::Connection db(uriOrPath, flags);
    // Waits up to 2000 ms for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db.get(), 2000);
    if (!registerTokenizer(db.get(), collector))
        throw sqlite::Error(SQLITE_ERROR, "cannot register the search tokenizer: " + db.message());
    return db;
}

std::string asciiForm(std::string_view folded)
{
    std::string ascii;
    // Each word's ASCII form is appended with nothing between them, so several words yield one
    // run: "ılık su" gives "iliksu".
    forEachWord(folded, [&](const Word& w) {
        ascii += w.ascii;
        return true;
    });
    return ascii;
}

}

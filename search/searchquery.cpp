// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "searchquery.h"

#include "searchindex.h"
#include "stemmer.h"
#include "tokenizer.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace search {

namespace {

// How much of a description a result whose match is in the name shows.
constexpr int kPassageChars = 160;

// A piece of the user's text that becomes one FTS5 string; `prefix` says whether that string ends
// in a star and so matches its last word by prefix.
struct Chunk {
    QString text;
    bool prefix;
};

// One FTS5 string for a chunk of the user's text.
QByteArray ftsString(const Chunk& chunk)
{
    // The chunk is wrapped in double quotes and any quote inside it is doubled, so FTS5 reads the
    // whole chunk as one string whatever it holds: text ab"c with prefix gives "ab""c"*.
    QByteArray s = "\"";
    QByteArray body = chunk.text.toUtf8();
    body.replace('"', "\"\"");
    s += body + '"';
    if (chunk.prefix)
        s += '*';
    return s;
}

}   // namespace

// Works in two passes: the text is split into chunks (quoted parts and bare runs), then each chunk
// is cut into words that become terms, and each chunk that has words adds one string to `exact`
// and one to `whole`, joined by AND.
Query parseQuery(const QString& input)
{
    // Control characters (the marks among them) are spaces here.
    QString text = input;
    // Code units below 0x20 and 0x7F become spaces, so the split below treats them as separators
    // like any other space.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';

    QList<Chunk> chunks;
    QList<bool> quotedChunks;
    // Spaces are skipped; a quote starts a quoted chunk up to the next quote; anything else is a
    // run up to a space or a quote.
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        if (text.at(i) == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            // A quote with no closing one runs to the end and keeps prefix matching, since the
            // user may still be typing; a closed quote is a phrase without prefix. Example: `"ab
            // cd` gives the chunk "ab cd" with prefix true, and i becomes text.size().
            const bool open = close < 0;
            const qsizetype end = open ? text.size() : close;
            chunks.append({text.mid(i + 1, end - i - 1), open});
            quotedChunks.append(true);
            // Steps past the closing quote, or stays at the end when there is none.
            i = open ? end : end + 1;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u'"')
            ++end;
        // A bare run always starts as a prefix chunk; the letter count below may turn that off.
        // quotedChunks stays parallel to chunks by index.
        chunks.append({text.mid(i, end - i), true});
        quotedChunks.append(false);
        i = end;
    }

    Query query;
    // Only chunks that yield terms take a number, so the terms' chunk values run on without gaps.
    int chunkNumber = 0;
    for (qsizetype c = 0; c < chunks.size(); ++c) {
        Chunk& chunk = chunks[c];
        const qsizetype firstTerm = query.terms.size();
        const QByteArray utf8 = chunk.text.toUtf8();
        int previousEnd = -1;
        forEachWord(std::string_view(utf8.constData(), size_t(utf8.size())), [&](const Word& w) {
            // The bytes between the previous word of this chunk and this one; empty for the
            // chunk's first word.
            const QByteArray between = previousEnd < 0 ? QByteArray() : utf8.mid(previousEnd, w.start - previousEnd);
            // A word joined to the previous one only by one of the two apostrophe marks compared
            // here is a suffix: stemForm skips it and suggestion glues it back onto the word
            // before.
            const bool suffix = between == "'" || between == "\xe2\x80\x99";
            previousEnd = w.end;
            // Each term starts without prefix; only the chunk's last term gets the chunk's prefix
            // below.
            query.terms.append({w.folded, w.ascii, false, w.turkishLetters, chunkNumber, suffix, quotedChunks[c]});
            // The ASCII forms are worth searching only when a word without Turkish letters has one
            // of the ASCII letters that stand for them.
            if (!w.turkishLetters && w.ascii.find_first_of("cgiosu") != std::string::npos)
                query.asciiForms = true;
            return true;
        });
        // A chunk with no words, such as "" or bare punctuation, adds nothing to either
        // expression.
        if (query.terms.size() == firstTerm)
            continue;
        // A shorter prefix matches a good part of all words, which is slow
        // and tells little.
        const std::string& last = query.terms.last().folded;
        // Letters are counted as code points of the folded form; below kMinPrefixLetters, prefix
        // is dropped both for the last term and for the chunk's string.
        if (QString::fromUtf8(last.data(), qsizetype(last.size())).toUcs4().size() < kMinPrefixLetters)
            chunk.prefix = false;
        query.terms.last().prefix = chunk.prefix;
        // `exact` keeps each chunk's star; `whole` has the same strings without any star, for the
        // description tier find runs first.
        if (!query.exact.isEmpty()) {
            query.exact += " AND ";
            query.whole += " AND ";
        }
        query.exact += ftsString(chunk);
        query.whole += ftsString({chunk.text, false});
        if (chunk.prefix)
            query.prefixes = true;
        ++chunkNumber;
    }
    return query;
}

// Returns one FTS5 string per chunk, opened by kAsciiMark, words separated by spaces and each
// followed by its alternatives after kAlternative; phrasesOf reads this layout back. Empty when
// parseQuery found no word that could stand for a Turkish spelling.
QByteArray anyForm(const Connection& index, const Query& query)
{
    if (!query.asciiForms)
        return {};
    // When preparing fails, both pointers stay null and every word gets only its folded and ASCII
    // forms, with no lookups.
    std::unique_ptr<Statement> same, starting;
    try {
        same = std::make_unique<Statement>(index, "SELECT term FROM vocab WHERE ascii = ?1 LIMIT ?2");
        starting = std::make_unique<Statement>(index, "SELECT term FROM vocab WHERE ascii >= ?1 AND ascii < ?2 LIMIT ?3");
    } catch (const SqliteError&) {
        // An index without a vocabulary: the words only as written.
    }
    QByteArray expression;
    // Each outer pass takes one chunk: the inner loop moves i over every term with the same chunk
    // number, which parseQuery appends one after another.
    for (qsizetype i = 0; i < query.terms.size();) {
        const int chunk = query.terms[i].chunk;
        QByteArray s = QByteArray("\"") + kAsciiMark;
        bool prefix = false;
        for (; i < query.terms.size() && query.terms[i].chunk == chunk; ++i) {
            const Query::Term& t = query.terms[i];
            // Once a word stands after the opening quote and mark, a space separates the next one.
            if (s.size() > 2)
                s += ' ';
            s += QByteArray::fromStdString(t.folded);
            // Ends as the chunk's last term's prefix, which parseQuery set from the chunk.
            prefix = t.prefix;
            // A word with Turkish letters is searched only as written, with no ASCII alternatives.
            if (t.turkishLetters)
                continue;
            if (t.ascii != t.folded)
                s += kAlternative + QByteArray::fromStdString(t.ascii);
            const QByteArray ascii = QByteArray::fromStdString(t.ascii);
            // A prefix term takes vocabulary words whose ASCII form begins with it; any other term
            // those with the same ASCII form.
            Statement* lookup = t.prefix ? starting.get() : same.get();
            if (!lookup)
                continue;
            lookup->bind(1, ascii);
            // The upper bound ascii + 0xFF takes in every key that starts with ascii, since UTF-8
            // text never holds the byte 0xFF: "mu" searches from "mu" up to "mu" followed by 0xFF.
            if (t.prefix)
                lookup->bind(2, ascii + '\xff').bind(3, kMaxAlternatives);
            else
                lookup->bind(2, kMaxAlternatives);
            while (lookup->step())
                s += kAlternative + QByteArray::fromStdString(lookup->text(0));
            // Reset so the same statement can be bound again for the next term.
            lookup->reset();
        }
        s += '"';
        if (prefix)
            s += '*';
        if (!expression.isEmpty())
            expression += " AND ";
        expression += s;
    }
    return expression;
}

// Each word of the text that matches a term is wrapped in kMarkStart and kMarkEnd; with anyForm,
// the ASCII forms are also compared for terms without Turkish letters. The first term that matches
// wins, and bytes between marked words are copied unchanged.
QString markWords(const QString& text, const Query& query, bool anyForm)
{
    const auto matches = [](const std::string& word, const std::string& term, bool prefix) {
        // With prefix, the word must begin with the term; a word shorter than the term compares
        // unequal.
        return prefix ? word.compare(0, term.size(), term) == 0 : word == term;
    };
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    int done = 0;
    forEachWord(std::string_view(utf8.constData(), size_t(utf8.size())), [&](const Word& w) {
        for (const Query::Term& t : query.terms) {
            if (matches(w.folded, t.folded, t.prefix)
                || (anyForm && !t.turkishLetters && matches(w.ascii, t.ascii, t.prefix))) {
                // The bytes since the last mark, so spacing and punctuation survive.
                out += utf8.mid(done, w.start - done);
                out += char(kMarkStart);
                out += utf8.mid(w.start, w.end - w.start);
                out += char(kMarkEnd);
                done = w.end;
                break;
            }
        }
        return true;
    });
    // Everything after the last marked word.
    out += utf8.mid(done);
    return QString::fromUtf8(out);
}

QString unmarked(QString text)
{
    text.remove(QChar(kMarkStart));
    text.remove(QChar(kMarkEnd));
    return text;
}

namespace {

// Spaces are collapsed; a longer text is cut at its last space at or before kPassageChars, or hard
// at kPassageChars when that space lies before half of it or there is none. Example: last space at
// 150 gives 150 characters and "…"; the only space at 40 gives 160.
QString passageStart(const QString& body)
{
    QString s = body.simplified();
    if (s.size() <= kPassageChars)
        return s;
    qsizetype cut = s.lastIndexOf(u' ', kPassageChars);
    if (cut < kPassageChars / 2)
        cut = kPassageChars;
    return s.left(cut) + QStringLiteral("…");
}

}   // namespace

namespace {

// One string of a query expression as FTS5 reads it: the words in a row, each
// with the words that may stand in its place; `prefix`: the last matches by
// prefix.
struct Phrase {
    // One entry per word of the phrase: the word first, then the words that may stand in its
    // place.
    std::vector<std::vector<std::string>> words;
    bool prefix = false;
};

// The strings of an expression made here: "..." or "..."*, joined by AND.
std::vector<Phrase> phrasesOf(const QByteArray& expression)
{
    std::vector<Phrase> phrases;
    const std::string_view e(expression.constData(), size_t(expression.size()));
    size_t i = 0;
    // Each pass reads one quoted string; a doubled quote inside is a literal quote, as ftsString
    // writes it, and a single quote ends the string.
    while ((i = e.find('"', i)) != std::string_view::npos) {
        std::string text;
        for (++i; i < e.size(); ++i) {
            if (e[i] == '"') {
                if (i + 1 < e.size() && e[i + 1] == '"') {
                    text += '"';
                    ++i;
                    continue;
                }
                break;
            }
            text += e[i];
        }
        // Steps past the closing quote; a star right after it makes the phrase a prefix phrase.
        ++i;
        Phrase p;
        p.prefix = i < e.size() && e[i] == '*';
        // Strings opened by kAsciiMark hold words already folded, split here by spaces and
        // kAlternative; other strings, from parseQuery, are cut into words again with forEachWord.
        if (!text.empty() && text.front() == kAsciiMark) {
            const std::string_view words = std::string_view(text).substr(1);
            size_t at = 0;
            // Going up to words.size() visits a last word that ends the string; empty pieces
            // between separators are dropped by the checks below.
            while (at <= words.size()) {
                size_t end = words.find(' ', at);
                if (end == std::string_view::npos)
                    end = words.size();
                std::vector<std::string> alternatives;
                size_t from = at;
                while (from < end) {
                    size_t to = words.find(kAlternative, from);
                    // A kAlternative after the next space belongs to the next word.
                    if (to == std::string_view::npos || to > end)
                        to = end;
                    if (to > from)
                        alternatives.emplace_back(words.substr(from, to - from));
                    from = to + 1;
                }
                if (!alternatives.empty())
                    p.words.push_back(std::move(alternatives));
                at = end + 1;
            }
        } else {
            forEachWord(text, [&](const Word& w) {
                p.words.push_back({w.folded});
                return true;
            });
        }
        // A string with no words is dropped, and find skips a tier whose expression yields no
        // phrases.
        if (!p.words.empty())
            phrases.push_back(std::move(p));
    }
    return phrases;
}

// The same as FTS5 takes it without positions: every word on its own.
QByteArray wordsExpression(const std::vector<Phrase>& phrases)
{
    // Every word of every phrase becomes its own string with its alternatives, so FTS5 needs each
    // word only somewhere in the row; find then checks the order on the text with findPhrases.
    // Only a prefix phrase's last word keeps the star.
    QByteArray expression;
    for (const Phrase& p : phrases) {
        for (size_t w = 0; w < p.words.size(); ++w) {
            if (!expression.isEmpty())
                expression += " AND ";
            QByteArray s = QByteArray("\"") + kAsciiMark;
            for (size_t a = 0; a < p.words[w].size(); ++a) {
                if (a > 0)
                    s += kAlternative;
                QByteArray word = QByteArray::fromStdString(p.words[w][a]);
                // Quotes are doubled again, since phrasesOf undid the doubling.
                word.replace('"', "\"\"");
                s += word;
            }
            expression += s + '"';
            if (p.prefix && w + 1 == p.words.size())
                expression += '*';
        }
    }
    return expression;
}

bool wordMatches(const std::string& word, const std::vector<std::string>& alternatives, bool prefix)
{
    for (const std::string& a : alternatives)
        if (prefix ? word.compare(0, a.size(), a) == 0 : word == a)
            return true;
    return false;
}

// The words of one column of one entry and the matches found in it; `found` and `phraseOf` stay
// parallel by index.
struct Column {
    std::vector<Word> words;
    std::vector<std::pair<size_t, size_t>> found;   // first and last word of each match
    std::vector<int> phraseOf;                      // the phrase of each
};

// Finds every place of every phrase in the column; `matched` gets the
// phrases found.
void findPhrases(Column& column, const std::vector<Phrase>& phrases, std::vector<bool>& matched)
{
    const std::vector<Word>& words = column.words;
    // Every start position is tried for every phrase, and overlapping places are all recorded. A
    // match needs each word in order, the last by prefix when the phrase is a prefix phrase; a
    // phrase longer than the column finds nothing.
    for (size_t p = 0; p < phrases.size(); ++p) {
        const Phrase& phrase = phrases[p];
        const size_t n = phrase.words.size();
        for (size_t i = 0; i + n <= words.size(); ++i) {
            size_t j = 0;
            while (j < n && wordMatches(words[i + j].folded, phrase.words[j], phrase.prefix && j + 1 == n))
                ++j;
            if (j == n) {
                column.found.emplace_back(i, i + n - 1);
                column.phraseOf.push_back(int(p));
                matched[p] = true;
            }
        }
    }
}

// The column's words, found anew (its storage kept from row to row).
void readColumn(Column& c, const std::string& text)
{
    // Clearing drops the previous entry's words and matches while keeping the vectors' storage.
    c.words.clear();
    c.found.clear();
    c.phraseOf.clear();
    indexedWords(text, c.words);
}

// The text of words first to last (a whole text where last is past its
// end), the matches in it marked.
QString marked(const std::string& text, const Column& column, size_t first, size_t last, bool toEnds)
{
    // Only matches wholly between first and last are marked; after sorting, matches that overlap
    // are merged into one mark. With toEnds the whole text is copied, so a column with no words is
    // never indexed.
    std::vector<std::pair<size_t, size_t>> spans;
    for (const auto& f : column.found)
        if (f.first >= first && f.second <= last)
            spans.push_back(f);
    std::sort(spans.begin(), spans.end());
    std::string out;
    size_t done = toEnds ? 0 : size_t(column.words[first].start);
    const size_t end = toEnds ? text.size() : size_t(column.words[last].end);
    for (size_t i = 0; i < spans.size();) {
        size_t to = spans[i].second;
        size_t j = i + 1;
        // Example: matches over words 2–4 and 3–6 give one mark from word 2 to 6; 2–4 and 5–5 stay
        // two marks.
        while (j < spans.size() && spans[j].first <= to) {
            to = std::max(to, spans[j].second);
            ++j;
        }
        const size_t from = size_t(column.words[spans[i].first].start);
        out.append(text, done, from - done);
        out += char(kMarkStart);
        out.append(text, from, size_t(column.words[to].end) - from);
        out += char(kMarkEnd);
        done = size_t(column.words[to].end);
        i = j;
    }
    out.append(text, done, end - done);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// Words of a passage around a match in the description.
constexpr size_t kPassageWords = 16;

// The stretch of the description with the most of the query's phrases, the
// matches in the middle, as FTS5's snippet() makes it.
QString passageAround(const std::string& body, const Column& column)
{
    // A description of up to kPassageWords words is returned whole; otherwise each match is tried
    // as the start of a window of that many words.
    const size_t n = column.words.size();
    if (n <= kPassageWords)
        return marked(body, column, 0, n == 0 ? 0 : n - 1, true);
    size_t bestStart = 0;
    int bestScore = -1;
    for (size_t f = 0; f < column.found.size(); ++f) {
        const size_t from = column.found[f].first;
        std::unordered_set<int> phrases;
        int instances = 0;
        size_t lastWord = from;
        for (size_t g = 0; g < column.found.size(); ++g) {
            if (column.found[g].first >= from && column.found[g].second < from + kPassageWords) {
                phrases.insert(column.phraseOf[g]);
                ++instances;
                lastWord = std::max(lastWord, column.found[g].second);
            }
        }
        // Each distinct phrase weighs 1000 and each match 1, so a window with more different
        // phrases beats one with more repeats; only a higher score replaces, so the first best
        // window stays.
        const int score = int(phrases.size()) * 1000 + instances;
        if (score > bestScore) {
            bestScore = score;
            // The matches are centred in the window: matches over words 40–43 give spread 4, six
            // words before, and a window of words 34–49; it is clamped so it never runs past the
            // last word.
            const size_t spread = lastWord - from + 1;
            const size_t before = spread < kPassageWords ? (kPassageWords - spread) / 2 : 0;
            bestStart = std::min(from > before ? from - before : 0, n - kPassageWords);
        }
    }
    const size_t last = bestStart + kPassageWords - 1;
    QString s;
    // An ellipsis marks each side where the window stops short of the text's ends.
    if (bestStart > 0)
        s += QStringLiteral("…");
    s += marked(body, column, bestStart, last, false);
    if (last + 1 < n)
        s += QStringLiteral("…");
    return s;
}

}   // namespace

// An empty query or a limit below one returns at once, without opening a reader.
QList<Result> find(const Connection& index, const Query& query, int limit, bool* more)
{
    if (query.isEmpty() || limit <= 0) {
        if (more)
            *more = false;
        return {};
    }
    ContentReader content(index);
    return find(index, content, query, limit, more);
}

QList<Result> find(const Connection& index, TextSource& content, const Query& query, int limit, bool* more)
{
    QList<Result> results;
    if (more)
        *more = false;
    if (query.isEmpty() || limit <= 0)
        return results;

    // Entries already taken, across all tiers, so an entry found by an earlier tier is not listed
    // again.
    std::unordered_set<qint64> seen;

    // `any` is made at once; `stems` only when its tier is reached, so the stem lookups are
    // skipped when earlier tiers fill the page.
    const QByteArray any = anyForm(index, query);
    // Other forms only where the words as typed leave room on the page.
    QByteArray stems;
    bool stemsMade = false;
    struct Tier {
        bool inName;
        // Held by reference, so the stems tier sees `stems` once it is filled, and the address
        // comparison below can tell that tier apart.
        const QByteArray& expression;
    };
    // Whole words first in the descriptions: one doclist per word, read
    // only as far as the page needs, where a prefix makes FTS5 gather the
    // doclists of every word it begins.
    static const QByteArray none;
    // Tiers in order: names by the words as typed, names by ASCII forms, descriptions by whole
    // words (only when some chunk has a prefix; otherwise the empty `none` skips it, as `exact`
    // would be the same), descriptions with prefixes, ASCII forms, and other forms. Results come
    // tier by tier, by rowid within each.
    const Tier tiers[] = {{true, query.exact}, {true, any}, {false, query.prefixes ? query.whole : none}, {false, query.exact}, {false, any}, {false, stems}};
    std::string name, body;
    Column nameColumn, bodyColumn;
    for (const Tier& tier : tiers) {
        if (&tier.expression == &stems && !stemsMade) {
            stems = stemForm(index, query);
            stemsMade = true;
        }
        if (tier.expression.isEmpty())
            continue;
        const std::vector<Phrase> phrases = phrasesOf(tier.expression);
        if (phrases.empty())
            continue;
        Statement s(index, tier.inName ? "SELECT rowid FROM names WHERE names MATCH ?1 ORDER BY rowid" : "SELECT rowid FROM entry WHERE entry MATCH ?1 ORDER BY rowid");
        s.bind(1, wordsExpression(phrases));
        while (s.step()) {
            // Maps the FTS5 rowid to an entry id; a negative id has no entry.
            const qint64 id = content.resolve(s.integer(0));
            if (id < 0 || seen.count(id) != 0)
                continue;
            // What FTS5 found by the words is checked on the text: the
            // phrases, and that the entry still reads so (an entry changed
            // since the build is found under its new id).
            if (!content.read(id, name, body))
                continue;
            std::vector<bool> matched(phrases.size());
            readColumn(nameColumn, name);
            findPhrases(nameColumn, phrases, matched);
            if (!tier.inName) {
                readColumn(bodyColumn, body);
                findPhrases(bodyColumn, phrases, matched);
            }
            // An entry passes only when each phrase is found in order in its name, or, for
            // description tiers, in its name or description.
            if (std::find(matched.begin(), matched.end(), false) != matched.end())
                continue;
            // Taken before the limit check: the first entry that passes once the page is full sets
            // `more` and ends the search, so `more` means at least one more result exists.
            seen.insert(id);
            if (results.size() == limit) {
                if (more)
                    *more = true;
                return results;
            }
            Result r;
            r.id = id;
            r.topic = topicOfEntry(id);
            r.inName = tier.inName;
            r.name = marked(name, nameColumn, 0, nameColumn.words.empty() ? 0 : nameColumn.words.size() - 1, true);
            // A match in the name shows the start of the description; a match in the description
            // shows the stretch around it.
            if (tier.inName)
                r.passage = passageStart(QString::fromStdString(body));
            else
                r.passage = passageAround(body, bodyColumn).simplified();
            results.append(r);
        }
    }
    return results;
}

EntryText entryText(const Connection& index, qint64 id)
{
    ContentReader content(index);
    return entryText(content, id);
}

// When the entry cannot be read, `found` stays false with empty texts, though the topic is still
// set. A null name gives a null QString, apart from an empty one.
EntryText entryText(TextSource& content, qint64 id)
{
    EntryText e;
    e.topic = topicOfEntry(id);
    std::string name, body;
    bool nameNull = false;
    if (!content.read(id, name, body, &nameNull))
        return e;
    e.found = true;
    e.name = nameNull ? QString() : QString::fromStdString(name);
    e.body = QString::fromStdString(body);
    return e;
}

namespace {

// Whether b has a's Turkish letters where a has them (as far as both go):
// "mohaç" is not "mohac", though the stemmer makes one of them.
bool sameTurkishLetters(const std::string& a, const std::string& b)
{
    // Code points are compared position by position as far as the shorter goes; only where a has
    // one of the six letters must b have the same one. Example: "mohaç" against "mohac" fails at
    // the fifth letter; a Turkish letter in b where a has an ASCII letter does not matter.
    const std::u32string x = QString::fromStdString(a).toStdU32String();
    const std::u32string y = QString::fromStdString(b).toStdU32String();
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        switch (x[i]) {
        case U'ç':
        case U'ğ':
        case U'ı':
        case U'ö':
        case U'ş':
        case U'ü':
            if (y[i] != x[i])
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

}   // namespace

// Each term that is not a suffix gets its folded form and other forms from the stems table: forms
// whose stem equals a key from shorterKeys, and forms whose stem starts with a key and is one
// character longer. Without a stems table there is no expression.
QByteArray stemForm(const Connection& index, const Query& query)
{
    std::unique_ptr<Statement> same, longer;
    try {
        same = std::make_unique<Statement>(index, "SELECT term FROM stems WHERE stem = ?1 LIMIT ?2");
        longer = std::make_unique<Statement>(
            index, "SELECT term FROM stems WHERE stem > ?1 AND stem < ?2 AND length(stem) = ?3 LIMIT ?4");
    } catch (const SqliteError&) {
        return {};   // an index without stems
    }
    QByteArray expression;
    QByteArray phrase;   // the FTS5 string being made
    int phraseChunk = -1;
    // Closes the current string with a quote; no star is written, so these strings never match by
    // prefix.
    const auto endPhrase = [&] {
        if (phrase.isEmpty())
            return;
        if (!expression.isEmpty())
            expression += " AND ";
        expression += phrase + '"';
        phrase.clear();
    };
    for (const Query::Term& t : query.terms) {
        if (t.suffix)
            continue;
        // The set starts with the folded form, so the kMaxAlternatives cap counts it, and repeated
        // forms from several keys are kept once.
        std::unordered_set<std::string> forms{t.folded};
        const auto add = [&](Statement& lookup) {
            // The cap is checked before stepping, so no row is read past it; a term with Turkish
            // letters keeps only forms that keep those letters.
            while (forms.size() < size_t(kMaxAlternatives) && lookup.step()) {
                std::string form = lookup.text(0);
                if (!t.turkishLetters || sameTurkishLetters(t.folded, form))
                    forms.insert(std::move(form));
            }
            lookup.reset();
        };
        const std::vector<std::string> keys = stemKeys(t.folded);
        for (const std::string& key : shorterKeys(keys)) {
            same->bind(1, key).bind(2, kMaxAlternatives);
            add(*same);
        }
        for (const std::string& key : keys) {
            const int letters = letterCount(key);
            // A key of fewer than kMinStemLetters letters is not looked up for longer stems, as it
            // would match too many.
            if (letters < kMinStemLetters)
                continue;
            longer->bind(1, key).bind(2, key + "\xff").bind(3, letters + 1).bind(4, kMaxAlternatives);
            add(*longer);
        }
        // A phrase goes on; a bare word is a string of its own.
        if (!t.quoted || t.chunk != phraseChunk)
            endPhrase();
        // Each string opens with a quote and kAsciiMark, so phrasesOf reads the alternatives back.
        phrase += phrase.isEmpty() ? QByteArray("\"") + kAsciiMark : QByteArray(" ");
        phraseChunk = t.chunk;
        phrase += QByteArray::fromStdString(t.folded);
        for (const std::string& form : forms)
            if (form != t.folded)
                phrase += kAlternative + QByteArray::fromStdString(form);
    }
    endPhrase();
    return expression;
}

namespace {

// The six Turkish letters and the ASCII letters they are often typed as, in either order.
bool near(char32_t a, char32_t b)
{
    static constexpr char32_t pairs[][2] = {{U'ı', U'i'}, {U'ş', U's'}, {U'ç', U'c'}, {U'ğ', U'g'}, {U'ö', U'o'}, {U'ü', U'u'}};
    for (const auto& p : pairs)
        if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0]))
            return true;
    return false;
}

std::u32string lettersOf(const std::string& utf8) { return QString::fromStdString(utf8).toStdU32String(); }

// The most a word of this many letters may be away from its suggestion.
double allowedDistance(size_t letters) { return letters <= 4 ? 1.0 : 2.0; }

// The Turkish i's take their own capitals, i to İ and ı to I; other first letters use
// QChar::toUpper. Only the first code unit changes.
QString capitalised(const QString& word)
{
    if (word.isEmpty())
        return word;
    const QChar first = word.at(0);
    const QString head = first == u'i' ? QStringLiteral("İ") : first == u'ı' ? QStringLiteral("I")
                                                                             : QString(first.toUpper());
    return head + word.mid(1);
}

}   // namespace

// Edit distance over a full table: inserting or deleting a letter costs 1, swapping two
// neighbouring letters 1, replacing a letter 1, or 0.25 when the two form a near pair. Example:
// "kusu" against "kuşu" is 0.25; "ab" against "ba" is 1.
double spellingDistance(std::u32string_view a, std::u32string_view b)
{
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<double>> d(n + 1, std::vector<double>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = double(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = double(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const double substitution = a[i - 1] == b[j - 1] ? 0.0 : near(a[i - 1], b[j - 1]) ? 0.25
                                                                                              : 1.0;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// An empty query returns before a reader is opened.
QString suggestion(const Connection& index, const QString& text)
{
    if (parseQuery(text).isEmpty())
        return {};
    ContentReader content(index);
    return suggestion(index, content, text);
}

QString suggestion(const Connection& index, TextSource& content, const QString& text)
{
    const Query query = parseQuery(text);
    if (query.isEmpty())
        return {};
    std::vector<std::string> vocabulary;
    try {
        // All distinct forms of the stems table, sorted below for binary search; an index without
        // that table gives no suggestion.
        Statement all(index, "SELECT DISTINCT term FROM stems");
        while (all.step())
            vocabulary.push_back(all.text(0));
    } catch (const SqliteError&) {
        return {};
    }
    std::sort(vocabulary.begin(), vocabulary.end());
    std::vector<std::u32string> letters;
    letters.reserve(vocabulary.size());
    for (const std::string& v : vocabulary)
        letters.push_back(lettersOf(v));

    // The words as typed, in order, with the replacement of each.
    const QByteArray utf8 = text.toUtf8();
    QStringList words;
    bool changed = false;
    qsizetype term = 0;
    forEachWord(std::string_view(utf8.constData(), size_t(utf8.size())), [&](const Word& w) {
        const QString typed = QString::fromUtf8(utf8.mid(w.start, w.end - w.start));
        // The query term at the same place as this word; past the last term there is none.
        const Query::Term* t = term < query.terms.size() ? &query.terms[term] : nullptr;
        ++term;
        QString word = typed;
        const std::u32string mine = lettersOf(w.folded);
        // Known: found alone, as typed, in ASCII form or as another form.
        const auto known = [&] {
            const auto held = std::lower_bound(vocabulary.begin(), vocabulary.end(), w.folded);
            return (held != vocabulary.end() && *held == w.folded) || !find(index, content, parseQuery(typed), 1).isEmpty();
        };
        // Suffixes, words under three letters and known words are kept as typed; known() runs
        // last, so its search is made only when needed.
        if ((!t || !t->suffix) && mine.size() >= 3 && !known()) {
            // Starting just above the allowed distance lets a word at the limit qualify: a
            // four-letter word allows 1.0, so 1.0 is taken and 1.25 is not. Only a strictly
            // smaller distance replaces, so on a tie the first word in sorted order stays.
            double best = allowedDistance(mine.size()) + 0.001;
            const std::string* choice = nullptr;
            for (size_t i = 0; i < vocabulary.size(); ++i) {
                const size_t other = letters[i].size();
                // Words more than two letters longer or shorter are skipped, since their distance
                // would pass the limit.
                if (other + 2 < mine.size() || other > mine.size() + 2)
                    continue;
                const double d = spellingDistance(mine, letters[i]);
                if (d < best) {
                    best = d;
                    choice = &vocabulary[i];
                }
            }
            if (choice) {
                word = QString::fromStdString(*choice);
                if (typed.at(0).isUpper())
                    word = capitalised(word);
                changed = true;
            }
        }
        // A suffix is glued back onto the word before with an ASCII apostrophe, whichever mark was
        // typed.
        if (t && t->suffix && !words.isEmpty())
            words.last() += u'\'' + word;
        else
            words.append(word);
        return true;
    });
    // No suggestion when no word was replaced, or when the suggested text finds no entry.
    if (!changed)
        return {};
    const QString suggested = words.join(u' ');
    return find(index, content, parseQuery(suggested), 1).isEmpty() ? QString() : suggested;
}

}

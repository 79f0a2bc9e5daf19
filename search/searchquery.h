// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "searchindex.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

// The query layer: what the user typed, as FTS5 queries, and the results in
// their order. Query text is never SQL and never FTS5 syntax: every word is
// put into an FTS5 string, so that AND, OR, NOT, NEAR, *, ^, :, +, -,
// parentheses and the like are plain text (and, not being letters, separate
// words). Double quotes the user wrote make a phrase.
namespace search {

// Around a matched word in Result::name and Result::passage.
inline constexpr char16_t kMarkStart = u'\x02';
inline constexpr char16_t kMarkEnd = u'\x03';

// The fewest letters a word needs to match by prefix.
inline constexpr int kMinPrefixLetters = 3;

struct Query {
    // Every word as written (folded), all of them required. Words typed bare
    // match by prefix (the last letter typed may not end the word), a word
    // shorter than kMinPrefixLetters only whole; a phrase in quotes matches
    // as it stands, by prefix while its closing quote is still missing.
    // Empty when the text holds no word.
    QByteArray exact;
    // The same with every word whole; `prefixes`: exact has a prefix.
    QByteArray whole;
    bool prefixes = false;
    // Whether words typed without Turkish letters may also stand for Turkish
    // spellings ("mohac" for "Mohaç"): the second form of the query
    // (anyForm), made with the index's vocabulary.
    bool asciiForms = false;
    bool isEmpty() const { return exact.isEmpty(); }

    // The words, in order; `chunk` numbers the bare word or the phrase each
    // belongs to, `prefix` is set on the last word of a chunk matched by prefix.
    struct Term {
        std::string folded;
        std::string ascii;
        bool prefix = false;
        bool turkishLetters = false;
        int chunk = 0;
        bool suffix = false;   // written after an apostrophe ("u" of "İstanbul'u")
        bool quoted = false;   // in a phrase in double quotes
    };
    QList<Term> terms;
};
Query parseQuery(const QString& text);

struct Result {
    qint64 id = 0;
    int topic = 0;         // into kSearchTopics
    QString name;          // matched words between kMarkStart and kMarkEnd
    QString passage;       // a short passage of the description
    bool inName = false;   // every word matched in the name
};

// The results, at most `limit`, in this order: entries whose name holds the
// whole query with the letters as typed, then in ASCII form; then entries
// that hold it anywhere (name and description): with every word whole, as
// typed, then in ASCII form; last, entries that hold another form of every
// word (stemForm). Within each, the topics' order, then the entries' order.
// `more` tells whether there are further results.
QList<Result> find(const Connection& index, const Query& query, int limit, bool* more = nullptr);
// The same with the texts read from `texts` (an index of content the
// program holds: SnapshotReader) rather than from the content file.
QList<Result> find(const Connection& index, TextSource& texts, const Query& query, int limit, bool* more = nullptr);

// The stored name and description of an entry.
struct EntryText {
    bool found = false;
    int topic = 0;
    QString name;
    QString body;
};
EntryText entryText(const Connection& index, qint64 id);
EntryText entryText(TextSource& texts, qint64 id);

// The query with each word typed without Turkish letters also standing for
// the words of the index whose ASCII form it is (or begins, for a prefix):
// at most kMaxAlternatives of them.
inline constexpr int kMaxAlternatives = 200;
QByteArray anyForm(const Connection& index, const Query& query);

// The query with every word standing for its other forms (stemmer.h), an
// apostrophe's suffix left out ("İstanbul'u" as "İstanbul"), bare words in
// any order, a phrase as a phrase: at most kMaxAlternatives forms a word. A
// form keeps the Turkish letters typed where it has them ("mohaç" does not
// stand for "mohac").
QByteArray stemForm(const Connection& index, const Query& query);

// Fewer results than this and a spelling suggestion is looked for.
inline constexpr int kFewResults = 3;
// The text with every word that the index does not hold replaced by the
// nearest word it holds (Turkish-aware edit distance: ı/i, ş/s, ç/c, ğ/g,
// ö/o, ü/u are near), written with the typed word's capital; empty when no
// word needs it, none is near enough, or the text so written finds nothing.
QString suggestion(const Connection& index, const QString& text);
QString suggestion(const Connection& index, TextSource& texts, const QString& text);
// The edit distance used: insertions, deletions, substitutions and swaps of
// neighbours cost 1, a substitution of the pairs above 0.25.
double spellingDistance(std::u32string_view a, std::u32string_view b);

// The text without its marks.
QString unmarked(QString text);
// The text with the words the query matches marked (as written, or with
// `anyForm` also in ASCII form).
QString markWords(const QString& text, const Query& query, bool anyForm);

}

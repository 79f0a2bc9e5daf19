// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlitedb.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;

// Words as search sees them. A word is a run of letters, digits and combining
// marks; everything else (spaces, punctuation, apostrophes as in
// "İstanbul'un", symbols) separates words. A word is folded by Turkish rules:
// lower case with I -> ı and İ -> i, a circumflex dropped (â -> a, î -> i,
// û -> u), a decomposed ç, ğ, ö, ş, ü or İ composed. Its ASCII form further
// writes ç ğ ı ö ş ü as c g i o s u.
namespace search {

// The name under which the tokenizer is registered with FTS5.
inline constexpr const char* kTokenizerName = "kestuva";

// At the start of a query string: the string holds words already folded,
// separated by spaces, each followed by the other words that may stand in
// its place, separated by kAlternative (FTS5 matches any of them there).
// Control characters: never part of a word.
inline constexpr char kAsciiMark = '\x01';
inline constexpr char kAlternative = '\x1f';

struct Word {
    std::string folded;   // UTF-8
    std::string ascii;    // the ASCII form; equals folded when the word has none of ç ğ ı ö ş ü
    int start = 0;        // byte offsets in the text
    int end = 0;
    bool turkishLetters = false;   // written with one of ç ğ ı İ ö ş ü (either case)
};

// Calls `word` for each word of a UTF-8 text, in order; stops early when it
// returns false. Invalid UTF-8 bytes separate words.
void forEachWord(std::string_view text, const std::function<bool(const Word&)>& word);

// The words of a UTF-8 text as the index has them, appended to `out`: as
// forEachWord gives them, but without their ASCII form (left empty).
void indexedWords(std::string_view text, std::vector<Word>& out);

// The folded words of the texts indexed, as the tokenizer meets them: the
// index's vocabulary (ASCII forms, stems, spelling suggestions).
using TermCollector = std::unordered_set<std::string>;

// Registers the tokenizer with a connection, the words it indexes noted in
// `collector` if one is given; false when the library has no FTS5.
bool registerTokenizer(sqlite3* db, TermCollector* collector = nullptr);

// A connection with the tokenizer registered (and a busy timeout); throws
// sqlite::Error.
sqlite::Connection openConnection(const std::string& uriOrPath, int flags, TermCollector* collector = nullptr);

// The ASCII form of a folded word.
std::string asciiForm(std::string_view folded);

}

#pragma once

#include <functional>
#include <string>
#include <string_view>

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

// Marks the ASCII form of a word in the index, and, at the start of a query
// string, asks for words typed without Turkish letters to match in that form
// too. A control character: never part of a word.
inline constexpr char kAsciiMark = '\x01';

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

// Registers the tokenizer with a connection; false when the library has no FTS5.
bool registerTokenizer(sqlite3* db);

}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the inflected forms of a Turkish word meet. A folded word gets one or
// two keys: the Snowball Turkish stem (libstemmer), with what that stemmer
// leaves of a suffix or a light verb taken off:
//   a buffer "s" before a possessive ("kalesi" -> "kale", not "kales"),
//   "et-"/"ed-" after a noun ("fethetti" -> "feth"),
//   a stem of fewer than 3 letters is the word itself ("ordu", not "or");
// and a second key without the high vowel of a last syllable that Turkish
// drops before a vowel ("fetih" also under "feth", as "fethi").
// Two words are forms of one another when a key of one equals a key of the
// other, or one key is the other with one letter more at its end
// ("yeniçer", "yeniçeri"), the shorter of at least kMinStemLetters letters.
namespace search {

inline constexpr int kMinStemLetters = 4;

std::vector<std::string> stemKeys(std::string_view folded);

// The keys a word's forms may have: its keys and, where long enough, each
// one letter shorter (the other "one letter more" is a range look-up).
std::vector<std::string> shorterKeys(const std::vector<std::string>& keys);

// Letters in a UTF-8 word.
int letterCount(std::string_view utf8);

}

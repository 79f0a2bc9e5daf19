// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "stemmer.h"

#include <libstemmer.h>

#include <algorithm>
#include <memory>

namespace search {

namespace {

// Lets unique_ptr free a stemmer with sb_stemmer_delete instead of delete.
struct StemmerDeleter {
    void operator()(sb_stemmer* s) const { sb_stemmer_delete(s); }
};

// A stemmer is not to be shared between threads: one per thread.
sb_stemmer* stemmer()
{
    // Built on a thread's first call and freed when that thread ends; it stays null when
    // libstemmer cannot make a Turkish UTF-8 stemmer, which callers check.
    thread_local std::unique_ptr<sb_stemmer, StemmerDeleter> s(sb_stemmer_new("turkish", "UTF_8"));
    return s.get();
}

bool endsWith(std::string_view s, std::string_view end) { return s.size() >= end.size() && s.substr(s.size() - end.size()) == end; }

// The light verb "etmek" written onto a noun, in its common forms.
constexpr std::string_view kLightVerb[] = {
    "ettiğini",
    "ettiği",
    "ettiler",
    "etmiştir",
    "etmişti",
    "etmiş",
    "etmesi",
    "etmeye",
    "etmek",
    "etti",
    "ederek",
    "edildi",
    "edilen",
    "edilmiş",
    "edince",
    "edecek",
    "ediyor",
    "eden",
    "eder",
};

// The last letter of a UTF-8 string (its first byte).
size_t lastLetterStart(std::string_view s)
{
    // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last sequence: for
    // "aç" (bytes 61 C3 A7) it stops at C3 and returns 1; an empty string gives 0.
    size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80)
        --i;
    return i == 0 ? 0 : i - 1;
}

bool isVowel(std::string_view letter)
{
    // Compares whole letters, so it expects single sequences as lettersOf gives them, from folded
    // lower-case text.
    static constexpr std::string_view vowels[] = {"a", "e", "ı", "i", "o", "ö", "u", "ü"};
    return std::find(std::begin(vowels), std::end(vowels), letter) != std::end(vowels);
}

bool isHighVowel(std::string_view letter)
{
    return letter == "ı" || letter == "i" || letter == "u" || letter == "ü";
}

// The word as letters (UTF-8 sequences).
std::vector<std::string_view> lettersOf(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        // The first byte is always taken, even a stray continuation byte, so the loop always
        // advances.
        size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
            ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

}   // namespace

int letterCount(std::string_view utf8)
{
    // Counts every byte that is not a continuation byte, so a stray invalid byte also counts as a
    // letter.
    return int(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> stemKeys(std::string_view folded)
{
    std::string key;
    for (std::string_view verb : kLightVerb) {
        // A light verb is cut only when at least 3 letters remain: "fethetti" gives "feth", while
        // "etti" alone goes on to the stemmer.
        if (endsWith(folded, verb) && letterCount(folded.substr(0, folded.size() - verb.size())) >= 3) {
            key = std::string(folded.substr(0, folded.size() - verb.size()));
            break;
        }
    }
    if (key.empty()) {
        const sb_symbol* stem = nullptr;
        if (sb_stemmer* s = stemmer())
            stem = sb_stemmer_stem(s, reinterpret_cast<const sb_symbol*>(folded.data()), int(folded.size()));
        // Without a stemmer or a stem, the key is the folded word unchanged.
        key = stem ? std::string(reinterpret_cast<const char*>(stem), size_t(sb_stemmer_length(stemmer())))
                   : std::string(folded);
        if (letterCount(key) < 3)
            key = std::string(folded);
        // "kales" of "kalesi": the buffer "s" of a possessive after a vowel.
        const std::vector<std::string_view> letters = lettersOf(key);
        // For "kalesi" with stem "kales": the last letter is "s", the "e" before it is a vowel,
        // and the rest of the word starts with the high vowel "i", so the key becomes "kale".
        if (letters.size() >= 3 && letters.back() == "s" && isVowel(letters[letters.size() - 2])
            && folded.size() > key.size() && isHighVowel(lettersOf(folded.substr(key.size())).front()))
            key.pop_back();
    }
    std::vector<std::string> keys{key};
    // "fetih" as "feth-": consonant, high vowel, consonant at the end.
    const std::vector<std::string_view> letters = lettersOf(key);
    const size_t n = letters.size();
    // Needs at least 5 letters so the shorter key keeps kMinStemLetters: "fetih" (f, e, t, i, h)
    // drops "i" and adds "feth".
    if (n >= size_t(kMinStemLetters) + 1 && !isVowel(letters[n - 1]) && isHighVowel(letters[n - 2]) && !isVowel(letters[n - 3]))
        keys.push_back(key.substr(0, key.size() - letters[n - 1].size() - letters[n - 2].size()) + std::string(letters[n - 1]));
    return keys;
}

std::vector<std::string> shorterKeys(const std::vector<std::string>& keys)
{
    // Keys of more than kMinStemLetters letters also get a copy without their last letter,
    // appended after all the originals: "yeniçeri" adds "yeniçer", while "kale" adds nothing.
    std::vector<std::string> out = keys;
    for (const std::string& k : keys)
        if (letterCount(k) > kMinStemLetters)
            out.push_back(k.substr(0, lastLetterStart(k)));
    return out;
}

}

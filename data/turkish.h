// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string>
#include <string_view>

// Turkish text rules for searching and sorting names.
namespace turkish {

// Lower case by Turkish rules: "I" -> "ı", "İ" -> "i". The one case folding
// of the program: fold() and the search's words both use lower().
char32_t lower(char32_t c);
QString fold(const QString& text);

// A key whose plain lexicographic order is Turkish alphabetical order with case
// ignored (a < b < c < ç < ... < ı < i < ... < ş < ... < ü < ... < z; digits
// before letters, spaces and punctuation before digits). A text t begins with
// p, case ignored, exactly when key(t) begins with key(p).
std::u32string key(QStringView text);
// key(text) appended to `out`.
void appendKey(QStringView text, std::u32string& out);

// Numbers that order keys as far as they tell them apart: where the heads of
// two keys differ (compared number by number), the keys are in the order of
// their heads; keys with equal heads are equal when both heads hold their
// whole key, and need comparing whole otherwise. They hold the first 36
// characters of names written with letters, digits, spaces, apostrophes,
// hyphens and full stops, and stop after the first other character.
struct KeyHead {
    std::array<quint64, 4> parts;
    bool whole;
};
KeyHead keyHead(std::u32string_view key);
// The order of two heads' parts: < 0, 0 or > 0 (a part at a time, most
// often settled by the first).
inline int compareParts(const KeyHead& a, const KeyHead& b)
{
    for (size_t i = 0; i < a.parts.size(); ++i)
        if (a.parts[i] != b.parts[i])
            return a.parts[i] < b.parts[i] ? -1 : 1;
    return 0;
}

// Turkish alphabetical order; texts equal with case ignored are ordered by
// their code units, so that the order is total.
int compare(const QString& a, const QString& b);

}

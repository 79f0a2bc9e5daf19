// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lookupcontrol.h"

#include "error.h"

#include <QElapsedTimer>

#include <limits>

// ---- the program-wide search clock ----------------------------------------

namespace lookupsearch {
namespace {
Clock& clock()
{
    // One clock for the whole program, held in a function-local static; it stays empty until
    // setClock gives one.
    static Clock c;
    return c;
}
qint64 now()
{
    // A set clock wins; otherwise the time is milliseconds since the first call, from a timer
    // started then.
    if (clock())
        return clock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}
// Half the smallest qint64, so now minus it cannot overflow yet always exceeds kSearchResetMs: the
// first search keystroke, or the first after resetLastKeystroke, starts a new text.
constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 2;
qint64 lastKeystroke = kLongAgo;
}

void setClock(Clock c) { clock() = std::move(c); }
void resetLastKeystroke() { lastKeystroke = kLongAgo; }
}

// ---- LookupControl ----------------------------------------------------------

LookupControl::LookupControl(FieldLink::Handler handler) : link_(std::move(handler)) {}

bool LookupControl::sameKey(const QVariant& a, const QVariant& b)
{
    // Two invalid keys match, and an invalid one matches no valid one; valid ones compare as
    // strings, so 5 and "5" are the same key.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toString() == b.toString();
}

QVariant LookupControl::currentKey() const
{
    const Field* f = link_.field();
    return f ? f->value() : QVariant();
}

bool LookupControl::locateKey()
{
    if (!keyValue_.isValid() || !listActive())
        return false;
    try {
        return listCursor()->locate(keyField(), keyValue_);
    } catch (const Error&) {
        return false;
    }
}

void LookupControl::setKeyValue(const QVariant& value)
{
    if (sameKey(keyValue_, value))
        return;
    keyValue_ = value;
    keyValueChanged();
}

void LookupControl::processSearchKey(char32_t key)
{
    if (!listActive())
        return;
    if (key == U'\b' || key == 27) {
        searchText_.clear();
        return;
    }
    // Other control characters are ignored and do not count as a search keystroke.
    if (key < 32)
        return;
    const qint64 now = lookupsearch::now();
    // E.g. keys at 1000 and 2500 ms build one text, but a third at 4600 (2100 after) starts
    // afresh; the time is stored before the length check, so a key refused for length still
    // counts.
    if (now - lookupsearch::lastKeystroke > lookupsearch::kSearchResetMs)
        searchText_.clear();
    lookupsearch::lastKeystroke = now;
    // Characters, not UTF-16 units: one outside the Basic Multilingual Plane
    // is one character of the search text.
    if (QStringView(searchText_).toUcs4().size() >= lookupsearch::kMaxSearchLength)
        return;
    const QString candidate = searchText_ + QString::fromUcs4(&key, 1);
    try {
        // The text grows, and the key follows the new current row, only when a row with that
        // prefix is found; otherwise both stay as they were.
        if (listCursor()->locatePrefix(keyField(), candidate)) {
            setKeyValue(currentKey());
            searchText_ = candidate;
        }
    } catch (const Error&) {
        // On an error the character is kept in the text though no row was chosen.
        searchText_ = candidate;
    }
}

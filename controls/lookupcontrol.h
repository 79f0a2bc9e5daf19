// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "fieldlink.h"

#include <QString>
#include <QVariant>

#include <functional>

// The clock of type-ahead searching: one time of the last search keystroke,
// shared by every lookup box and drop-down list of the program. A search
// keystroke more than kSearchResetMs after the previous one starts a new
// search text.
namespace lookupsearch {
constexpr qint64 kSearchResetMs = 2000;
constexpr int kMaxSearchLength = 32;
using Clock = std::function<qint64()>;   // milliseconds, never going back
// Replaces the clock (tests); an empty one restores the system's.
void setClock(Clock clock);
// Forgets the time of the last search keystroke.
void resetLastKeystroke();
}

// What a lookup box and its drop-down list share: a list source and a key field
// (which is also the list field), a key value that names a row, and a search
// text for typing the first letters of a name.
class LookupControl {
public:
    virtual ~LookupControl() = default;

    // The key value: the chosen entry of a box, the highlighted entry of a list.
    // An invalid QVariant is none.
    const QVariant& keyValue() const { return keyValue_; }
    const QString& searchText() const { return searchText_; }
    const QString& keyField() const { return link_.fieldName(); }
    Cursor* listCursor() const { return link_.cursor(); }

protected:
    explicit LookupControl(FieldLink::Handler handler);

    bool listActive() const { return link_.active(); }
    // The key field's value of the current row.
    QVariant currentKey() const;
    // Makes the first row whose key equals the key value current; an error
    // counts as not found.
    bool locateKey();
    // Stores a key value that differs from the one held and reacts to it.
    void setKeyValue(const QVariant& value);
    virtual void keyValueChanged() = 0;
    // One typed character (a code point): Backspace and Esc empty the search
    // text, a printable character extends it and looks the row up by prefix.
    void processSearchKey(char32_t key);

    static bool sameKey(const QVariant& a, const QVariant& b);

    FieldLink link_;
    QVariant keyValue_;
    QString searchText_;
};

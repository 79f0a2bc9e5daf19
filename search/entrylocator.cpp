// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "entrylocator.h"

#include "cursor.h"

namespace search {

bool moveToEntry(Cursor& cursor, const QString& nameField, const QString& name, const QString& description)
{
    const Field* nameOf = cursor.findField(nameField);
    const Field* descriptionOf = cursor.findField(QStringLiteral("ACIKLAMA"));
    if (!nameOf || !descriptionOf)
        return false;
    // As the lookup box finds a name; most names are found once.
    if (name.isEmpty() || !cursor.locate(nameField, name)) {
        // An empty name, or one that locate misses, falls back to a scan for name and description
        // together.
        const int row = findEntryRow(cursor, nameField, name, description);
        if (row < 0)
            return false;
        // setRecNo counts from 1, findEntryRow from 0.
        cursor.setRecNo(row + 1);
        return true;
    }
    // locate made the found row current, so the field gives that row's description.
    if (descriptionOf->asString() == description)
        return true;
    // Another entry of the same name.
    const int rows = cursor.recordCount();
    // The first row in cursor order with both values becomes current.
    for (int row = 0; row < rows; ++row) {
        if (cursor.valueAt(row, nameOf->index()).toString() == name
            && cursor.valueAt(row, descriptionOf->index()).toString() == description) {
            cursor.setRecNo(row + 1);
            return true;
        }
    }
    // No row has both: the located row stays current and this is still a success.
    return true;
}

int findEntryRow(const Cursor& cursor, const QString& nameField, const QString& name, const QString& description)
{
    const Field* nameOf = cursor.findField(nameField);
    const Field* descriptionOf = cursor.findField(QStringLiteral("ACIKLAMA"));
    if (!nameOf || !descriptionOf)
        return -1;
    const int rows = cursor.recordCount();
    // A NULL value's toString is empty, so an empty name matches NULL names too.
    for (int row = 0; row < rows; ++row)
        if (cursor.valueAt(row, nameOf->index()).toString() == name
            && cursor.valueAt(row, descriptionOf->index()).toString() == description)
            return row;
    return -1;
}

}

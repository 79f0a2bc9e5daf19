// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Cursor;

namespace search {

// Makes the entry with this name and description the cursor's current row,
// through the cursor's own moves (a pending edit is stored or dropped first,
// as by any move): the name is located as the lookup box locates it; where
// that row's description is another, the first row in the cursor's order
// with both becomes current (none: the located row stays). A name that the
// lookup cannot locate (an empty or NULL one) is found with its description
// by findEntryRow. Returns false, without moving, when no row has the name. Raises what the cursor raises
// (a closed cursor, a refused store).
bool moveToEntry(Cursor& cursor, const QString& nameField, const QString& name, const QString& description);

// The row (0-based, in the cursor's order) holding this name and description,
// an empty name standing for an empty or NULL one; -1 when none does.
int findEntryRow(const Cursor& cursor, const QString& nameField, const QString& name, const QString& description);

}

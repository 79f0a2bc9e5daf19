#include "entrylocator.h"

#include "cursor.h"

namespace search {

bool moveToEntry(Cursor& cursor, const QString& nameField, const QString& name, const QString& description)
{
    const int rows = cursor.recordCount();
    const Field* nameOf = cursor.findField(nameField);
    const Field* descriptionOf = cursor.findField(QStringLiteral("ACIKLAMA"));
    if (!nameOf || !descriptionOf)
        return false;
    int byName = -1;
    int target = -1;
    for (int row = 0; row < rows && target < 0; ++row) {
        if (cursor.valueAt(row, nameOf->index()).toString() != name)
            continue;
        if (byName < 0)
            byName = row;
        if (cursor.valueAt(row, descriptionOf->index()).toString() == description)
            target = row;
    }
    if (target < 0)
        target = byName;
    if (target < 0)
        return false;
    cursor.setRecNo(target + 1);
    return true;
}

}

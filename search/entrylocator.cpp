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
    if (!cursor.locate(nameField, name))
        return false;
    if (descriptionOf->asString() == description)
        return true;
    // Another entry of the same name.
    const int rows = cursor.recordCount();
    for (int row = 0; row < rows; ++row) {
        if (cursor.valueAt(row, nameOf->index()).toString() == name
            && cursor.valueAt(row, descriptionOf->index()).toString() == description) {
            cursor.setRecNo(row + 1);
            return true;
        }
    }
    return true;
}

}

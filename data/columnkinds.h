#pragma once

#include <QString>

// The kinds of column the program knows, named as the program reports them.
enum class ColumnKind {
    Unknown,
    SmallInt, Integer, AutoInc, Word, LargeInt,
    Float, BCD, Boolean, Date, Time, DateTime,
    String, FixedChar, WideString, Memo,
    Bytes, VarBytes, Blob, Guid, Variant,
};

QString kindName(ColumnKind kind);

// Kind of an SQLite column from its declared type (see the table in the
// README). autoIncrement: the column is an INTEGER PRIMARY KEY AUTOINCREMENT.
ColumnKind kindForDeclaredType(const QString& declaredType, bool autoIncrement = false);

// The kinds of field object the program binds to columns.
enum class FieldKind { Integer, WideString, Memo, Blob };

QString fieldKindName(FieldKind kind);
bool accepts(FieldKind field, ColumnKind column);

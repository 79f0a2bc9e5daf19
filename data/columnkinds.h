// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The kinds of column the program knows, named as the program reports them.
enum class ColumnKind {
    Unknown,
    SmallInt,
    Integer,
    AutoInc,
    Word,
    LargeInt,
    Float,
    BCD,
    Boolean,
    Date,
    Time,
    DateTime,
    String,
    FixedChar,
    WideString,
    Memo,
    Bytes,
    VarBytes,
    Blob,
    Guid,
    Variant,
};

QString kindName(ColumnKind kind);

// SQLite's type affinity of a column, which decides how a value written into
// it is kept: a column of numeric affinity (Numeric, Integer, Real) turns text
// that reads as a number into that number ("007" -> 7, "1.50" -> 1.5).
enum class Affinity { Text,
                      Numeric,
                      Integer,
                      Real,
                      Blob };

// The affinity SQLite gives a declared type (its rules, in their order: INT;
// CHAR, CLOB or TEXT; BLOB or no type; REAL, FLOA or DOUB; else Numeric).
Affinity affinityOf(const QString& declaredType);

// Kind of an SQLite column from its declared type (see the table in the
// README). autoIncrement: the column is an INTEGER PRIMARY KEY AUTOINCREMENT.
ColumnKind kindForDeclaredType(const QString& declaredType, bool autoIncrement = false);

// The kinds of field object the program binds to columns.
enum class FieldKind { Integer,
                       WideString,
                       Memo,
                       Blob };

QString fieldKindName(FieldKind kind);
bool accepts(FieldKind field, ColumnKind column);

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "columnkinds.h"

#include <QRegularExpression>

#include <utility>

// Returns the enumerator's own spelling, so the text that reports a column's kind, and that error
// messages quote, is the name used in code.
QString kindName(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Unknown: return QStringLiteral("Unknown");
    case ColumnKind::SmallInt: return QStringLiteral("SmallInt");
    case ColumnKind::Integer: return QStringLiteral("Integer");
    case ColumnKind::AutoInc: return QStringLiteral("AutoInc");
    case ColumnKind::Word: return QStringLiteral("Word");
    case ColumnKind::LargeInt: return QStringLiteral("LargeInt");
    case ColumnKind::Float: return QStringLiteral("Float");
    case ColumnKind::BCD: return QStringLiteral("BCD");
    case ColumnKind::Boolean: return QStringLiteral("Boolean");
    case ColumnKind::Date: return QStringLiteral("Date");
    case ColumnKind::Time: return QStringLiteral("Time");
    case ColumnKind::DateTime: return QStringLiteral("DateTime");
    case ColumnKind::String: return QStringLiteral("String");
    case ColumnKind::FixedChar: return QStringLiteral("FixedChar");
    case ColumnKind::WideString: return QStringLiteral("WideString");
    case ColumnKind::Memo: return QStringLiteral("Memo");
    case ColumnKind::Bytes: return QStringLiteral("Bytes");
    case ColumnKind::VarBytes: return QStringLiteral("VarBytes");
    case ColumnKind::Blob: return QStringLiteral("Blob");
    case ColumnKind::Guid: return QStringLiteral("Guid");
    case ColumnKind::Variant: return QStringLiteral("Variant");
    }
    // Reached only for a value outside the enumerators, such as an integer cast to ColumnKind; it
    // reports "Unknown" rather than an empty string.
    return QStringLiteral("Unknown");
}

// The tests run in SQLite's order, and the first one that matches wins. So "FLOATING POINT" is
// Integer, because it contains "INT" before "FLOA" is ever tried. "BIGINT" is Integer,
// "NVARCHAR(20)" is Text, "" is Blob and "DATE" falls through to Numeric.
Affinity affinityOf(const QString& declaredType)
{
    // SQLite folds only ASCII letters ("ınt" is no INT to it).
    QString decl = declaredType;
    // Each UTF-16 unit from 'a' to 'z' is shifted by the ASCII case distance, and every other unit
    // is left as it is.
    for (QChar& c : decl)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    if (decl.contains(u"INT"))
        return Affinity::Integer;
    if (decl.contains(u"CHAR") || decl.contains(u"CLOB") || decl.contains(u"TEXT"))
        return Affinity::Text;
    // trimmed() makes a declared type of only spaces count as no type, which gives Blob.
    if (decl.contains(u"BLOB") || decl.trimmed().isEmpty())
        return Affinity::Blob;
    if (decl.contains(u"REAL") || decl.contains(u"FLOA") || decl.contains(u"DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

// The autoIncrement flag decides before the declared type does. Otherwise the type is normalised
// and its size is cut off. The base is then matched exactly against the table, then against the
// character-type names, and last by substring in SQLite's affinity order. Only TEXT and NTEXT, and
// the CHAR, CLOB and TEXT fallback, depend on whether a size was given.
ColumnKind kindForDeclaredType(const QString& declaredType, bool autoIncrement)
{
    if (autoIncrement)
        return ColumnKind::AutoInc;
    // "VARCHAR (50)" -> base "VARCHAR", sized; "UNSIGNED   INT" -> "UNSIGNED INT".
    QString decl = declaredType.simplified().toUpper();
    // The text from the first '(' onward is dropped. For example, "DECIMAL(10,2)" gives the base
    // "DECIMAL", sized, and so BCD.
    const qsizetype paren = decl.indexOf(u'(');
    const bool sized = paren >= 0;
    const QString base = (sized ? decl.left(paren) : decl).trimmed();
    // An empty or blank type, or one that is only a size such as "(10)", has no base and becomes
    // Variant.
    if (base.isEmpty())
        return ColumnKind::Variant;

    // Every entry is upper-case ASCII with single spaces. Multi-word names such as "UNSIGNED BIG
    // INT" match only because simplified() has collapsed the declared type's whitespace.
    static const std::pair<const char*, ColumnKind> exact[] = {
        {"COUNTER", ColumnKind::AutoInc},
        {"AUTOINCREMENT", ColumnKind::AutoInc},
        {"AUTONUMBER", ColumnKind::AutoInc},
        {"AUTOINC", ColumnKind::AutoInc},
        {"TINYINT", ColumnKind::SmallInt},
        {"SMALLINT", ColumnKind::SmallInt},
        {"SHORT", ColumnKind::SmallInt},
        {"INT2", ColumnKind::SmallInt},
        {"BYTE", ColumnKind::Word},
        {"WORD", ColumnKind::Word},
        {"UNSIGNED TINYINT", ColumnKind::Word},
        {"UNSIGNED SMALLINT", ColumnKind::Word},
        {"INT", ColumnKind::Integer},
        {"INTEGER", ColumnKind::Integer},
        {"LONG", ColumnKind::Integer},
        {"INT4", ColumnKind::Integer},
        {"MEDIUMINT", ColumnKind::Integer},
        {"UNSIGNED INT", ColumnKind::Integer},
        {"UNSIGNED INTEGER", ColumnKind::Integer},
        {"BIGINT", ColumnKind::LargeInt},
        {"INT8", ColumnKind::LargeInt},
        {"REAL", ColumnKind::Float},
        {"FLOAT", ColumnKind::Float},
        {"DOUBLE", ColumnKind::Float},
        {"DOUBLE PRECISION", ColumnKind::Float},
        {"SINGLE", ColumnKind::Float},
        {"DECIMAL", ColumnKind::BCD},
        {"NUMERIC", ColumnKind::BCD},
        {"CURRENCY", ColumnKind::BCD},
        {"MONEY", ColumnKind::BCD},
        {"BOOLEAN", ColumnKind::Boolean},
        {"BOOL", ColumnKind::Boolean},
        {"BIT", ColumnKind::Boolean},
        {"YESNO", ColumnKind::Boolean},
        {"DATE", ColumnKind::Date},
        {"TIME", ColumnKind::Time},
        {"DATETIME", ColumnKind::DateTime},
        {"TIMESTAMP", ColumnKind::DateTime},
        {"LONGTEXT", ColumnKind::Memo},
        {"MEMO", ColumnKind::Memo},
        {"NOTE", ColumnKind::Memo},
        {"CLOB", ColumnKind::Memo},
        {"MEDIUMTEXT", ColumnKind::Memo},
        {"LONGCHAR", ColumnKind::Memo},
        {"BLOB", ColumnKind::Blob},
        {"LONGBLOB", ColumnKind::Blob},
        {"LONGBINARY", ColumnKind::Blob},
        {"OLEOBJECT", ColumnKind::Blob},
        {"IMAGE", ColumnKind::Blob},
        {"MEDIUMBLOB", ColumnKind::Blob},
        {"GUID", ColumnKind::Guid},
        {"UNIQUEIDENTIFIER", ColumnKind::Guid},
        {"UNSIGNED BIG INT", ColumnKind::LargeInt},
    };
    // An exact match wins before the size is looked at, so "LONGTEXT(10)" is still Memo and
    // "VARBINARY" is handled below. Only names missing from this table reach the later rules.
    for (const auto& [name, kind] : exact)
        if (base == QLatin1String(name))
            return kind;

    if (base == u"BINARY")
        return ColumnKind::Bytes;
    if (base == u"VARBINARY")
        return ColumnKind::VarBytes;
    // Text: SQLite keeps all text as Unicode, so every character type is the
    // Unicode text of a Text column, fixed or variable, sized or not; only TEXT
    // and NTEXT without a size are long text (Memo).
    static const char* const wideText[] = {"VARCHAR", "NVARCHAR", "CHAR", "CHARACTER", "NCHAR",
                                           "NATIONAL CHARACTER", "NATIONAL CHAR",
                                           "CHARACTER VARYING", "VARYING CHARACTER",
                                           "NATIVE CHARACTER", "NATIONAL VARCHAR",
                                           "NATIONAL CHARACTER VARYING", "VARCHAR2", "NVARCHAR2"};
    for (const char* name : wideText)
        if (base == QLatin1String(name))
            return ColumnKind::WideString;
    // For example, "TEXT(200)" is WideString, while a plain "TEXT" is Memo.
    if (base == u"TEXT" || base == u"NTEXT")
        return sized ? ColumnKind::WideString : ColumnKind::Memo;

    // Anything else by SQLite's affinity rules.
    if (base.contains(u"INT"))
        return ColumnKind::Integer;
    if (base.contains(u"CHAR") || base.contains(u"CLOB") || base.contains(u"TEXT"))
        return sized ? ColumnKind::WideString : ColumnKind::Memo;
    if (base.contains(u"BLOB"))
        return ColumnKind::Blob;
    if (base.contains(u"REAL") || base.contains(u"FLOA") || base.contains(u"DOUB"))
        return ColumnKind::Float;
    // Numeric affinity, meaning whatever none of the substring tests matched, is reported as BCD.
    return ColumnKind::BCD;
}

// Names a field kind for messages; a value outside the enumerators gives an empty string.
QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer: return QStringLiteral("Integer");
    case FieldKind::WideString: return QStringLiteral("WideString");
    case FieldKind::Memo: return QStringLiteral("Memo");
    case FieldKind::Blob: return QStringLiteral("Blob");
    }
    return {};
}

// Decides which column kinds each field kind can be bound to. Integer fields do not take LargeInt,
// and WideString fields do not take FixedChar. Memo and Blob fields take each other's columns, so
// a LONGTEXT column can back a Blob field.
bool accepts(FieldKind field, ColumnKind column)
{
    switch (field) {
    case FieldKind::Integer:
        return column == ColumnKind::SmallInt || column == ColumnKind::Integer
            || column == ColumnKind::AutoInc || column == ColumnKind::Word;
    case FieldKind::WideString:
        return column == ColumnKind::WideString || column == ColumnKind::String;
    case FieldKind::Memo:
    case FieldKind::Blob:
        return column == ColumnKind::Memo || column == ColumnKind::Blob;
    }
    // Reached only for a field kind outside the enumerators, which then binds to no column.
    return false;
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqliterows.h"

#include <sqlitedb.h>
#include <sqlite3.h>

namespace sqliterows {

// Gives the rowid under its name as written, then every read column and then every extra key
// column, each quoted; rowFrom relies on this order, so a layout with rowidName "rowid", columns
// A, B and extra column K reads rowid, "A", "B", "K".
QString selectList(const RowLayout& layout)
{
    QStringList names;
    if (!layout.rowidName.isEmpty())
        names.append(layout.rowidName);
    for (const QString& c : layout.columns)
        names.append(quotedIdentifier(c));
    for (const QString& c : layout.extraColumns)
        names.append(quotedIdentifier(c));
    return names.join(QStringLiteral(", "));
}

Value columnValue(sqlite3_stmt* stmt, int i)
{
    // Goes by the storage class of this row's value, not the column's affinity; SQLITE_NULL falls
    // to the default and gives a null Value.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        // The length comes from SQLite, not from a terminator, so a text with an inner NUL byte is
        // kept whole.
        const int n = sqlite3_column_bytes(stmt, i);
        return Value::text(QByteArray(p, n));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        return Value::bytes(QByteArray(p, n));
    }
    default:
        return {};
    }
}

int bindValue(sqlite3_stmt* stmt, int index, const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null:
        return sqlite3_bind_null(stmt, index);
    case Value::Type::Integer:
        return sqlite3_bind_int64(stmt, index, v.toInteger());
    case Value::Type::Real:
        return sqlite3_bind_double(stmt, index, v.toReal());
    case Value::Type::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the Value may be gone before
        // the statement is stepped.
        return sqlite3_bind_text64(stmt, index, v.rawBytes().constData(),
                                   sqlite3_uint64(v.rawBytes().size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    case Value::Type::Bytes:
        return sqlite3_bind_blob64(stmt, index, v.rawBytes().constData(),
                                   sqlite3_uint64(v.rawBytes().size()), SQLITE_TRANSIENT);
    }
    // Reached only with a type outside the enum; the caller sees it as a failed bind.
    return SQLITE_MISUSE;
}

SnapshotRow rowFrom(sqlite3_stmt* stmt, const RowLayout& layout)
{
    SnapshotRow row;
    // Counts the rowid column when it is read, so the values start one column later.
    int i = 0;
    if (!layout.rowidName.isEmpty())
        row.rowid = sqlite3_column_int64(stmt, i++);
    // Read columns plus extra key columns: the width of the select list after the rowid.
    const int n = layout.width();
    row.values.reserve(size_t(n));
    for (int k = 0; k < n; ++k)
        row.values.push_back(columnValue(stmt, i + k));
    return row;
}

Value columnValue(const sqlite::Statement& stmt, int column) { return columnValue(stmt.get(), column); }

void bindValue(sqlite::Statement& stmt, int index, const Value& value)
{
    // The wrapper does not look at what binding returns: a text or blob
    // longer than SQLite takes is refused here, as SQLite would refuse it,
    // rather than left unbound (NULL).
    if ((value.type() == Value::Type::Text || value.type() == Value::Type::Bytes)
        && value.rawBytes().size() > sqlite3_limit(sqlite3_db_handle(stmt.get()), SQLITE_LIMIT_LENGTH, -1))
        throw sqlite::Error(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG));
    switch (value.type()) {
    case Value::Type::Null:
        stmt.bindNull(index);
        break;
    case Value::Type::Integer:
        // The cast chooses the wrapper's 64-bit binding.
        stmt.bind(index, std::int64_t(value.toInteger()));
        break;
    case Value::Type::Real:
        stmt.bind(index, value.toReal());
        break;
    case Value::Type::Text:
        stmt.bindText(index, std::string_view(value.rawBytes().constData(), size_t(value.rawBytes().size())));
        break;
    case Value::Type::Bytes:
        stmt.bindBlob(index, value.rawBytes().constData(), size_t(value.rawBytes().size()));
        break;
    }
}

void bindValues(sqlite::Statement& stmt, const std::vector<Value>& values)
{
    // SQLite numbers parameters from 1, in the order the values are given.
    int index = 1;
    for (const Value& v : values)
        bindValue(stmt, index++, v);
}

SnapshotRow rowFrom(const sqlite::Statement& stmt, const RowLayout& layout) { return rowFrom(stmt.get(), layout); }

QString cleanText(const QString& text)
{
    QString t = text;
    while (!t.isEmpty()) {
        const QChar c = t.back();
        if (c == u' ' || c == u'.' || c.unicode() < 0x20 || c.category() == QChar::Other_Control)
            t.chop(1);
        else
            break;
    }
    return t;
}

// Always throws; the text is cleaned first so that engine messages end alike.
void raise(const QString& text)
{
    throw Error(ErrorKind::Ole, cleanText(text));
}

}

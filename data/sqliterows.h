// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store.h"

#include <QString>

#include <vector>

#include <sqlitedb.h>

struct sqlite3_stmt;

// Rows of SQLite statements as the store's values, and the statements' text,
// for the SQLite engine (engine.cpp) and its image (fileimage.cpp).
namespace sqliterows {

// A connection owned elsewhere (the image's), used through the wrapper
// without being closed by it.
class Lent {
public:
    explicit Lent(sqlite3* db) : connection_(db) {}
    ~Lent() { connection_.release(); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    const sqlite::Connection& operator*() const { return connection_; }

private:
    sqlite::Connection connection_;
};

// "rowid", "A", "B": what a statement reads of a row (see rowFrom).
QString selectList(const RowLayout& layout);
// A column of the current row as a value.
Value columnValue(sqlite3_stmt* stmt, int column);
// Binds a value; SQLite's result code.
int bindValue(sqlite3_stmt* stmt, int index, const Value& value);
// A row as a statement of selectList() gives it, from its first column on.
SnapshotRow rowFrom(sqlite3_stmt* stmt, const RowLayout& layout);
// The same through the wrapper (sqlitedb.h), which knows nothing of values.
Value columnValue(const sqlite::Statement& stmt, int column);
void bindValue(sqlite::Statement& stmt, int index, const Value& value);
void bindValues(sqlite::Statement& stmt, const std::vector<Value>& values);
SnapshotRow rowFrom(const sqlite::Statement& stmt, const RowLayout& layout);
// The engine's text, cleaned of trailing spaces, control characters and full stops.
QString cleanText(const QString& text);
// Raises the engine's error with that text, cleaned.
[[noreturn]] void raise(const QString& text);

}

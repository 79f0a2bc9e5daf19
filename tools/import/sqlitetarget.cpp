// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sqlitetarget.h"

#include "importerror.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace {

// Wraps a name in double quotes and doubles any quote inside, so a"b becomes "a""b" and any Jet
// name, spaces included, works in SQL.
std::string identifier(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + '"';
}

// O'Brien becomes 'O''Brien'.
std::string literal(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += '\'';
        q += c;
    }
    return q + '\'';
}

// The wrapper opens with SQLITE_OPEN_URI: a relative path that happens to
// start with "file:" must stay a path.
std::string plainPath(const std::string& path)
{
    // A relative path gets "./" in front, so "file:x" becomes "./file:x"; absolute and empty paths
    // are left alone.
    return !path.empty() && path[0] != '/' ? "./" + path : path;
}

}   // namespace

// SQLite takes affinity from the declared name: the TEXT inside CURRENCY and DECIMAL gives them
// text affinity, so their decimal text is stored unchanged.
std::string declaredType(const jet::Column& column)
{
    using jet::ColumnType;
    switch (column.type) {
    case ColumnType::Boolean: return "BOOLEAN";
    case ColumnType::Byte: return "BYTE";
    case ColumnType::Integer: return "SMALLINT";
    // Not INTEGER PRIMARY KEY: that would make the number the row's identity
    // and so its order, where rows must keep the order of the Jet file.
    case ColumnType::LongInteger: return column.autoNumber ? "COUNTER" : "INTEGER";
    case ColumnType::Currency: return "CURRENCY(19,4 /*TEXT*/)";
    case ColumnType::Single: return "REAL";
    case ColumnType::Double: return "DOUBLE";
    case ColumnType::DateTime: return "DATETIME";
    // A zero or negative recorded length still gives a size of 1.
    case ColumnType::Binary: return "VARBINARY(" + std::to_string(std::max(column.length, 1)) + ")";
    case ColumnType::Text: return "VARCHAR(" + std::to_string(std::max(column.length, 1)) + ")";
    case ColumnType::OleObject: return "LONGBLOB";
    case ColumnType::Memo: return "LONGTEXT";
    case ColumnType::ReplicationId: return "GUID";
    case ColumnType::Decimal:
        return "DECIMAL(" + std::to_string(column.precision) + "," + std::to_string(column.scale)
            + " /*TEXT*/)";
    }
    return "BLOB";
}

SqliteTarget::SqliteTarget(const std::string& path)
{
    try {
        db_ = sqlite::Connection(plainPath(path), SQLITE_OPEN_READWRITE);
    } catch (const sqlite::Error& e) {
        throw ImportError("The new database " + inQuotes(path) + " could not be created: " + e.what());
    }
    // A negative new value only reads the limit; insert compares each text and blob against it.
    maxLength_ = std::uint64_t(sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, -1));
    // The file is new and is thrown away on any failure, so it needs no
    // journal; it is checked and flushed to disk before it is put in place.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    // All tables go into this one transaction, ended by the COMMIT in finish.
    exec("BEGIN");
}

SqliteTarget::~SqliteTarget() = default;

void SqliteTarget::fail(const std::string& what, const sqlite::Error& e) const
{
    throw ImportError(what + ": " + e.what());
}

void SqliteTarget::exec(const std::string& sql)
{
    try {
        db_.exec(sql);
    } catch (const sqlite::Error& e) {
        fail("Writing the new database failed", e);
    }
}

void SqliteTarget::createTable(const jet::TableInfo& table)
{
    // Frees the previous table's statement first; table_ names the table in later error messages.
    insert_.reset();
    table_ = table.name;

    std::string create = "CREATE TABLE " + identifier(table.name) + " (";
    std::string insert = "INSERT INTO " + identifier(table.name) + " VALUES (";
    // One ? per column: columns A and B of table T give INSERT INTO "T" VALUES (?, ?).
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const char* comma = i ? ", " : "";
        create += comma + identifier(table.columns[i].name) + " " + declaredType(table.columns[i]);
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    // A table without columns would give "()", which SQLite rejects, so it is refused by name.
    if (table.columns.empty())
        throw ImportError("The table " + inQuotes(table.name) + " has no columns");
    try {
        db_.exec(create);
    } catch (const sqlite::Error& e) {
        fail("The table " + inQuotes(table.name) + " could not be created", e);
    }
    try {
        insert_ = std::make_unique<sqlite::Statement>(db_, insert);
    } catch (const sqlite::Error& e) {
        fail("The table " + inQuotes(table.name) + " could not be written", e);
    }
}

// Must follow createTable for the same table; cells bind in column order to 1-based parameters.
void SqliteTarget::insert(const std::vector<jet::Cell>& row)
{
    using Kind = jet::Cell::Kind;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const jet::Cell& cell = row[i];
        const int index = int(i) + 1;
        // SQLite would take a longer value as NULL: refuse it instead.
        if ((cell.kind == Kind::Text || cell.kind == Kind::Blob) && cell.bytes.size() > maxLength_)
            throw ImportError("A value in table " + inQuotes(table_) + " is "
                              + std::to_string(cell.bytes.size())
                              + " bytes long, more than SQLite takes ("
                              + std::to_string(maxLength_) + ")");
        switch (cell.kind) {
        case Kind::Null: insert_->bindNull(index); break;
        case Kind::Integer: insert_->bind(index, cell.integer); break;
        case Kind::Real: insert_->bind(index, cell.real); break;
        case Kind::Text: insert_->bindText(index, cell.bytes); break;
        case Kind::Blob: insert_->bindBlob(index, cell.bytes.data(), cell.bytes.size()); break;
        }
    }
    try {
        insert_->run();
    } catch (const sqlite::Error& e) {
        insert_->reset();
        fail("A row of table " + inQuotes(table_) + " could not be written", e);
    }
}

void SqliteTarget::finish(const std::vector<Expected>& expected)
{
    insert_.reset();
    exec("COMMIT");

    try {
        std::string integrity;
        // Result rows are joined with spaces; only the single row "ok" passes.
        for (sqlite::Statement s(db_, "PRAGMA integrity_check"); s.step();)
            integrity += s.text(0) + " ";
        if (integrity != "ok ")
            throw ImportError("The new database failed its integrity check: " + integrity);

        std::set<std::string> tables;
        for (sqlite::Statement s(db_, "SELECT name FROM sqlite_master WHERE type = 'table'"); s.step();)
            tables.insert(s.text(0));
        if (tables.size() != expected.size())
            throw ImportError("The new database holds " + std::to_string(tables.size())
                              + " tables instead of " + std::to_string(expected.size()));
        for (const Expected& e : expected) {
            if (!tables.count(e.table))
                throw ImportError("The table " + inQuotes(e.table)
                                  + " is missing from the new database");
            std::size_t columns = 0;
            for (sqlite::Statement s(db_, "SELECT count(*) FROM pragma_table_info(" + literal(e.table) + ")");
                 s.step();)
                columns = std::size_t(s.integer(0));
            std::uint64_t rows = 0;
            for (sqlite::Statement s(db_, "SELECT count(*) FROM " + identifier(e.table)); s.step();)
                rows = std::uint64_t(s.integer(0));
            if (columns != e.columns || rows != e.rows)
                throw ImportError("The table " + inQuotes(e.table) + " has " + std::to_string(rows)
                                  + " rows and " + std::to_string(columns)
                                  + " columns in the new database, where the source has "
                                  + std::to_string(e.rows) + " rows and "
                                  + std::to_string(e.columns) + " columns");
        }
    } catch (const sqlite::Error& e) {
        fail("The new database could not be checked", e);
    }

    // An explicit close reports a failed close; release() then keeps the wrapper from closing the
    // handle again.
    const int rc = sqlite3_close(db_.get());
    if (rc != SQLITE_OK)
        throw ImportError(std::string("The new database could not be closed: ") + sqlite3_errstr(rc));
    db_.release();
}

#include "sqlitetarget.h"

#include "importerror.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace {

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

} // namespace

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
    case ColumnType::Currency: return "CURRENCY";
    case ColumnType::Single: return "REAL";
    case ColumnType::Double: return "DOUBLE";
    case ColumnType::DateTime: return "DATETIME";
    case ColumnType::Binary: return "VARBINARY(" + std::to_string(std::max(column.length, 1)) + ")";
    case ColumnType::Text: return "VARCHAR(" + std::to_string(std::max(column.length, 1)) + ")";
    case ColumnType::OleObject: return "LONGBLOB";
    case ColumnType::Memo: return "LONGTEXT";
    case ColumnType::ReplicationId: return "GUID";
    case ColumnType::Decimal:
        return "DECIMAL(" + std::to_string(column.precision) + "," + std::to_string(column.scale) + ")";
    }
    return "BLOB";
}

SqliteTarget::SqliteTarget(const std::string& path)
{
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw ImportError("The new database " + inQuotes(path) + " could not be created: " + reason);
    }
    // The file is new and is thrown away on any failure, so it needs no
    // journal; it is checked and flushed to disk before it is put in place.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("BEGIN");
}

SqliteTarget::~SqliteTarget()
{
    sqlite3_finalize(insert_);
    sqlite3_close_v2(db_);
}

void SqliteTarget::fail(const std::string& what) const
{
    throw ImportError(what + ": " + sqlite3_errmsg(db_));
}

void SqliteTarget::exec(const std::string& sql)
{
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("Writing the new database failed");
}

void SqliteTarget::createTable(const jet::TableInfo& table)
{
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    table_ = table.name;

    std::string create = "CREATE TABLE " + identifier(table.name) + " (";
    std::string insert = "INSERT INTO " + identifier(table.name) + " VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const char* comma = i ? ", " : "";
        create += comma + identifier(table.columns[i].name) + " " + declaredType(table.columns[i]);
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    if (table.columns.empty())
        throw ImportError("The table " + inQuotes(table.name) + " has no columns");
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("The table " + inQuotes(table.name) + " could not be created");
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
        fail("The table " + inQuotes(table.name) + " could not be written");
}

void SqliteTarget::insert(const std::vector<jet::Cell>& row)
{
    using Kind = jet::Cell::Kind;
    sqlite3_reset(insert_);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const jet::Cell& cell = row[i];
        const int index = int(i) + 1;
        int rc = SQLITE_OK;
        switch (cell.kind) {
        case Kind::Null: rc = sqlite3_bind_null(insert_, index); break;
        case Kind::Integer: rc = sqlite3_bind_int64(insert_, index, cell.integer); break;
        case Kind::Real: rc = sqlite3_bind_double(insert_, index, cell.real); break;
        case Kind::Text:
            rc = sqlite3_bind_text64(insert_, index, cell.bytes.data(), cell.bytes.size(),
                                     SQLITE_STATIC, SQLITE_UTF8);
            break;
        case Kind::Blob:
            rc = sqlite3_bind_blob64(insert_, index, cell.bytes.data(), cell.bytes.size(),
                                     SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            fail("A row of table " + inQuotes(table_) + " could not be written");
    }
    if (sqlite3_step(insert_) != SQLITE_DONE)
        fail("A row of table " + inQuotes(table_) + " could not be written");
    sqlite3_clear_bindings(insert_);
}

void SqliteTarget::finish(const std::vector<Expected>& expected)
{
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    exec("COMMIT");

    auto query = [this](const std::string& sql, auto&& onRow) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail("The new database could not be checked");
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail("The new database could not be checked");
    };
    auto text = [](sqlite3_stmt* stmt, int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return std::string(p ? p : "");
    };

    std::string integrity;
    query("PRAGMA integrity_check", [&](sqlite3_stmt* s) { integrity += text(s, 0) + " "; });
    if (integrity != "ok ")
        throw ImportError("The new database failed its integrity check: " + integrity);

    std::set<std::string> tables;
    query("SELECT name FROM sqlite_master WHERE type = 'table'",
          [&](sqlite3_stmt* s) { tables.insert(text(s, 0)); });
    if (tables.size() != expected.size())
        throw ImportError("The new database holds " + std::to_string(tables.size())
                          + " tables instead of " + std::to_string(expected.size()));
    for (const Expected& e : expected) {
        if (!tables.count(e.table))
            throw ImportError("The table " + inQuotes(e.table) + " is missing from the new database");
        std::size_t columns = 0;
        query("SELECT count(*) FROM pragma_table_info(" + literal(e.table) + ")", [&](sqlite3_stmt* s) {
            columns = std::size_t(sqlite3_column_int64(s, 0));
        });
        std::uint64_t rows = 0;
        query("SELECT count(*) FROM " + identifier(e.table),
              [&](sqlite3_stmt* s) { rows = std::uint64_t(sqlite3_column_int64(s, 0)); });
        if (columns != e.columns || rows != e.rows)
            throw ImportError("The table " + inQuotes(e.table) + " has " + std::to_string(rows)
                              + " rows and " + std::to_string(columns)
                              + " columns in the new database, where the source has "
                              + std::to_string(e.rows) + " rows and " + std::to_string(e.columns)
                              + " columns");
    }

    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK)
        fail("The new database could not be closed");
    db_ = nullptr;
}

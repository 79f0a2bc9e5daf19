#pragma once

// Writing the converted tables into a new SQLite file, and checking it.

#include "jetsource.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The declared SQLite type for a Jet column. Each is chosen so that the
// program reports the column's kind as it did for the Jet file (Byte "Word",
// Integer "SmallInt", Long Integer "Integer", AutoNumber "AutoInc", Text(n)
// "WideString", Memo "Memo", OLE Object "Blob", ...) and so that SQLite's type
// affinity keeps text as text and bytes as bytes.
std::string declaredType(const jet::Column& column);

class SqliteTarget {
public:
    // Opens the (empty) file at `path` and starts one transaction.
    explicit SqliteTarget(const std::string& path);
    ~SqliteTarget();
    SqliteTarget(const SqliteTarget&) = delete;
    SqliteTarget& operator=(const SqliteTarget&) = delete;

    // Creates the table, with every column in the source's order, and makes
    // it the one insert() writes to.
    void createTable(const jet::TableInfo& table);
    void insert(const std::vector<jet::Cell>& row);

    struct Expected {
        std::string table;
        std::size_t columns = 0;
        std::uint64_t rows = 0;
    };
    // Commits, checks the file (PRAGMA integrity_check, exactly the expected
    // tables, each with its columns and rows) and closes it.
    void finish(const std::vector<Expected>& expected);

private:
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const std::string& sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::string table_;
};

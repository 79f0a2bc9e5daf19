// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Writing the converted tables into a new SQLite file, and checking it.

#include "jetsource.h"
#include "sqlitedb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The declared SQLite type for a Jet column. Each is chosen so that the
// program reports the column's kind as it did for the Jet file (Byte "Word",
// Integer "SmallInt", Long Integer "Integer", AutoNumber "AutoInc", Text(n)
// "WideString", Memo "Memo", OLE Object "Blob", Currency and Decimal "BCD",
// ...) and so that SQLite's type affinity keeps every value as it is stored:
// text as text, bytes as bytes. Currency and Decimal values are exact decimal
// text; a plain DECIMAL(p,s) would give them numeric affinity, under which
// SQLite turns "12345678.9012345678" into the double 12345678.9012346, so
// their type carries the word TEXT in a comment inside its size
// ("DECIMAL(28,10 /*TEXT*/)"): SQLite reads the whole declared type for the
// affinity (text), the program only the name before the size for the kind.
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
    [[noreturn]] void fail(const std::string& what, const sqlite::Error& e) const;
    void exec(const std::string& sql);

    sqlite::Connection db_;
    std::unique_ptr<sqlite::Statement> insert_;
    std::string table_;
    std::uint64_t maxLength_ = 0;   // the longest text or blob SQLite takes
};

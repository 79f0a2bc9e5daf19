// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving the eight content tables between a content file (SQLite) and a
// PostgreSQL database, value for value.

#include <stdexcept>
#include <string>
#include <vector>

struct TransferError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ColumnKind {
    Integer,   // KODU
    Name,      // text of at most `size` characters
    Memo,      // long text
    Blob,      // long bytes
};

struct ContentColumn {
    const char* name;
    ColumnKind kind;
    int size = 0;   // for names
};

struct ContentTable {
    const char* name;
    std::vector<ContentColumn> columns;
};

// The column `load` adds to every table, after the content's: the rows'
// order, the table's primary key (an identity). `dump` leaves it out.
inline constexpr const char* kOrderColumn = "kestuva_sira";

// The eight tables and the columns the program reads, in its order.
const std::vector<ContentTable>& contentTables();

struct LoadOptions {
    bool replace = false;   // drop the eight tables first when the database has them
};

// Loads the content file at `path` into the database named by `conninfo`, in
// one transaction: the tables are made and filled, or nothing is. Returns a
// line for each table ("PADISAH: 36 rows").
std::vector<std::string> loadContent(const std::string& path, const std::string& conninfo,
                                     const LoadOptions& options);

// Writes the database's eight tables into a new content file at `path` (an
// existing file is refused unless `force`), from one snapshot of the database.
std::vector<std::string> dumpContent(const std::string& conninfo, const std::string& path, bool force);

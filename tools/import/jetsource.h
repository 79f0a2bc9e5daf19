// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading a Microsoft Jet database (Jet 3 or Jet 4) through mdbtools' libmdb,
// read-only. Every failure is raised as ImportError with a sentence for the user.

#include "jetvalues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jet {

// libmdb's column type codes (MDB_TEXT, ...), kept here so that callers need
// not include its header.
enum class ColumnType : int {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    LongInteger = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0a,
    OleObject = 0x0b,
    Memo = 0x0c,
    ReplicationId = 0x0f,
    Decimal = 0x10,
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    int length = 0;            // Text: characters; Binary: bytes
    int precision = 0;         // Decimal
    int scale = 0;             // Decimal
    bool autoNumber = false;   // a Long Integer the engine numbers itself
};

struct TableInfo {
    std::string name;
    std::vector<Column> columns;
    std::uint64_t rowCount = 0;   // as the table's definition records it
};

// One value as it goes into the SQLite file.
struct Cell {
    enum class Kind { Null,
                      Integer,
                      Real,
                      Text,
                      Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;   // Text: UTF-8; Blob: raw bytes
};

class Source {
public:
    // Checks that `path` is a readable, whole Jet file and opens it read-only.
    explicit Source(const std::string& path);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // "Jet 3", "Jet 4" or "ACE".
    std::string formatName() const;
    // The user tables, in the order the file lists them.
    const std::vector<std::string>& tableNames() const { return tables_; }

    // What was read but deserves a word to the user (a table's row count that
    // is out of date), since the last call; each a sentence.
    std::vector<std::string> takeNotes();

    class Table;
    std::unique_ptr<Table> openTable(const std::string& name);

private:
    friend class Table;
    struct PageFile;
    // Raises `message`, or, when libmdb has asked for a page beyond the end of
    // the file, that the file is truncated.
    [[noreturn]] void fail(const std::string& message, const std::string& table = {}) const;

    struct CatalogEntry;
    // Checks what libmdb will follow from a table's definition page before it
    // reads it: the page itself, and where the table's two page maps lie.
    void checkTableDefinition(std::uint32_t page, const std::string& table) const;
    void checkPageMap(std::uint32_t pageRow, bool followed, const std::string& table) const;
    // Raises that the file is truncated when `page` lies beyond its end.
    void needPage(std::uint64_t page, const std::string& table) const;
    // Raises that the file is encrypted when it is (libmdb would read it
    // decrypted, every check here the encrypted bytes).
    void refuseEncrypted(const void* mdb) const;
    // The rows not marked deleted on the data pages of the table whose
    // definition is on `definitionPage`, counted over the whole file but for
    // the pages it lists as free.
    std::uint64_t liveRows(std::uint32_t definitionPage);
    std::vector<bool> freePages() const;

    std::string path_;
    std::unique_ptr<PageFile> file_;   // outlives mdb_, which reads through it
    struct Close {
        void operator()(void* mdb) const;
    };
    std::unique_ptr<void, Close> mdb_;   // MdbHandle
    int version_ = 0;
    std::uint64_t pageCount_ = 0;
    std::unique_ptr<CodePage> codePage_;   // Jet 3 text only
    std::vector<std::string> tables_;
    std::vector<std::unique_ptr<CatalogEntry>> catalog_;   // MSysObjects, then the user tables
    std::vector<std::string> notes_;
    bool liveCounted_ = false;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> liveRows_;   // definition page, rows
};

// The rows of one table in the order the file returns them.
class Source::Table {
public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableInfo& info() const { return info_; }
    std::uint64_t rowsRead() const { return rowsRead_; }

    // The next row's values, one per column; false after the last row. Raises
    // when a value cannot be read whole, or when fewer or more rows could be
    // read than the table's pages hold. A row count in the table's definition
    // that differs from them (Jet keeps it loosely) only makes a note.
    bool next(std::vector<Cell>& row);

    // The index of a column by its name; raises when there is none.
    std::size_t columnIndex(const std::string& name) const;

private:
    friend class Source;
    // `only`: the columns to read (the others come back NULL); empty: all.
    Table(Source& source, CatalogEntry& entry, const std::vector<std::string>& only = {});
    std::string readLongValue(void* column, const unsigned char* header, int size,
                              const std::string& columnName);
    std::string where(const std::string& columnName) const;

    Source& source_;
    struct Free {
        void operator()(void* table) const;
    };
    std::unique_ptr<void, Free> table_;   // MdbTableDef
    TableInfo info_;
    std::uint64_t rowsRead_ = 0;
    std::uint32_t definitionPage_ = 0;
    std::uint64_t live_ = 0;     // rows on the table's pages, once counted
    std::vector<bool> wanted_;   // per column
    std::vector<char> fields_;   // MdbField[num_cols]
    std::vector<char> buffer_;   // one long-value page at a time
};

}   // namespace jet

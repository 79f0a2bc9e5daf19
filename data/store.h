// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "columnkinds.h"
#include "error.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What the shared cursors and the data module know of the content's store:
// this interface and the types below. Which engine stands behind it (the
// SQLite file, engine.h) is chosen in the data module alone.

// A table's or column's name as SQL writes it: in double quotes, an inner
// quote doubled (SQLite and PostgreSQL alike).
inline QString quotedIdentifier(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Unknown;
    Affinity affinity = Affinity::Blob;
};

// One row of a snapshot: its identity in the store and its values: those of
// the columns that were read, in the order they were asked for, then those of
// the key columns that were not among them (RowLayout).
struct SnapshotRow {
    qint64 rowid = 0;
    std::vector<Value> values;
};

// What a snapshot reads of one table and how it tells the rows apart when one
// is stored or deleted (Store::layout). A row is found by its rowid, a number
// the store gives every row, reached under `rowidName`. Where none reaches it
// the key columns tell the rows apart: the primary key, else every column of
// the table.
struct RowLayout {
    QString table;
    QStringList columns;                // read, in this order: a row's first values
    std::vector<Affinity> affinities;   // of those columns
    QString rowidName;                  // empty when the rowid is out of reach
    QStringList keyColumns;             // with no rowid: the columns that identify a row
    bool primaryKey = false;            // keyColumns are the primary key (else every column)
    QStringList extraColumns;           // key columns not among `columns`, read after them
    std::vector<int> keyIndexes;        // where each key column's value is in a row's values
    int width() const { return int(columns.size() + extraColumns.size()); }
};

// Reads whole rows of one table from the snapshot they were taken in, by
// their rowid, on the thread that opened the snapshot.
class RowReader {
public:
    virtual ~RowReader() = default;
    // The row as the snapshot holds it; raises when it is not there.
    virtual SnapshotRow row(qint64 rowid) const = 0;
    // The row with what of it can be read: a value that cannot be read (a
    // damaged page in its part of the row) is null and its column (by
    // layout column) is in `unreadable` with the store's error; the others
    // are read each alone. Raises when the row cannot be had at all.
    virtual SnapshotRow readable(qint64 rowid, std::vector<std::pair<int, Error>>& unreadable) const = 0;
    // One value of a row (by layout column); raises as row() does.
    virtual Value value(qint64 rowid, int column) const { return row(rowid).values.at(size_t(column)); }
    // Whether row() and value() may be called on any thread, on several at
    // once, for as long as the reader lives: the rows are held as they were
    // read and never change.
    virtual bool anyThread() const { return false; }
};

// The rows of one table as a snapshot holds them. Where a rowid reaches the
// rows, each row is its rowid and the values of the columns read at once;
// the others are read through the reader when asked for. Without a rowid
// every row is read whole (rows).
struct TableSnapshot {
    std::vector<qint64> rowids;                // in the table's order
    std::vector<std::vector<Value>> columns;   // by layout column: its values by row, or empty when not read
    std::vector<SnapshotRow> rows;             // whole rows, for a table without a reachable rowid
    std::shared_ptr<RowReader> reader;         // null when the rows are whole
};

// One table of a snapshot to read: its layout and, by layout column, whether
// its values are read at once (the others through the reader).
struct TableRequest {
    const RowLayout* layout;
    const std::vector<bool>* atOnce;
};

// The content: tables whose rows are read as one consistent snapshot and
// written row by row, each write refused when the row no longer holds the
// snapshot's values (another program changed or removed it). Failures are
// raised as Error with the store's text. Used on one thread, but for the
// `take` calls of readSnapshot.
class Store {
public:
    virtual ~Store() = default;

    // `where`: the content's file name (or, for a server, how it is reached).
    virtual void open(const QString& where) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isReadOnly() const = 0;
    // The content's name, for messages and what keeps itself in step with it.
    virtual const QString& fileName() const = 0;
    // The file the content is in, for what reads that file itself (the
    // search index); empty when the content is not in a file.
    virtual QString contentFile() const = 0;
    // How long opening, reading and writing wait for another program's lock.
    virtual void setBusyTimeout(int ms) = 0;

    // Every column of a table with its kind, in table order (only a stored
    // table: a view is refused as "no such table").
    virtual std::vector<ColumnInfo> columns(const QString& table) = 0;
    // How the named columns of a table are read and its rows told apart.
    virtual RowLayout layout(const QString& table, const QStringList& columns) = 0;

    // How many threads reading the tables of a snapshot at once would pay for.
    virtual int readThreads() const = 0;
    // One snapshot of several tables: all show the same moment of the
    // content. Each table is handed to `take` (with its index in `tables`)
    // as soon as it is read, on up to `threads` threads; what `take` raises
    // counts as that table's failure. The result has, by table, its failure
    // or null. Readers read on this thread.
    using TableTaker = std::function<void(std::size_t index, TableSnapshot&& table)>;
    virtual std::vector<std::exception_ptr> readSnapshot(const std::vector<TableRequest>& tables, int threads,
                                                         const TableTaker& take) = 0;
    // Waits until the snapshot taken last no longer holds anything of the
    // content's source (a copy under way is complete, its locks let go).
    virtual void settle() = 0;

    // Each write is one transaction that refuses to touch a row whose stored
    // values differ from the snapshot's. After a store or an insert the row
    // is read back, so that the values the store fills in are in it; `row` is
    // replaced only when the write went through.
    virtual void updateRow(const RowLayout& layout, SnapshotRow& row,
                           const std::vector<std::pair<int, Value>>& changes) = 0;
    virtual SnapshotRow insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values) = 0;
    virtual void deleteRow(const RowLayout& layout, const SnapshotRow& row) = 0;
    // Whether writes wait for their commit (until the snapshot is settled).
    virtual bool commitPending() const = 0;
    // Commits what waits: `stop` (the program ends) gives up what keeps it
    // waiting rather than waiting for it.
    virtual void finishWrites(bool stop) = 0;
    // The changes whose commit failed, one line each ("TABLE (COLUMN value):
    // COLUMN = value"), so that what the user typed can be given back.
    virtual const QStringList& unwrittenChanges() const = 0;
    // Runs `f` once what was written is committed: at once, or later (never
    // when that fails).
    virtual void whenCommitted(std::function<void()> f) = 0;
};

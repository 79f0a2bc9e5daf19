// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

struct pg_conn;

// The content on a PostgreSQL server, reached through libpq with a
// connection string, a URI or "service=...". One connection, opened by
// open() and kept; never a transaction left open while the program waits.
//
// Snapshot: readSnapshot reads every table asked for, whole (every column
// the cursors bind, long texts and pictures too), in one REPEATABLE READ
// READ ONLY transaction, and commits it at once; the rows are then served
// from memory. On much content further connections, each with its own
// thread, read other tables in the same snapshot (pg_export_snapshot). What another connection commits afterwards is not seen until
// the content is read again (the next start).
//
// Writes: each is one statement with bound parameters, made alone (its own
// transaction), that names the row by the place the snapshot read it at
// (ctid) and requires every value the snapshot read to be the same
// (IS NOT DISTINCT FROM); RETURNING gives the row as the server left it
// (identity, defaults, triggers). A row another connection changed or
// deleted since is refused with the file engine's text. The server's text
// of any other refusal (a reader role's "permission denied") is raised as
// it stands. A connection found lost before a write is made again; one lost
// during it raises a clear error, and the next write connects again.
//
// Nothing shown (a message, fileName()) holds the connection's password.
class PgStore : public Store {
public:
    PgStore();
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    void open(const QString& conninfo) override;
    void close() override;
    bool isOpen() const override { return conn_ != nullptr; }
    bool isReadOnly() const override { return false; }
    // The connection text without its password.
    const QString& fileName() const override { return shown_; }
    QString contentFile() const override { return {}; }
    // How long a write waits for a row another connection holds (lock_timeout).
    void setBusyTimeout(int ms) override;

    std::vector<ColumnInfo> columns(const QString& table) override;
    RowLayout layout(const QString& table, const QStringList& columns) override;
    // One connection per processor (at most 4), each reading other tables
    // of the same snapshot, where the content has many rows.
    int readThreads() const override;
    // How many rows (by the server's statistics) the tables of a snapshot
    // must have together to be read through several connections (100,000).
    void setReadApartFrom(qint64 rows) { readApartFrom_ = rows; }
    // How many connections read the last snapshot (1 when it was read alone).
    int lastReadConnections() const { return lastReadConnections_; }
    std::vector<std::exception_ptr> readSnapshot(const std::vector<TableRequest>& tables, int threads,
                                                 const TableTaker& take) override;
    void settle() override {}

    void updateRow(const RowLayout& layout, SnapshotRow& row,
                   const std::vector<std::pair<int, Value>>& changes) override;
    SnapshotRow insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values) override;
    void deleteRow(const RowLayout& layout, const SnapshotRow& row) override;
    bool commitPending() const override { return false; }
    void finishWrites(bool) override {}
    const QStringList& unwrittenChanges() const override { return unwritten_; }
    void whenCommitted(std::function<void()> f) override { f(); }

    // A connection text as it may be shown: libpq's keywords and values
    // without any password; where the text cannot be read, a word saying so.
    static QString shownConnection(const QString& conninfo);

private:
    struct TableInfo {
        QString relation;                  // the table as SQL names it (schema-qualified where needed)
        std::vector<ColumnInfo> columns;   // in table order
        QStringList primaryKey;            // the rows' order where the table has one
        qint64 rows = -1;                  // the server's estimate (reltuples), -1 when it has none
    };
    const TableInfo& table(const QString& name);
    // Connected and ready, connecting again when the connection was lost.
    void ready();
    [[noreturn]] void connectFailed(pg_conn* conn) const;
    void setUp();
    // Runs a write; its result (RETURNING) or the number of rows it touched.
    struct Written {
        std::vector<SnapshotRow> rows;
        long long count = 0;
    };
    Written write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                  const std::vector<bool>& binary, bool returning);
    TableSnapshot readTable(pg_conn* conn, const RowLayout& layout, const std::vector<bool>& atOnce,
                            qint64 expected);
    pg_conn* connectNew() const;
    qint64 readApartFrom_ = 100'000;
    int lastReadConnections_ = 0;

    pg_conn* conn_ = nullptr;
    QByteArray conninfo_;
    QString shown_;
    int lockTimeoutMs_ = 2000;
    std::map<QString, TableInfo> tables_;   // by upper-case name
    QStringList unwritten_;
};

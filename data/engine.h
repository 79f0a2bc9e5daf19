#pragma once

#include "columnkinds.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct sqlite3;

// How long an engine waits for another program's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 2000;

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Unknown;
};

// One row of a snapshot: its identity in the file and the values of the
// columns that were read, in the order they were asked for.
struct SnapshotRow {
    qint64 rowid = 0;
    std::vector<Value> values;
};

// The content store: one SQLite file opened read-write (read-only when the
// file is write-protected: no write permission bit set, or the system refuses
// writing), never created, never changed in structure. Every
// statement is built from fixed identifiers and bound parameters. Failures are
// raised as Error with the engine's text, cleaned of trailing spaces, control
// characters and full stops.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void open(const QString& fileName);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    bool isReadOnly() const { return readOnly_; }
    const QString& fileName() const { return fileName_; }

    // How long opening, reading and writing wait for another program's lock
    // before they give up with "database is locked" (kBusyTimeoutMs unless set).
    void setBusyTimeout(int ms);
    int busyTimeout() const { return busyTimeoutMs_; }

    // Every column of a table with its kind, in table order. Only stored
    // tables are read: a view is refused as "no such table", as here and
    // by readRows().
    std::vector<ColumnInfo> columns(const QString& table);
    // The whole table in rowid order, reading only the named columns. With an
    // arena, text and byte values are kept in it (see ValueArena).
    std::vector<SnapshotRow> readRows(const QString& table, const QStringList& columns,
                                      ValueArena* arena = nullptr);

    // Each write is one transaction that refuses to touch a row whose stored
    // values differ from `original` (another program changed or removed it).
    void updateRow(const QString& table, const QStringList& columns, qint64 rowid,
                   const std::vector<Value>& original,
                   const std::vector<std::pair<int, Value>>& changes);
    qint64 insertRow(const QString& table, const QStringList& columns,
                     const std::vector<std::pair<int, Value>>& values);
    void deleteRow(const QString& table, const QStringList& columns, qint64 rowid,
                   const std::vector<Value>& original);

    static QString cleanText(const QString& text);

private:
    [[noreturn]] void fail(int rc) const;
    // Raises "no such table" for a view in place of a table.
    void requireTable(const QString& table);
    QString shownName_;   // the file's full path, for messages
    void exec(const char* sql);

    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    QString fileName_;
    int busyTimeoutMs_;
};

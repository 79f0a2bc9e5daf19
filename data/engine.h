#pragma once

#include "columnkinds.h"
#include "error.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

// How long an engine waits for another program's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 2000;

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Unknown;
    Affinity affinity = Affinity::Blob;
};

// One row of a snapshot: its identity in the file and its values: those of the
// columns that were read, in the order they were asked for, then those of the
// key columns that were not among them (RowLayout).
struct SnapshotRow {
    qint64 rowid = 0;
    std::vector<Value> values;
};

// What a snapshot reads of one table and how it tells the rows apart when one
// is stored or deleted (Engine::layout). A row is found by its rowid, reached
// under the first of the names "rowid", "oid" and "_rowid_" that no column of
// the table takes. Where none reaches it (a table WITHOUT ROWID, or one whose
// columns take all three names) the key columns tell the rows apart: the
// primary key, else every column of the table.
struct RowLayout {
    QString table;
    QStringList columns;               // read, in this order: a row's first values
    std::vector<Affinity> affinities;  // of those columns
    QString rowidName;                 // empty when the rowid is out of reach
    QStringList keyColumns;            // with no rowid: the columns that identify a row
    bool primaryKey = false;           // keyColumns are the primary key (else every column)
    QStringList extraColumns;          // key columns not among `columns`, read after them
    std::vector<int> keyIndexes;       // where each key column's value is in a row's values
    int width() const { return int(columns.size() + extraColumns.size()); }
};

class FileImage;

// The rows of one table as a snapshot of the file holds them (Engine::readSnapshot).
// Where a rowid reaches the rows, each row is its rowid and the values of the
// columns read at once; the others are read from the snapshot when asked for
// (reader). Without a rowid every row is read whole (rows).
struct TableSnapshot {
    class Reader;
    std::vector<qint64> rowids;               // in rowid order
    std::vector<std::vector<Value>> columns;  // by layout column: its values in rowid order, or empty when not read
    std::vector<SnapshotRow> rows;            // whole rows, for a table without a reachable rowid
    std::shared_ptr<Reader> reader;           // null when the rows are whole
};

// Reads whole rows of one table from a snapshot by their rowid.
class TableSnapshot::Reader {
public:
    Reader(std::shared_ptr<const FileImage> image, const RowLayout& layout);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // The row as the snapshot holds it; raises when it is not there.
    SnapshotRow row(qint64 rowid) const;
    // The row with what of it can be read: a value that cannot be read (a
    // damaged page in its part of the row) is null and its column (by
    // layout column) is in `unreadable` with the engine's error; the others
    // are read each alone. Raises when the row cannot be had at all.
    SnapshotRow readable(qint64 rowid, std::vector<std::pair<int, Error>>& unreadable) const;

private:
    std::shared_ptr<const FileImage> image_;
    const RowLayout layout_;
    mutable sqlite3_stmt* select_ = nullptr;
    mutable sqlite3* selectOn_ = nullptr;   // the connection select_ was made on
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
    // by layout() and readRows().
    std::vector<ColumnInfo> columns(const QString& table);
    // How the named columns of a table are read and its rows told apart.
    RowLayout layout(const QString& table, const QStringList& columns);
    // The whole table in the order the file keeps it (rowid order, or the
    // primary key's for a table WITHOUT ROWID), reading only the layout's
    // columns.
    std::vector<SnapshotRow> readRows(const RowLayout& layout);
    std::vector<SnapshotRow> readRows(const QString& table, const QStringList& columns);

    // A table as the file holds it now, read from a consistent image of the
    // whole file that SQLite reads in memory: taken under SQLite's read lock
    // when nothing was taken yet or the file has changed since (through this
    // engine or another program), else the one taken last, which is still
    // the file's content. What another program changes afterwards is not in
    // it. `atOnce[i]` says whether the values of layout column i are read now
    // (the others are read through the reader).
    TableSnapshot readSnapshot(const RowLayout& layout, const std::vector<bool>& atOnce);
    // readSnapshot in steps, for reading several tables of one image at once:
    // the image (on the engine's thread), the tables on threads of their own,
    // the readers (on the engine's thread).
    std::shared_ptr<const FileImage> image();
    // `apart`: through a connection of its own (on any thread), else on the
    // engine's thread through the image's, or the engine's own while the
    // image is still being copied.
    TableSnapshot readTable(const std::shared_ptr<const FileImage>& image, const RowLayout& layout,
                            const std::vector<bool>& atOnce, bool apart) const;
    // The tables of the image taken last were read: its copy goes on on a
    // thread of its own (until then the image reads the file, which a read
    // lock keeps as it was; another program's write waits). See setCopyApart.
    void imageRead();
    // Waits for the copy under way, if any, and completes its image; other
    // programs can write again. Done by itself on the engine's thread when
    // the copy is finished, where an event loop runs.
    void settle();
    // Whether a file's image is copied on a thread of its own after its
    // tables were read (so by default), or at once, before they are read.
    void setCopyApart(bool apart) { copyApart_ = apart; }
    // Readies up to `wanted` connections for reading the image's tables on
    // other threads (readTable apart); how many there are.
    int readersFor(const std::shared_ptr<const FileImage>& image, int wanted);
    // The reader of a table whose rowid is in reach.
    static std::shared_ptr<TableSnapshot::Reader> reader(std::shared_ptr<const FileImage> image,
                                                         const RowLayout& layout);

    // Each write is one transaction that refuses to touch a row whose stored
    // values differ from the snapshot's (another program changed or removed
    // it). Writes go through a connection of their own. While the image is
    // being copied the write is made at once, under SQLite's write lock,
    // and committed when the copy is complete (its read lock keeps the
    // commit, and any other program's write, from going through until
    // then); several writes then are savepoints of that one transaction, a
    // refused one undone alone. A write to a file that was replaced, moved
    // or deleted since it was opened is refused, naming the file. A text is written so that it reads back as given: where the
    // column's affinity would turn it into a number that reads otherwise,
    // here or in other programs ("007", "1.50", "1e+20"), its UTF-8 bytes
    // are written instead. After a store or
    // an insert the row is read back, so that the values the file fills in
    // (a rowid alias, a DEFAULT, a trigger's) are in it; `row` is replaced
    // only when the write went through.
    void updateRow(const RowLayout& layout, SnapshotRow& row,
                   const std::vector<std::pair<int, Value>>& changes);
    SnapshotRow insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values);
    void deleteRow(const RowLayout& layout, const SnapshotRow& row);

    static QString cleanText(const QString& text);

    // Whether writes made while the image is copied wait for their commit.
    bool commitPending() const { return deferred_; }
    // Commits what waits for the copy: stops the copy under way first
    // (`stopCopy`, the program ends), or waits for it to complete.
    void finishWrites(bool stopCopy);
    // The changes stored while the image was copied whose commit failed, one
    // line each ("TABLE (COLUMN value): COLUMN = value"), so that what the
    // user typed can be given back in another way.
    const QStringList& unwrittenChanges() const { return unwritten_; }
    // Runs `f` once what was written is in the file: at once, or when the
    // writes that wait for the copy are committed (never when that fails).
    void whenCommitted(std::function<void()> f);
    // How many images of the file were taken since it was opened.
    int imagesTaken() const { return imagesTaken_; }
    // Called on the copy's thread before it reads the file (for holding a
    // copy under way).
    void setBeforeCopy(std::function<void()> f) { beforeCopy_ = std::move(f); }

private:
    [[noreturn]] void fail(int rc) const;
    [[noreturn]] void fail(int rc, sqlite3* db) const;
    TableSnapshot scanTable(sqlite3* db, const RowLayout& layout, const std::vector<bool>& atOnce) const;
    struct Copy;
    bool beginCopy(const std::shared_ptr<FileImage>& image, qint64 size);
    // A read-only connection to the file in a read transaction; null when
    // that cannot be had.
    sqlite3* readingConnection() const;
    void runCopy(Copy& copy) const;
    static void* freshMemory(qint64 size);
    // The whole file into `into`; "" or why it failed.
    QString readFile(sqlite3_file* file, char* into, qint64 size, const std::atomic<bool>* stop) const;
    // Changes whenever the file's content may have changed.
    qint64 fileVersion();
    // Raises "no such table" for a view in place of a table.
    void requireTable(const QString& table);
    QString shownName_;   // the file's full path, for messages
    void exec(const char* sql);
    // A prepared statement (the caller finalizes it); raises on failure.
    sqlite3_stmt* prepare(const QByteArray& sql) const;
    sqlite3_stmt* prepareOn(sqlite3* db, const QByteArray& sql) const;
    // Whether a text written into a column of this affinity reads back as it
    // is, through this engine and as SQLite gives it as text to others.
    bool keepsText(Affinity affinity, const QByteArray& utf8);
    // Runs a write whose RETURNING gives the whole row, reads the row back
    // and commits; raises `notFound` when no row, or more than one, was written.
    SnapshotRow write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                      const QString& notFound);
    // Opens a write transaction on the writer (which connection); a deferred
    // one while the image is copied, with a savepoint for this write.
    sqlite3* beginWrite(bool& deferred);
    void endWrite(sqlite3* db, bool deferred);
    void undoWrite(sqlite3* db, bool deferred);
    // Commits the writes made while the image was copied: Retry at once and
    // again later while another program reads; Wait as long as a write
    // waits, keeping them when that is not enough; Last: the engine closes,
    // what cannot be committed is reported. Whether nothing is left pending.
    enum class Commit { Retry, Wait, Last };
    bool commitDeferred(Commit how);
    void execOn(sqlite3* db, const char* sql);
    // Why a write to the file was refused when the file was replaced, moved
    // or deleted since it was opened; empty otherwise.
    QString movedText(sqlite3* db, bool moved = false) const;
    static bool hasMoved(sqlite3* db);
    // Notes the values of a write that waits for the copy's end; the notes
    // go to unwrittenChanges when its commit fails.
    void noteDeferred(const RowLayout& layout, const SnapshotRow& row,
                      const std::vector<std::pair<int, Value>>& values);
    void dropDeferred();

    sqlite3* db_ = nullptr;
    sqlite3* writer_ = nullptr;  // the writes' connection, opened with db_ (null when read-only)
    bool deferred_ = false;      // writer_ in a transaction committed when the copy is complete
    QStringList deferredTables_; // the tables written in it
    QStringList deferredNotes_;  // the values stored in it (unwrittenChanges)
    QStringList unwritten_;
    std::vector<std::function<void()>> afterCommit_;   // whenCommitted
    sqlite3* probe_ = nullptr;   // an in-memory database for keepsText()
    bool readOnly_ = false;
    QString fileName_;
    int busyTimeoutMs_;
    std::weak_ptr<const FileImage> image_;   // the image taken last, while a snapshot holds it
    qint64 imageVersion_ = 0;               // fileVersion() when it was taken
    qint64 writes_ = 0;                     // transactions this engine wrote
    std::shared_ptr<Copy> copy_;            // the image taken last while it is copied
    bool copyApart_ = true;
    int imagesTaken_ = 0;
    std::function<void()> beforeCopy_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // for later calls that outlive the engine
};

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store.h"

#include <sqlitedb.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// How long an engine waits for another program's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 2000;

class FileImage;
class ImageCopy;

// The content store: one SQLite file opened read-write (read-only when the
// file is write-protected: no write permission bit set, or the system refuses
// writing), never created, never changed in structure. Every
// statement is built from fixed identifiers and bound parameters. Failures are
// raised as Error with the engine's text, cleaned of trailing spaces, control
// characters and full stops.
class Engine : public Store {
public:
    Engine();
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void open(const QString& fileName) override;
    // Begins opening a content file on another thread: the next open() of
    // the same name, by any engine, takes that connection, or fails as that
    // open failed. For the program's start, which makes its windows
    // meanwhile. A file changed in between is seen as it is at the open
    // begun here, as it would be by an open made then.
    static void openAhead(const QString& fileName);
    // Closes what openAhead opened and no open took (waiting for it first).
    static void dropAhead();
    void close() override;
    bool isOpen() const override { return bool(db_); }
    bool isReadOnly() const override { return readOnly_; }
    const QString& fileName() const override { return fileName_; }
    QString contentFile() const override { return fileName_; }

    // How long opening, reading and writing wait for another program's lock
    // before they give up with "database is locked" (kBusyTimeoutMs unless set).
    void setBusyTimeout(int ms) override;
    int busyTimeout() const { return busyTimeoutMs_; }

    // Every column of a table with its kind, in table order. Only stored
    // tables are read: a view is refused as "no such table", as here and
    // by layout() and readRows().
    std::vector<ColumnInfo> columns(const QString& table) override;
    // How the named columns of a table are read and its rows told apart.
    RowLayout layout(const QString& table, const QStringList& columns) override;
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
    // Several tables of one image (Store::readSnapshot): the image, the
    // tables (on threads of their own where several are asked for and
    // connections can be had), then the copy goes on on its thread.
    std::vector<std::exception_ptr> readSnapshot(const std::vector<TableRequest>& tables, int threads,
                                                 const TableTaker& take) override;
    // A file of 4 MiB or more: one thread per processor; a smaller one's on
    // one thread, since starting threads and connections would cost more
    // than they save.
    int readThreads() const override;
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
    void settle() override;
    // Whether a file's image is copied on a thread of its own after its
    // tables were read (so by default), or at once, before they are read.
    void setCopyApart(bool apart) { copyApart_ = apart; }
    // Readies up to `wanted` connections for reading the image's tables on
    // other threads (readTable apart); how many there are.
    int readersFor(const std::shared_ptr<const FileImage>& image, int wanted);
    // The reader of a table whose rowid is in reach.
    static std::shared_ptr<RowReader> reader(std::shared_ptr<const FileImage> image,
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
                   const std::vector<std::pair<int, Value>>& changes) override;
    SnapshotRow insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values) override;
    void deleteRow(const RowLayout& layout, const SnapshotRow& row) override;

    static QString cleanText(const QString& text);

    // Whether writes made while the image is copied wait for their commit.
    bool commitPending() const override { return waiting_.has_value(); }
    // Commits what waits for the copy: stops the copy under way first
    // (`stopCopy`, the program ends), or waits for it to complete.
    void finishWrites(bool stopCopy) override;
    // The changes stored while the image was copied whose commit failed, one
    // line each ("TABLE (COLUMN value): COLUMN = value"), so that what the
    // user typed can be given back in another way.
    const QStringList& unwrittenChanges() const override { return unwritten_; }
    // Runs `f` once what was written is in the file: at once, or when the
    // writes that wait for the copy are committed (never when that fails).
    void whenCommitted(std::function<void()> f) override;
    // How many images of the file were taken since it was opened.
    int imagesTaken() const { return imagesTaken_; }
    // Called on the copy's thread before it reads the file (for holding a
    // copy under way).
    void setBeforeCopy(std::function<void()> f) { beforeCopy_ = std::move(f); }

private:
    // Raises a failure of `db` (the engine's own connection unless given)
    // as the user is told of it: what happened to the file, or SQLite's text.
    [[noreturn]] void fail(int rc) const;
    [[noreturn]] void fail(const sqlite::Error& error, const sqlite::Connection& db) const;
    [[noreturn]] void fail(const sqlite::Error& error) const { fail(error, db_); }
    void openNow(const QString& fileName);
    // Takes what another engine opened (its connections and what it learnt).
    void adopt(Engine&& opened);
    TableSnapshot scanTable(const sqlite::Connection& db, const RowLayout& layout, const std::vector<bool>& atOnce) const;
    // Changes whenever the file's content may have changed.
    qint64 fileVersion();
    // Raises "no such table" for a view in place of a table.
    void requireTable(const QString& table);
    QString shownName_;   // the file's full path, for messages
    // Whether a text written into a column of this affinity reads back as it
    // is, through this engine and as SQLite gives it as text to others.
    bool keepsText(Affinity affinity, const QByteArray& utf8);
    // Runs a write whose RETURNING gives the whole row, reads the row back
    // and commits; raises `notFound` when no row, or more than one, was written.
    SnapshotRow write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                      const QString& notFound);
    // One write (Write, in engine.cpp): a transaction of its own on the
    // writer, or while the image is copied a savepoint of the transaction
    // that waits for the copy's end.
    class Write;
    // The connection a write goes through; whether it waits for the copy's
    // end (a savepoint of waiting_) or is a transaction of its own.
    const sqlite::Connection& beginWrite(bool& deferred);
    void undoWrite(const sqlite::Connection& db);
    // Commits the writes made while the image was copied: Retry at once and
    // again later while another program reads; Wait as long as a write
    // waits, keeping them when that is not enough; Last: the engine closes,
    // what cannot be committed is reported. Whether nothing is left pending.
    enum class Commit { Retry,
                        Wait,
                        Last };
    bool commitDeferred(Commit how);
    // Why a write to the file was refused when the file was replaced, moved
    // or deleted since it was opened; empty otherwise.
    QString movedText(const sqlite::Connection& db, bool moved = false) const;
    static bool hasMoved(const sqlite::Connection& db);
    // Notes the values of a write that waits for the copy's end; the notes
    // go to unwrittenChanges when its commit fails.
    void noteDeferred(const RowLayout& layout, const SnapshotRow& row,
                      const std::vector<std::pair<int, Value>>& values);
    void dropDeferred();

    sqlite::Connection db_;
    sqlite::Connection writer_;   // the writes' connection, opened with db_ (none when read-only)
    // The transaction of writer_ that is committed when the copy is complete.
    std::optional<sqlite::Transaction> waiting_;
    // db_'s read transaction, which keeps the file as the image being copied holds it.
    std::optional<sqlite::Transaction> imageLock_;
    QStringList deferredTables_;   // the tables written in it
    QStringList deferredNotes_;    // the values stored in it (unwrittenChanges)
    QStringList unwritten_;
    std::vector<std::function<void()>> afterCommit_;   // whenCommitted
    sqlite::Connection probe_;                         // an in-memory database for keepsText()
    bool readOnly_ = false;
    QString fileName_;
    int busyTimeoutMs_;
    std::weak_ptr<const FileImage> image_;   // the image taken last, while a snapshot holds it
    qint64 imageVersion_ = 0;                // fileVersion() when it was taken
    qint64 writes_ = 0;                      // transactions this engine wrote
    std::shared_ptr<ImageCopy> copy_;        // the image taken last while it is copied
    bool copyApart_ = true;
    int imagesTaken_ = 0;
    std::function<void()> beforeCopy_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // for later calls that outlive the engine
};

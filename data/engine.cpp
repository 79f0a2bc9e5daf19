// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine.h"

#include "error.h"
#include "fileimage.h"
#include "sqliterows.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using sqlite::Statement;
using sqliterows::bindValues;
using sqliterows::columnValue;
using sqliterows::Lent;
using sqliterows::rowFrom;
using sqliterows::selectList;

[[noreturn]] void raiseEngine(const QString& text) { sqliterows::raise(text); }

bool isJetHeader(const QByteArray& head)
{
    return head.size() >= 19
        && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

}   // namespace

Engine::Engine() : busyTimeoutMs_(kBusyTimeoutMs) {}

Engine::~Engine() { close(); }

QString Engine::cleanText(const QString& text) { return sqliterows::cleanText(text); }

void Engine::fail(int rc) const
{
    fail(sqlite::Error(rc, db_ ? db_.message() : std::string(sqlite3_errstr(rc))), db_);
}

void Engine::fail(const sqlite::Error& error, const sqlite::Connection& db) const
{
    const int rc = error.code;
    if (const QString moved = movedText(db); !moved.isEmpty())
        raiseEngine(moved);
    if (&db != &db_ && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT))
        if (const QString moved = movedText(db_); !moved.isEmpty())
            raiseEngine(moved);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        raiseEngine(QStringLiteral("The database file is in use by another program (database is locked)"));
    if (rc == SQLITE_NOTADB)
        raiseEngine(QStringLiteral("The file '%1' is not a database").arg(shownName_));
    if (rc == SQLITE_CORRUPT)
        raiseEngine(QStringLiteral("The file '%1' is damaged (database disk image is malformed)").arg(shownName_));
    // The engine's text; where that is empty once cleaned (a trigger's
    // RAISE(ABORT, '')), the text of the failure's code.
    const QString text = cleanText(QString::fromUtf8(error.what()));
    raiseEngine(text.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : text);
}

bool Engine::hasMoved(const sqlite::Connection& db)
{
    int moved = 0;
    return db && sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

QString Engine::movedText(const sqlite::Connection& db, bool moved) const
{
    if (!moved && (!db || sqlite3_extended_errcode(db.get()) != SQLITE_READONLY_DBMOVED))
        return {};
    return QFileInfo::exists(shownName_)
        ? QStringLiteral("The file '%1' was replaced by another file since the program started; "
                         "nothing was written to it")
              .arg(shownName_)
        : QStringLiteral("The file '%1' was moved or deleted since the program started; "
                         "nothing was written to it")
              .arg(shownName_);
}

namespace {
// The open begun by openAhead, for the open that takes it.
struct Ahead {
    QString fileName;
    std::future<std::unique_ptr<Engine>> opened;
};
std::mutex aheadMutex;
std::optional<Ahead> ahead;
}

void Engine::openAhead(const QString& fileName)
{
    auto opened = std::async(std::launch::async, [fileName] {
        auto engine = std::make_unique<Engine>();
        engine->openNow(fileName);
        return engine;
    });
    const std::lock_guard lock(aheadMutex);
    ahead = Ahead{fileName, std::move(opened)};
}

void Engine::dropAhead()
{
    std::optional<Ahead> taken;
    {
        const std::lock_guard lock(aheadMutex);
        taken.swap(ahead);
    }
    if (taken) {
        try {
            taken->opened.get();
        } catch (...) {
            // What that open met does not matter now.
        }
    }
}

void Engine::open(const QString& fileName)
{
    std::optional<Ahead> taken;
    {
        const std::lock_guard lock(aheadMutex);
        if (ahead && ahead->fileName == fileName)
            taken.swap(ahead);
    }
    if (!taken) {
        openNow(fileName);
        return;
    }
    close();
    shownName_ = QFileInfo(fileName).absoluteFilePath();
    // Throws what that open threw.
    const std::unique_ptr<Engine> opened = taken->opened.get();
    adopt(std::move(*opened));
}

void Engine::adopt(Engine&& opened)
{
    db_ = std::move(opened.db_);
    writer_ = std::move(opened.writer_);
    readOnly_ = opened.readOnly_;
    fileName_ = opened.fileName_;
    shownName_ = opened.shownName_;
    db_.setBusyTimeout(busyTimeoutMs_);
    if (writer_)
        writer_.setBusyTimeout(busyTimeoutMs_);
}

void Engine::openNow(const QString& fileName)
{
    close();
    const QFileInfo info(fileName);
    const QString shown = info.absoluteFilePath();
    shownName_ = shown;
    if (!info.exists())
        raiseEngine(QStringLiteral("Could not find file '%1'").arg(shown));
    if (info.isDir())
        raiseEngine(QStringLiteral("'%1' is a folder, not a database file").arg(shown));

    // Look at the header before SQLite does: SQLite takes an empty file for a
    // new database and reports other files only at the first read.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        raiseEngine(QStringLiteral("Could not read file '%1': %2").arg(shown, file.errorString()));
    const QByteArray head = file.read(100);
    file.close();
    if (head.isEmpty())
        raiseEngine(QStringLiteral("The file '%1' is empty: it is not a database").arg(shown));
    if (isJetHeader(head))
        raiseEngine(QStringLiteral("The file '%1' is a Microsoft Jet database, which this program "
                                   "does not read. Convert it with the command \"kestuva-import %2\"")
                        .arg(shown, info.fileName()));
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        raiseEngine(QStringLiteral("The file '%1' is not a database").arg(shown));

    // A file without any write permission bit is read-only even for a user
    // whom the system would let write it (the administrator).
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const bool writeProtected = !(info.permissions() & anyWrite);
    // A file name, never a URI: a name that starts with "file:" is a file.
    const std::string path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath()).toStdString();
    try {
        db_ = sqlite::Connection(path, (writeProtected ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX);
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    db_.setBusyTimeout(busyTimeoutMs_);
    try {
        // Reads the schema now, so that a damaged or locked file fails here.
        db_.exec("SELECT count(*) FROM sqlite_master");
    } catch (const sqlite::Error& e) {
        const auto closeFirst = qScopeGuard([this] { close(); });
        fail(e);
    }
    readOnly_ = sqlite3_db_readonly(db_.get(), "main") == 1;
    fileName_ = fileName;
    // The writes' connection, opened now on the same file: one opened later
    // could find another file under the name. Without it a write goes
    // through db_.
    if (!readOnly_) {
        try {
            sqlite::Connection writer(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            writer.setBusyTimeout(busyTimeoutMs_);
            writer.exec("SELECT count(*) FROM sqlite_master");
            // A write kept waiting for its commit stays in memory: spilling
            // it into the file would need the lock the copy keeps from it.
            writer.exec("PRAGMA cache_spill = OFF");
            writer_ = std::move(writer);
        } catch (const sqlite::Error&) {
        }
    }
}

void Engine::setBusyTimeout(int ms)
{
    busyTimeoutMs_ = std::max(ms, 0);
    if (db_)
        db_.setBusyTimeout(busyTimeoutMs_);
    if (writer_)
        writer_.setBusyTimeout(busyTimeoutMs_);
}

void Engine::close()
{
    if (copy_) {
        copy_->stop();
        settle();
    }
    commitDeferred(Commit::Last);
    waiting_.reset();
    imageLock_.reset();
    writer_.close();
    db_.close();
    probe_.close();
    readOnly_ = false;
    fileName_.clear();
    imagesTaken_ = 0;
    image_.reset();
    imageVersion_ = 0;
    writes_ = 0;
}

void Engine::requireTable(const QString& table)
{
    // Only a stored table is read: a view of the same name could compute
    // without end (a recursive query) and is no content table anyway.
    bool view = false;
    try {
        Statement stmt(db_, "SELECT type FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = 'view'");
        view = stmt.bind(1, table).step();
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    if (view)
        raiseEngine(QStringLiteral("no such table: ") + table);
}

std::vector<ColumnInfo> Engine::columns(const QString& table)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    requireTable(table);
    std::optional<Statement> stmt;
    try {
        stmt.emplace(db_, "SELECT * FROM " + quotedIdentifier(table) + " LIMIT 0");
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    sqlite3_stmt* raw = stmt->get();
    const QByteArray tableUtf8 = table.toUtf8();
    std::vector<ColumnInfo> result;
    const int n = stmt->columnCount();
    result.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(raw, i);
        const char* decl = sqlite3_column_decltype(raw, i);
        int autoinc = 0;
        sqlite3_table_column_metadata(db_.get(), "main", tableUtf8.constData(), name, nullptr, nullptr,
                                      nullptr, nullptr, &autoinc);
        const QString declared = decl ? QString::fromUtf8(decl) : QString();
        result.push_back({QString::fromUtf8(name), kindForDeclaredType(declared, autoinc != 0),
                          affinityOf(declared)});
    }
    return result;
}

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// " WHERE rowid = ? AND "A" IS ? AND ...": the row with the snapshot's
// identity whose values are still those of the snapshot.
QString rowMatch(const RowLayout& layout)
{
    QStringList terms;
    if (!layout.rowidName.isEmpty())
        terms.append(layout.rowidName + QStringLiteral(" = ?"));
    for (const QStringList* names : {&layout.columns, &layout.extraColumns})
        for (const QString& c : *names)
            terms.append(quotedIdentifier(c) + QStringLiteral(" IS ?"));
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

std::vector<Value> matchParams(const RowLayout& layout, const SnapshotRow& row)
{
    std::vector<Value> params;
    params.reserve(row.values.size() + 1);
    if (!layout.rowidName.isEmpty())
        params.push_back(Value::integer(row.rowid));
    params.insert(params.end(), row.values.begin(), row.values.end());
    return params;
}

}   // namespace

RowLayout Engine::layout(const QString& table, const QStringList& columns)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    requireTable(table);
    RowLayout layout;
    layout.table = table;
    layout.columns = columns;

    // Every column of the table (hidden ones of a virtual table aside), its
    // declared type and its place in the primary key.
    struct TableColumn {
        QString name;
        QString declared;
        int pk;
    };
    std::vector<TableColumn> all;
    try {
        Statement stmt(db_, "SELECT name, type, pk FROM pragma_table_xinfo(?1, 'main') WHERE hidden <> 1");
        stmt.bind(1, table);
        while (stmt.step())
            all.push_back({stmt.text<QString>(0), stmt.text<QString>(1), int(stmt.integer(2))});
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    for (const QString& c : columns) {
        auto it = std::find_if(all.begin(), all.end(), [&](const TableColumn& t) { return sameName(t.name, c); });
        layout.affinities.push_back(it == all.end() ? Affinity::Blob : affinityOf(it->declared));
    }

    // The rowid, under the first of its names that no column takes. A table
    // WITHOUT ROWID has none under any name.
    for (const char* name : {"rowid", "oid", "_rowid_"}) {
        const QString candidate = QLatin1String(name);
        if (std::any_of(all.begin(), all.end(), [&](const TableColumn& t) { return sameName(t.name, candidate); }))
            continue;
        try {
            const Statement probe(db_, "SELECT " + candidate + " FROM " + quotedIdentifier(table) + " LIMIT 0");
            layout.rowidName = candidate;
        } catch (const sqlite::Error& e) {
            if (e.code != SQLITE_ERROR)   // a locked or damaged file, not "no such column"
                fail(e);
        }
        break;
    }
    if (layout.rowidName.isEmpty()) {
        std::vector<const TableColumn*> key;
        for (const TableColumn& t : all)
            if (t.pk > 0)
                key.push_back(&t);
        std::sort(key.begin(), key.end(), [](const TableColumn* a, const TableColumn* b) { return a->pk < b->pk; });
        layout.primaryKey = !key.empty();
        if (key.empty())
            for (const TableColumn& t : all)
                key.push_back(&t);
        for (const TableColumn* t : key) {
            layout.keyColumns.append(t->name);
            qsizetype at = -1;
            for (qsizetype i = 0; i < columns.size() && at < 0; ++i)
                if (sameName(columns.at(i), t->name))
                    at = i;
            if (at < 0) {
                at = columns.size() + layout.extraColumns.size();
                layout.extraColumns.append(t->name);
            }
            layout.keyIndexes.push_back(int(at));
        }
    }

    // The columns asked for must be there: a missing one fails here as it
    // would when the rows are read.
    try {
        const Statement check(db_, "SELECT " + selectList(layout) + " FROM " + quotedIdentifier(table) + " LIMIT 0");
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    return layout;
}

std::vector<SnapshotRow> Engine::readRows(const QString& table, const QStringList& columns)
{
    return readRows(layout(table, columns));
}

namespace {
// Every row of the layout's table: rowid order; without a rowid, the order in
// which the table itself keeps its rows (NOT INDEXED: no index's order instead).
QString selectAll(const RowLayout& layout, const QString& what)
{
    QString sql = QStringLiteral("SELECT ") + what + QStringLiteral(" FROM ") + quotedIdentifier(layout.table);
    sql += layout.rowidName.isEmpty() ? QStringLiteral(" NOT INDEXED")
                                      : QStringLiteral(" ORDER BY ") + layout.rowidName;
    return sql;
}
}

std::vector<SnapshotRow> Engine::readRows(const RowLayout& layout)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    requireTable(layout.table);
    std::vector<SnapshotRow> rows;
    try {
        Statement stmt(db_, selectAll(layout, selectList(layout)));
        while (stmt.step())
            rows.push_back(rowFrom(stmt, layout));
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    return rows;
}

qint64 Engine::fileVersion()
{
    // data_version changes with every transaction another connection wrote;
    // both counters only grow, so their sum changes whenever either does.
    try {
        Statement stmt(db_, "PRAGMA data_version");
        stmt.step();
        return stmt.integer(0) + writes_;
    } catch (const sqlite::Error& e) {
        fail(e);
    }
}

std::shared_ptr<const FileImage> Engine::image()
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    const qint64 version = fileVersion();
    if (auto held = image_.lock(); held && version == imageVersion_ && held->reading())
        return held;
    settle();

    auto image = std::make_shared<FileImage>();
    ++imagesTaken_;
    // Under the read lock no other program can finish a write, so the file
    // is a consistent database while it is read. It is let go here unless a
    // copy goes on apart, which takes it over (settle lets it go then).
    // It is let go here (rolled back on failure) unless the copy takes it over.
    bool keepLock = false;
    const auto endRead = qScopeGuard([this, &keepLock] {
        if (!keepLock)
            imageLock_.reset();
    });
    bool wal = false;
    try {
        imageLock_.emplace(db_, "BEGIN");
        db_.exec("SELECT count(*) FROM main.sqlite_schema");
        Statement mode(db_, "PRAGMA main.journal_mode");
        mode.step();
        wal = qstricmp(mode.textView(0).data(), "wal") == 0;
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    if (wal) {
        // A file in WAL mode keeps the newest pages beside it: SQLite puts
        // the image together, at once.
        sqlite3_int64 size = 0;
        unsigned char* serialized = sqlite3_serialize(db_.get(), "main", &size, 0);
        if (!serialized)
            raiseEngine(QStringLiteral("Could not copy file '%1' into memory: %2")
                            .arg(shownName_, sqlite3_errcode(db_.get()) == SQLITE_OK ? QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)) : QString::fromUtf8(sqlite3_errmsg(db_.get()))));
        image->adopt(serialized, size, true, shownName_);
    } else {
        // Read through SQLite's own handle of the file: opening and closing
        // another descriptor of it would drop every lock this process holds
        // on the file (POSIX locks belong to the process and the file), the
        // read lock taken above and those of other connections with it.
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods)
            raiseEngine(QStringLiteral("Could not read file '%1'").arg(shownName_));
        sqlite3_int64 size = 0;
        // The file layer leaves no text on the connection: its code's own.
        if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
            raiseEngine(QStringLiteral("Could not read file '%1': %2").arg(shownName_, QString::fromUtf8(sqlite3_errstr(rc))));
        if (copyApart_ && size > 0) {
            if (auto copy = ImageCopy::begin(image, db_.get(), fileName_, shownName_, size)) {
                copy_ = std::move(copy);
                keepLock = true;   // until the copy is complete (settle)
                image_ = image;
                imageVersion_ = version;
                return image;
            }
        }
        // Here and now, through the engine's own handle.
        image->copyFrom(db_.get(), size, shownName_);
    }
    try {
        imageLock_->commit();
    } catch (const sqlite::Error& e) {
        fail(e);
    }
    image_ = image;
    imageVersion_ = version;
    return image;
}

int Engine::readersFor(const std::shared_ptr<const FileImage>& image, int wanted)
{
    return std::const_pointer_cast<FileImage>(image)->addReaders(fileName_, wanted);
}

void Engine::imageRead()
{
    if (!copy_ || copy_->started() || copy_->done())
        return;
    // Finished on the engine's thread: posted there where an event loop runs,
    // else at the next image, write or close.
    std::weak_ptr<ImageCopy> later = copy_;
    QCoreApplication* app = QCoreApplication::instance();
    copy_->start(beforeCopy_, [this, later, app] {
        if (app)
            QMetaObject::invokeMethod(
                app, [this, later] {
                    if (!later.expired())
                        settle();
                },
                Qt::QueuedConnection);
    });
}

void Engine::settle()
{
    if (!copy_)
        return;
    const std::shared_ptr<ImageCopy> copy = std::move(copy_);
    const QString why = copy->finish();
    if (imageLock_) {
        try {
            imageLock_->commit();
        } catch (const sqlite::Error&) {
            // A read transaction: nothing is lost when it is rolled back.
        }
        imageLock_.reset();
    }
    // The rows shown already stay; what was not read yet cannot be had.
    if (!why.isEmpty())
        reportError(Error(ErrorKind::Ole, cleanText(why)));
    // The locks that kept them back are gone: the writes made meanwhile go in.
    commitDeferred(copy->stopped() ? Commit::Last : Commit::Retry);
}

bool Engine::commitDeferred(Commit how)
{
    if (!waiting_)
        return true;
    // Tried again later without waiting here, on the interface thread.
    if (how == Commit::Retry)
        writer_.setBusyTimeout(0);
    std::optional<sqlite::Error> failed;
    try {
        waiting_->commit();
    } catch (const sqlite::Error& e) {
        failed = e;
    }
    if (how == Commit::Retry)
        writer_.setBusyTimeout(busyTimeoutMs_);
    if (!failed) {
        waiting_.reset();
        deferredTables_.clear();
        deferredNotes_.clear();
        for (const auto& f : std::exchange(afterCommit_, {}))
            f();
        return true;
    }
    if (failed->code == SQLITE_BUSY && how != Commit::Last && writer_.inTransaction()) {
        // Another program still reads: tried again shortly, and at the next
        // write or the end at the latest; nobody else can write meanwhile.
        if (QCoreApplication* app = QCoreApplication::instance(); app && how == Commit::Retry)
            QTimer::singleShot(100, app, [this, alive = std::weak_ptr<int>(alive_)] {
                if (!alive.expired())
                    commitDeferred(Commit::Retry);
            });
        return false;
    }
    QString text = movedText(writer_);
    if (text.isEmpty())
        text = cleanText(QString::fromUtf8(failed->code == SQLITE_BUSY ? "database is locked" : failed->what()));
    waiting_.reset();   // rolled back
    dropDeferred();
    const QStringList tables = std::exchange(deferredTables_, {});
    reportError(Error(ErrorKind::Ole,
                      cleanText(QStringLiteral("The changes stored in %1 while the file '%2' was being read could not be "
                                               "written to it (%3); they are still shown, but not in the file")
                                    .arg(tables.join(QStringLiteral(", ")), shownName_, text))));
    return true;
}

const sqlite::Connection& Engine::beginWrite(bool& deferred)
{
    const sqlite::Connection& db = writer_ ? writer_ : db_;
    if (hasMoved(db))
        raiseEngine(movedText(db, true));
    if (copy_ && copy_->done())
        settle();   // complete already: its commit goes first
    // Only another program's read can hold that commit back: waited for as
    // by any write, which is refused as busy, the earlier ones kept, when it
    // goes on reading.
    if (!copy_ && waiting_ && !commitDeferred(Commit::Wait))
        fail(SQLITE_BUSY);
    deferred = false;
    if (copy_ && writer_ && !waiting_) {
        // Under the write lock now, the copy's read lock being no hindrance;
        // where another program holds the write lock (and waits for the copy
        // to commit), this write waits for the copy too.
        db.setBusyTimeout(0);
        try {
            waiting_.emplace(db, "BEGIN IMMEDIATE");
        } catch (const sqlite::Error& e) {
            if (e.code != SQLITE_BUSY) {
                db.setBusyTimeout(busyTimeoutMs_);
                fail(e, db);
            }
        }
        db.setBusyTimeout(busyTimeoutMs_);
    }
    deferred = waiting_.has_value();
    if (!deferred)
        settle();
    return db;
}

void Engine::finishWrites(bool stopCopy)
{
    if (copy_) {
        if (stopCopy)
            copy_->stop();
        settle();
    }
    commitDeferred(Commit::Last);
}

void Engine::noteDeferred(const RowLayout& layout, const SnapshotRow& row,
                          const std::vector<std::pair<int, Value>>& values)
{
    auto shown = [](const Value& v) {
        return v.type() == Value::Type::Bytes ? QStringLiteral("%1 bytes").arg(v.rawBytes().size()) : v.toString();
    };
    const QString entry = layout.columns.isEmpty() || row.values.empty()
        ? QStringLiteral("new row")
        : layout.columns.first() + u' ' + shown(row.values.front());
    for (const auto& [column, value] : values)
        deferredNotes_.append(QStringLiteral("%1 (%2): %3 = %4")
                                  .arg(layout.table, entry, layout.columns.at(column), shown(value)));
}

void Engine::dropDeferred()
{
    unwritten_.append(std::exchange(deferredNotes_, {}));
    afterCommit_.clear();
}

void Engine::whenCommitted(std::function<void()> f)
{
    if (waiting_)
        afterCommit_.push_back(std::move(f));
    else
        f();
}

void Engine::undoWrite(const sqlite::Connection& db)
{
    if (db.inTransaction())
        return;   // the savepoint alone is undone
    // The error undid the whole transaction, the writes before this one
    // with it.
    waiting_.reset();
    dropDeferred();
    const QStringList tables = std::exchange(deferredTables_, {});
    if (!tables.isEmpty())
        reportError(Error(ErrorKind::Ole,
                          QStringLiteral("The changes stored in %1 while the file '%2' was being read could not be "
                                         "written to it; they are still shown, but not in the file")
                              .arg(tables.join(QStringLiteral(", ")), shownName_)));
}

TableSnapshot Engine::readSnapshot(const RowLayout& layout, const std::vector<bool>& atOnce)
{
    const std::shared_ptr<const FileImage> img = image();
    TableSnapshot snapshot = readTable(img, layout, atOnce, false);
    imageRead();
    return snapshot;
}

int Engine::readThreads() const
{
    constexpr qint64 kReadApartFrom = qint64(4) << 20;
    return QFileInfo(fileName_).size() >= kReadApartFrom ? int(std::max(1u, std::thread::hardware_concurrency())) : 1;
}

std::vector<std::exception_ptr> Engine::readSnapshot(const std::vector<TableRequest>& tables, int threads,
                                                     const TableTaker& take)
{
    std::vector<std::exception_ptr> errors(tables.size());
    if (tables.empty())
        return errors;
    // One image of the file, taken under one read lock, for every table:
    // all show the same moment, however often another program writes.
    std::shared_ptr<const FileImage> img;
    try {
        img = image();
    } catch (...) {
        std::fill(errors.begin(), errors.end(), std::current_exception());
        return errors;
    }
    // Each table through a connection of its own where several threads read
    // (as many as there are connections for); else on this thread.
    int apartThreads = std::min(threads, int(tables.size()));
    if (apartThreads > 1)
        apartThreads = readersFor(img, apartThreads);
    const bool apart = apartThreads > 1;
    auto read = [&](std::size_t i) {
        try {
            take(i, readTable(img, *tables[i].layout, *tables[i].atOnce, apart));
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    if (apart) {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < tables.size();)
                read(i);
        };
        std::vector<std::thread> others;
        for (int i = 1; i < apartThreads; ++i)
            others.emplace_back(work);
        work();
        for (std::thread& t : others)
            t.join();
    } else {
        for (std::size_t i = 0; i < tables.size(); ++i)
            read(i);
    }
    // The tables are read: the copy goes on on its own thread.
    imageRead();
    return errors;
}

TableSnapshot Engine::readTable(const std::shared_ptr<const FileImage>& image, const RowLayout& layout,
                                const std::vector<bool>& atOnce, bool apart) const
{
    TableSnapshot snapshot;
    // On the engine's thread the image's own connection, or while the image
    // is copied, the engine's.
    if (sqlite3* db = apart ? nullptr : image->reading()) {
        snapshot = scanTable(*Lent(db), layout, atOnce);
    } else {
        sqlite3* other = image->connect();
        if (!other)
            raiseEngine(image->complete()
                            ? QStringLiteral("The copy of file '%1' in memory could not be read by another connection")
                                  .arg(shownName_)
                            : QStringLiteral("The database file is in use by another program (database is locked)"));
        const auto releaseDb = qScopeGuard([&image, other] { image->release(other); });
        snapshot = scanTable(*Lent(other), layout, atOnce);
    }
    if (!layout.rowidName.isEmpty())
        snapshot.reader = reader(image, layout);
    return snapshot;
}

std::shared_ptr<RowReader> Engine::reader(std::shared_ptr<const FileImage> image, const RowLayout& layout)
{
    return std::make_shared<ImageReader>(std::move(image), layout);
}

TableSnapshot Engine::scanTable(const sqlite::Connection& db, const RowLayout& layout,
                                const std::vector<bool>& atOnce) const
{
    TableSnapshot snapshot;
    try {
        if (layout.rowidName.isEmpty()) {
            Statement stmt(db, selectAll(layout, selectList(layout)));
            while (stmt.step())
                snapshot.rows.push_back(rowFrom(stmt, layout));
            return snapshot;
        }
        QStringList names{layout.rowidName};
        std::vector<int> read;
        for (int i = 0; i < int(layout.columns.size()); ++i)
            if (size_t(i) < atOnce.size() && atOnce[size_t(i)]) {
                names.append(quotedIdentifier(layout.columns.at(i)));
                read.push_back(i);
            }
        Statement stmt(db, selectAll(layout, names.join(QStringLiteral(", "))));
        snapshot.columns.resize(size_t(layout.width()));
        while (stmt.step()) {
            snapshot.rowids.push_back(stmt.integer(0));
            for (size_t k = 0; k < read.size(); ++k)
                snapshot.columns[size_t(read[k])].push_back(columnValue(stmt, int(k) + 1));
        }
    } catch (const sqlite::Error& e) {
        fail(e, db);
    }
    return snapshot;
}

bool Engine::keepsText(Affinity affinity, const QByteArray& utf8)
{
    if (affinity == Affinity::Text || affinity == Affinity::Blob)
        return true;
    // SQLite's own conversion, in a database of its own in memory: the
    // value a column of that affinity keeps, read as the program reads it.
    // Where that cannot be had, unknown: written as bytes, which come back
    // as they are.
    try {
        if (!probe_) {
            sqlite::Connection probe(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
            probe.exec("CREATE TABLE p (n NUMERIC, i INTEGER, r REAL)");
            probe_ = std::move(probe);
        }
        Statement stmt(probe_, "REPLACE INTO p (rowid, n, i, r) VALUES (1, ?1, ?1, ?1) "
                               "RETURNING n, i, r, CAST(n AS TEXT), CAST(i AS TEXT), CAST(r AS TEXT)");
        if (!stmt.bind(1, utf8).step())
            return false;
        const int column = affinity == Affinity::Numeric ? 0 : affinity == Affinity::Integer ? 1
                                                                                             : 2;
        const Value kept = columnValue(stmt, column);
        if (kept.type() == Value::Type::Text)
            return kept.rawBytes() == utf8;
        // A number: kept only when it reads as typed both here and in other
        // programs, which read it as SQLite writes it as text (1e20: "1.0e+20").
        const Value asText = columnValue(stmt, column + 3);
        return kept.toString() == QString::fromUtf8(utf8) && asText.rawBytes() == utf8;
    } catch (const sqlite::Error&) {
        return false;
    }
}

// Every store, insert and delete is one Write: a transaction of its own
// (sqlite::Transaction), or while the image is copied a savepoint of the
// transaction that waits for the copy's end; begun on construction, made
// durable (or kept for that commit) by commit(), undone when left without
// commit() (an exception in between is passed on). A failure is raised as
// the user is told of it.
class Engine::Write {
public:
    Write(Engine& engine, const QString& table) : engine_(engine), table_(table), db_(engine.beginWrite(deferred_))
    {
        try {
            if (deferred_)
                savepoint_.emplace(db_, "store");
            else
                transaction_.emplace(db_, "BEGIN IMMEDIATE");
        } catch (const sqlite::Error& e) {
            engine_.fail(e, db_);
        }
    }
    ~Write()
    {
        if (committed_)
            return;
        savepoint_.reset();
        transaction_.reset();
        if (deferred_)
            engine_.undoWrite(db_);
    }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

    const sqlite::Connection& db() const { return db_; }
    void commit()
    {
        try {
            if (deferred_)
                savepoint_->release();
            else
                transaction_->commit();
        } catch (const sqlite::Error& e) {
            engine_.fail(e, db_);
        }
        ++engine_.writes_;
        committed_ = true;
        if (deferred_ && !engine_.deferredTables_.contains(table_))
            engine_.deferredTables_.append(table_);
    }

private:
    Engine& engine_;
    const QString table_;
    bool deferred_ = false;
    const sqlite::Connection& db_;
    std::optional<sqlite::Transaction> transaction_;
    std::optional<sqlite::Savepoint> savepoint_;
    bool committed_ = false;
};

SnapshotRow Engine::write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                          const QString& notFound)
{
    Write w(*this, layout.table);
    const sqlite::Connection& db = w.db();
    try {
        Statement stmt(db, sql);
        bindValues(stmt, params);
        // The row as the statement left it, before any AFTER trigger ran.
        std::vector<SnapshotRow> written;
        while (stmt.step())
            written.push_back(rowFrom(stmt, layout));
        stmt.reset();
        if (written.empty())
            raiseEngine(notFound);
        if (written.size() > 1)
            raiseEngine(QStringLiteral("The row cannot be told apart from another row with the same values"));
        SnapshotRow row = std::move(written.front());

        // Read back by its identity: a trigger may have changed it since.
        if (!layout.rowidName.isEmpty() || layout.primaryKey) {
            QString select = QStringLiteral("SELECT ") + selectList(layout) + QStringLiteral(" FROM ")
                + quotedIdentifier(layout.table) + QStringLiteral(" WHERE ");
            std::vector<Value> key;
            if (!layout.rowidName.isEmpty()) {
                select += layout.rowidName + QStringLiteral(" = ?");
                key.push_back(Value::integer(row.rowid));
            } else {
                for (qsizetype i = 0; i < layout.keyColumns.size(); ++i) {
                    select += (i ? QStringLiteral(" AND ") : QString()) + quotedIdentifier(layout.keyColumns.at(i))
                        + QStringLiteral(" IS ?");
                    key.push_back(row.values[size_t(layout.keyIndexes[size_t(i)])]);
                }
            }
            Statement back(db, select);
            bindValues(back, key);
            std::vector<SnapshotRow> found;
            while (found.size() < 2 && back.step())
                found.push_back(rowFrom(back, layout));
            if (found.size() == 1)
                row = std::move(found.front());
        }
        w.commit();
        return row;
    } catch (const sqlite::Error& e) {
        fail(e, db);
    }
}

namespace {
// A value as it is to be written into a column of that affinity.
template <typename Keeps>
Value toWrite(const Value& v, Affinity affinity, Keeps&& keepsText)
{
    if (v.type() == Value::Type::Text && !keepsText(affinity, v.rawBytes()))
        return Value::bytes(v.detachedBytes());
    return v;
}
}

void Engine::updateRow(const RowLayout& layout, SnapshotRow& row,
                       const std::vector<std::pair<int, Value>>& changes)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    if (changes.empty())
        return;
    auto keeps = [this](Affinity a, const QByteArray& t) { return keepsText(a, t); };
    QString sql = QStringLiteral("UPDATE ") + quotedIdentifier(layout.table) + QStringLiteral(" SET ");
    std::vector<Value> params;
    for (size_t i = 0; i < changes.size(); ++i) {
        const int column = changes[i].first;
        sql += (i ? QStringLiteral(", ") : QString()) + quotedIdentifier(layout.columns.at(column)) + QStringLiteral(" = ?");
        params.push_back(toWrite(changes[i].second, layout.affinities[size_t(column)], keeps));
    }
    sql += rowMatch(layout) + QStringLiteral(" RETURNING ") + selectList(layout);
    const std::vector<Value> match = matchParams(layout, row);
    params.insert(params.end(), match.begin(), match.end());
    row = write(layout, sql, params,
                QStringLiteral("Row cannot be located for updating. Some values may have "
                               "been changed since it was last read"));
    if (waiting_)
        noteDeferred(layout, row, changes);
}

SnapshotRow Engine::insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    auto keeps = [this](Affinity a, const QByteArray& t) { return keepsText(a, t); };
    QString sql = QStringLiteral("INSERT INTO ") + quotedIdentifier(layout.table);
    std::vector<Value> params;
    if (values.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const auto& [column, value] : values) {
            names.append(quotedIdentifier(layout.columns.at(column)));
            marks.append(QStringLiteral("?"));
            params.push_back(toWrite(value, layout.affinities[size_t(column)], keeps));
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + u')';
    }
    sql += QStringLiteral(" RETURNING ") + selectList(layout);
    SnapshotRow row = write(layout, sql, params, QStringLiteral("The row could not be added"));
    if (waiting_)
        noteDeferred(layout, row, values);
    return row;
}

void Engine::deleteRow(const RowLayout& layout, const SnapshotRow& row)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    const QString sql = QStringLiteral("DELETE FROM ") + quotedIdentifier(layout.table) + rowMatch(layout);
    Write w(*this, layout.table);
    const sqlite::Connection& db = w.db();
    std::int64_t deleted = 0;
    try {
        Statement stmt(db, sql);
        bindValues(stmt, matchParams(layout, row));
        stmt.run();
        deleted = db.changes();
    } catch (const sqlite::Error& e) {
        fail(e, db);
    }
    {
        if (deleted == 0)
            raiseEngine(QStringLiteral("Row cannot be located for deleting. Some values may have "
                                       "been changed since it was last read"));
        if (deleted > 1)
            raiseEngine(QStringLiteral("The row cannot be told apart from another row with the same values"));
        w.commit();
    }
}

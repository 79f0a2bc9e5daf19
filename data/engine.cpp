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

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

using sqliterows::bindValue;
using sqliterows::columnValue;
using sqliterows::quoted;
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
    if (db_) {
        const QString text = cleanText(QString::fromUtf8(sqlite3_errmsg(db_)));
        if (!text.isEmpty())
            raiseEngine(text);
    }
    raiseEngine(QString::fromUtf8(sqlite3_errstr(rc)));
}

void Engine::fail(int rc, sqlite3* db) const
{
    if (const QString moved = movedText(db); !moved.isEmpty())
        raiseEngine(moved);
    if (db == db_ || rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)
        fail(rc);
    const QString text = cleanText(QString::fromUtf8(sqlite3_errmsg(db)));
    raiseEngine(text.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : text);
}

bool Engine::hasMoved(sqlite3* db)
{
    int moved = 0;
    return db && sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

QString Engine::movedText(sqlite3* db, bool moved) const
{
    if (!moved && (!db || sqlite3_extended_errcode(db) != SQLITE_READONLY_DBMOVED))
        return {};
    return QFileInfo::exists(shownName_)
        ? QStringLiteral("The file '%1' was replaced by another file since the program started; "
                         "nothing was written to it")
              .arg(shownName_)
        : QStringLiteral("The file '%1' was moved or deleted since the program started; "
                         "nothing was written to it")
              .arg(shownName_);
}

void Engine::execOn(sqlite3* db, const char* sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, db);
}

void Engine::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

sqlite3_stmt* Engine::prepareOn(sqlite3* db, const QByteArray& sql) const
{
    sqlite3_stmt* stmt = nullptr;
    if (int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, db);
    }
    return stmt;
}

sqlite3_stmt* Engine::prepare(const QByteArray& sql) const
{
    sqlite3_stmt* stmt = nullptr;
    if (int rc = sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &stmt, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    return stmt;
}

void Engine::open(const QString& fileName)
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
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                                   (writeProtected ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)
                                       | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        fail(rc);
    }
    db_ = db;
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    sqlite3_extended_result_codes(db_, 0);
    try {
        // Reads the schema now, so that a damaged or locked file fails here.
        exec("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        close();
        throw;
    }
    readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
    fileName_ = fileName;
    // The writes' connection, opened now on the same file: one opened later
    // could find another file under the name.
    if (!readOnly_) {
        sqlite3* writer = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
                == SQLITE_OK
            && sqlite3_busy_timeout(writer, busyTimeoutMs_) == SQLITE_OK
            && sqlite3_exec(writer, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
            sqlite3_extended_result_codes(writer, 0);
            // A write kept waiting for its commit stays in memory: spilling
            // it into the file would need the lock the copy keeps from it.
            sqlite3_exec(writer, "PRAGMA cache_spill = OFF", nullptr, nullptr, nullptr);
            writer_ = writer;
        } else {
            sqlite3_close_v2(writer);
        }
    }
}

void Engine::setBusyTimeout(int ms)
{
    busyTimeoutMs_ = std::max(ms, 0);
    if (db_)
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
    if (writer_)
        sqlite3_busy_timeout(writer_, busyTimeoutMs_);
}

void Engine::close()
{
    if (copy_) {
        copy_->stop();
        settle();
    }
    commitDeferred(Commit::Last);
    if (writer_) {
        sqlite3_close_v2(writer_);
        writer_ = nullptr;
    }
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (probe_) {
        sqlite3_close_v2(probe_);
        probe_ = nullptr;
    }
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
    Statement stmt(prepare("SELECT type FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = 'view'"));
    sqlite3_stmt* raw = stmt.get();
    bindValue(raw, 1, Value::text(table));
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW)
        raiseEngine(QStringLiteral("no such table: ") + table);
    if (rc != SQLITE_DONE)
        fail(rc);
}

std::vector<ColumnInfo> Engine::columns(const QString& table)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    requireTable(table);
    Statement stmt(prepare(("SELECT * FROM " + quoted(table) + " LIMIT 0").toUtf8()));
    sqlite3_stmt* raw = stmt.get();
    const QByteArray tableUtf8 = table.toUtf8();
    std::vector<ColumnInfo> result;
    const int n = sqlite3_column_count(raw);
    result.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(raw, i);
        const char* decl = sqlite3_column_decltype(raw, i);
        int autoinc = 0;
        sqlite3_table_column_metadata(db_, "main", tableUtf8.constData(), name, nullptr, nullptr,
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
            terms.append(quoted(c) + QStringLiteral(" IS ?"));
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
    {
        Statement stmt(prepare("SELECT name, type, pk FROM pragma_table_xinfo(?1, 'main') WHERE hidden <> 1"));
        sqlite3_stmt* raw = stmt.get();
        bindValue(raw, 1, Value::text(table));
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            all.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))),
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1))),
                           sqlite3_column_int(raw, 2)});
        if (rc != SQLITE_DONE)
            fail(rc);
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
        sqlite3_stmt* raw = nullptr;
        const QByteArray sql = ("SELECT " + candidate + " FROM " + quoted(table) + " LIMIT 0").toUtf8();
        const int rc = sqlite3_prepare_v2(db_, sql.constData(), -1, &raw, nullptr);
        sqlite3_finalize(raw);
        if (rc == SQLITE_OK)
            layout.rowidName = candidate;
        else if (rc != SQLITE_ERROR)   // a locked or damaged file, not "no such column"
            fail(rc);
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
    const Statement check(prepare(("SELECT " + selectList(layout) + " FROM " + quoted(table) + " LIMIT 0").toUtf8()));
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
    QString sql = QStringLiteral("SELECT ") + what + QStringLiteral(" FROM ") + quoted(layout.table);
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
    Statement stmt(prepare(selectAll(layout, selectList(layout)).toUtf8()));
    sqlite3_stmt* raw = stmt.get();
    std::vector<SnapshotRow> rows;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        rows.push_back(rowFrom(raw, layout));
    if (rc != SQLITE_DONE)
        fail(rc);
    return rows;
}

qint64 Engine::fileVersion()
{
    // data_version changes with every transaction another connection wrote;
    // both counters only grow, so their sum changes whenever either does.
    Statement stmt(prepare("PRAGMA data_version"));
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW)
        fail(rc);
    return sqlite3_column_int64(stmt.get(), 0) + writes_;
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
    exec("BEGIN");
    bool reading = true;
    const auto endRead = qScopeGuard([this, &reading] {
        if (reading)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    exec("SELECT count(*) FROM main.sqlite_schema");
    Statement mode(prepare("PRAGMA main.journal_mode"));
    if (const int step = sqlite3_step(mode.get()); step != SQLITE_ROW)
        fail(step);
    const bool wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal") == 0;
    mode.reset();
    if (wal) {
        // A file in WAL mode keeps the newest pages beside it: SQLite puts
        // the image together, at once.
        sqlite3_int64 size = 0;
        unsigned char* serialized = sqlite3_serialize(db_, "main", &size, 0);
        if (!serialized)
            raiseEngine(QStringLiteral("Could not copy file '%1' into memory: %2")
                            .arg(shownName_, sqlite3_errcode(db_) == SQLITE_OK ? QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)) : QString::fromUtf8(sqlite3_errmsg(db_))));
        image->adopt(serialized, size, true, shownName_);
    } else {
        // Read through SQLite's own handle of the file: opening and closing
        // another descriptor of it would drop every lock this process holds
        // on the file (POSIX locks belong to the process and the file), the
        // read lock taken above and those of other connections with it.
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods)
            raiseEngine(QStringLiteral("Could not read file '%1'").arg(shownName_));
        sqlite3_int64 size = 0;
        if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
            fail(rc);
        if (copyApart_ && size > 0) {
            if (auto copy = ImageCopy::begin(image, db_, fileName_, shownName_, size)) {
                copy_ = std::move(copy);
                reading = false;
                image_ = image;
                imageVersion_ = version;
                return image;
            }
        }
        // Here and now, through the engine's own handle.
        image->copyFrom(db_, size, shownName_);
    }
    reading = false;
    exec("COMMIT");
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
    if (db_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    // The rows shown already stay; what was not read yet cannot be had.
    if (!why.isEmpty())
        reportError(Error(ErrorKind::Ole, cleanText(why)));
    // The locks that kept them back are gone: the writes made meanwhile go in.
    commitDeferred(copy->stopped() ? Commit::Last : Commit::Retry);
}

bool Engine::commitDeferred(Commit how)
{
    if (!deferred_ || !writer_)
        return true;
    // Tried again later without waiting here, on the interface thread.
    if (how == Commit::Retry)
        sqlite3_busy_timeout(writer_, 0);
    const int rc = sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
    if (how == Commit::Retry)
        sqlite3_busy_timeout(writer_, busyTimeoutMs_);
    if (rc == SQLITE_OK) {
        deferred_ = false;
        deferredTables_.clear();
        deferredNotes_.clear();
        for (const auto& f : std::exchange(afterCommit_, {}))
            f();
        return true;
    }
    if (rc == SQLITE_BUSY && how != Commit::Last && !sqlite3_get_autocommit(writer_)) {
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
        text = cleanText(QString::fromUtf8(rc == SQLITE_BUSY ? "database is locked" : sqlite3_errmsg(writer_)));
    sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
    deferred_ = false;
    dropDeferred();
    const QStringList tables = std::exchange(deferredTables_, {});
    reportError(Error(ErrorKind::Ole,
                      cleanText(QStringLiteral("The changes stored in %1 while the file '%2' was being read could not be "
                                               "written to it (%3); they are still shown, but not in the file")
                                    .arg(tables.join(QStringLiteral(", ")), shownName_, text))));
    return true;
}

sqlite3* Engine::beginWrite(bool& deferred)
{
    sqlite3* db = writer_ ? writer_ : db_;
    if (hasMoved(db))
        raiseEngine(movedText(db, true));
    if (copy_ && copy_->done())
        settle();   // complete already: its commit goes first
    // Only another program's read can hold that commit back: waited for as
    // by any write, which is refused as busy, the earlier ones kept, when it
    // goes on reading.
    if (!copy_ && deferred_ && !commitDeferred(Commit::Wait))
        fail(SQLITE_BUSY);
    deferred = false;
    if (copy_ && writer_ && !deferred_) {
        // Under the write lock now, the copy's read lock being no hindrance;
        // where another program holds the write lock (and waits for the copy
        // to commit), this write waits for the copy too.
        sqlite3_busy_timeout(db, 0);
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, busyTimeoutMs_);
        if (rc == SQLITE_OK)
            deferred_ = true;
        else if (rc != SQLITE_BUSY)
            fail(rc, db);
    }
    if (deferred_) {
        deferred = true;
        execOn(db, "SAVEPOINT store");
        return db;
    }
    settle();
    execOn(db, "BEGIN IMMEDIATE");
    return db;
}

void Engine::endWrite(sqlite3* db, bool deferred)
{
    execOn(db, deferred ? "RELEASE store" : "COMMIT");
    ++writes_;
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
    if (deferred_)
        afterCommit_.push_back(std::move(f));
    else
        f();
}

void Engine::undoWrite(sqlite3* db, bool deferred)
{
    if (!deferred) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    if (sqlite3_get_autocommit(db)) {
        // The error undid the whole transaction, the writes before this one
        // with it.
        deferred_ = false;
        dropDeferred();
        const QStringList tables = std::exchange(deferredTables_, {});
        if (!tables.isEmpty())
            reportError(Error(ErrorKind::Ole,
                              QStringLiteral("The changes stored in %1 while the file '%2' was being read could not be "
                                             "written to it; they are still shown, but not in the file")
                                  .arg(tables.join(QStringLiteral(", ")), shownName_)));
        return;
    }
    sqlite3_exec(db, "ROLLBACK TO store", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE store", nullptr, nullptr, nullptr);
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
        snapshot = scanTable(db, layout, atOnce);
    } else {
        sqlite3* other = image->connect();
        if (!other)
            raiseEngine(image->complete()
                            ? QStringLiteral("The copy of file '%1' in memory could not be read by another connection")
                                  .arg(shownName_)
                            : QStringLiteral("The database file is in use by another program (database is locked)"));
        const auto releaseDb = qScopeGuard([&image, other] { image->release(other); });
        snapshot = scanTable(other, layout, atOnce);
    }
    if (!layout.rowidName.isEmpty())
        snapshot.reader = reader(image, layout);
    return snapshot;
}

std::shared_ptr<RowReader> Engine::reader(std::shared_ptr<const FileImage> image, const RowLayout& layout)
{
    return std::make_shared<ImageReader>(std::move(image), layout);
}

TableSnapshot Engine::scanTable(sqlite3* db, const RowLayout& layout, const std::vector<bool>& atOnce) const
{
    TableSnapshot snapshot;
    auto prepareOn = [&](const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr); rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(rc, db);
        }
        return Statement(stmt);
    };
    int rc;
    if (layout.rowidName.isEmpty()) {
        Statement stmt = prepareOn(selectAll(layout, selectList(layout)));
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            snapshot.rows.push_back(rowFrom(stmt.get(), layout));
        if (rc != SQLITE_DONE)
            fail(rc, db);
        return snapshot;
    }
    QStringList names{layout.rowidName};
    std::vector<int> read;
    for (int i = 0; i < int(layout.columns.size()); ++i)
        if (size_t(i) < atOnce.size() && atOnce[size_t(i)]) {
            names.append(quoted(layout.columns.at(i)));
            read.push_back(i);
        }
    Statement stmt = prepareOn(selectAll(layout, names.join(QStringLiteral(", "))));
    snapshot.columns.resize(size_t(layout.width()));
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        snapshot.rowids.push_back(sqlite3_column_int64(stmt.get(), 0));
        for (size_t k = 0; k < read.size(); ++k)
            snapshot.columns[size_t(read[k])].push_back(columnValue(stmt.get(), int(k) + 1));
    }
    if (rc != SQLITE_DONE)
        fail(rc, db);
    return snapshot;
}

bool Engine::keepsText(Affinity affinity, const QByteArray& utf8)
{
    if (affinity == Affinity::Text || affinity == Affinity::Blob)
        return true;
    // SQLite's own conversion, in a database of its own in memory: the
    // value a column of that affinity keeps, read as the program reads it.
    if (!probe_) {
        if (sqlite3_open_v2(":memory:", &probe_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
                != SQLITE_OK
            || sqlite3_exec(probe_, "CREATE TABLE p (n NUMERIC, i INTEGER, r REAL)", nullptr, nullptr, nullptr)
                != SQLITE_OK) {
            sqlite3_close_v2(probe_);
            probe_ = nullptr;
            return false;   // unknown: written as bytes, which come back as they are
        }
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(probe_,
                           "REPLACE INTO p (rowid, n, i, r) VALUES (1, ?1, ?1, ?1) "
                           "RETURNING n, i, r, CAST(n AS TEXT), CAST(i AS TEXT), CAST(r AS TEXT)",
                           -1, &raw, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    Statement stmt(raw);
    sqlite3_bind_text64(raw, 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return false;
    const int column = affinity == Affinity::Numeric ? 0 : affinity == Affinity::Integer ? 1
                                                                                         : 2;
    const Value kept = columnValue(raw, column);
    if (kept.type() == Value::Type::Text)
        return kept.rawBytes() == utf8;
    // A number: kept only when it reads as typed both here and in other
    // programs, which read it as SQLite writes it as text (1e20: "1.0e+20").
    const Value asText = columnValue(raw, column + 3);
    return kept.toString() == QString::fromUtf8(utf8) && asText.rawBytes() == utf8;
}

// Every store, insert and delete is one Write: begun on construction,
// made durable by commit() (or, while the image is copied, kept for the
// commit that waits for the copy's end), undone when left without commit()
// (an exception in between is passed on).
class Engine::Write {
public:
    Write(Engine& engine, const QString& table) : engine_(engine), table_(table), db_(engine.beginWrite(deferred_)) {}
    ~Write()
    {
        if (!committed_)
            engine_.undoWrite(db_, deferred_);
    }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

    sqlite3* db() const { return db_; }
    void commit()
    {
        engine_.endWrite(db_, deferred_);
        committed_ = true;
        if (deferred_ && !engine_.deferredTables_.contains(table_))
            engine_.deferredTables_.append(table_);
    }

private:
    Engine& engine_;
    const QString table_;
    bool deferred_ = false;
    sqlite3* db_;
    bool committed_ = false;
};

SnapshotRow Engine::write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                          const QString& notFound)
{
    Write w(*this, layout.table);
    sqlite3* db = w.db();
    {
        Statement stmt(prepareOn(db, sql.toUtf8()));
        sqlite3_stmt* raw = stmt.get();
        int p = 1;
        for (const Value& v : params)
            if (int rc = bindValue(raw, p++, v); rc != SQLITE_OK)
                fail(rc, db);
        // The row as the statement left it, before any AFTER trigger ran.
        std::vector<SnapshotRow> written;
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            written.push_back(rowFrom(raw, layout));
        if (rc != SQLITE_DONE)
            fail(rc, db);
        stmt.reset();
        if (written.empty())
            raiseEngine(notFound);
        if (written.size() > 1)
            raiseEngine(QStringLiteral("The row cannot be told apart from another row with the same values"));
        SnapshotRow row = std::move(written.front());

        // Read back by its identity: a trigger may have changed it since.
        if (!layout.rowidName.isEmpty() || layout.primaryKey) {
            QString select = QStringLiteral("SELECT ") + selectList(layout) + QStringLiteral(" FROM ")
                + quoted(layout.table) + QStringLiteral(" WHERE ");
            std::vector<Value> key;
            if (!layout.rowidName.isEmpty()) {
                select += layout.rowidName + QStringLiteral(" = ?");
                key.push_back(Value::integer(row.rowid));
            } else {
                for (qsizetype i = 0; i < layout.keyColumns.size(); ++i) {
                    select += (i ? QStringLiteral(" AND ") : QString()) + quoted(layout.keyColumns.at(i))
                        + QStringLiteral(" IS ?");
                    key.push_back(row.values[size_t(layout.keyIndexes[size_t(i)])]);
                }
            }
            Statement backStmt(prepareOn(db, select.toUtf8()));
            sqlite3_stmt* back = backStmt.get();
            p = 1;
            for (const Value& v : key)
                bindValue(back, p++, v);
            std::vector<SnapshotRow> found;
            while ((rc = sqlite3_step(back)) == SQLITE_ROW && found.size() < 2)
                found.push_back(rowFrom(back, layout));
            if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                fail(rc, db);
            if (found.size() == 1)
                row = std::move(found.front());
        }
        w.commit();
        return row;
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
    QString sql = QStringLiteral("UPDATE ") + quoted(layout.table) + QStringLiteral(" SET ");
    std::vector<Value> params;
    for (size_t i = 0; i < changes.size(); ++i) {
        const int column = changes[i].first;
        sql += (i ? QStringLiteral(", ") : QString()) + quoted(layout.columns.at(column)) + QStringLiteral(" = ?");
        params.push_back(toWrite(changes[i].second, layout.affinities[size_t(column)], keeps));
    }
    sql += rowMatch(layout) + QStringLiteral(" RETURNING ") + selectList(layout);
    const std::vector<Value> match = matchParams(layout, row);
    params.insert(params.end(), match.begin(), match.end());
    row = write(layout, sql, params,
                QStringLiteral("Row cannot be located for updating. Some values may have "
                               "been changed since it was last read"));
    if (deferred_)
        noteDeferred(layout, row, changes);
}

SnapshotRow Engine::insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    auto keeps = [this](Affinity a, const QByteArray& t) { return keepsText(a, t); };
    QString sql = QStringLiteral("INSERT INTO ") + quoted(layout.table);
    std::vector<Value> params;
    if (values.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const auto& [column, value] : values) {
            names.append(quoted(layout.columns.at(column)));
            marks.append(QStringLiteral("?"));
            params.push_back(toWrite(value, layout.affinities[size_t(column)], keeps));
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + u')';
    }
    sql += QStringLiteral(" RETURNING ") + selectList(layout);
    SnapshotRow row = write(layout, sql, params, QStringLiteral("The row could not be added"));
    if (deferred_)
        noteDeferred(layout, row, values);
    return row;
}

void Engine::deleteRow(const RowLayout& layout, const SnapshotRow& row)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    const QString sql = QStringLiteral("DELETE FROM ") + quoted(layout.table) + rowMatch(layout);
    Write w(*this, layout.table);
    sqlite3* db = w.db();
    {
        Statement stmt(prepareOn(db, sql.toUtf8()));
        sqlite3_stmt* raw = stmt.get();
        int p = 1;
        for (const Value& v : matchParams(layout, row))
            bindValue(raw, p++, v);
        if (int rc = sqlite3_step(raw); rc != SQLITE_DONE)
            fail(rc, db);
        const int deleted = sqlite3_changes(db);
        if (deleted == 0)
            raiseEngine(QStringLiteral("Row cannot be located for deleting. Some values may have "
                                       "been changed since it was last read"));
        if (deleted > 1)
            raiseEngine(QStringLiteral("The row cannot be told apart from another row with the same values"));
        w.commit();
    }
}

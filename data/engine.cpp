#include "engine.h"

#include "error.h"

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

QString quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

[[noreturn]] void raiseEngine(const QString& text)
{
    throw Error(ErrorKind::Ole, Engine::cleanText(text));
}

Value columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        return Value::text(QByteArray(p, n));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        return Value::bytes(QByteArray(p, n));
    }
    default:
        return {};
    }
}

int bindValue(sqlite3_stmt* stmt, int index, const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null:
        return sqlite3_bind_null(stmt, index);
    case Value::Type::Integer:
        return sqlite3_bind_int64(stmt, index, v.toInteger());
    case Value::Type::Real:
        return sqlite3_bind_double(stmt, index, v.toReal());
    case Value::Type::Text:
        return sqlite3_bind_text64(stmt, index, v.rawBytes().constData(),
                                   sqlite3_uint64(v.rawBytes().size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    case Value::Type::Bytes:
        return sqlite3_bind_blob64(stmt, index, v.rawBytes().constData(),
                                   sqlite3_uint64(v.rawBytes().size()), SQLITE_TRANSIENT);
    }
    return SQLITE_MISUSE;
}

bool isJetHeader(const QByteArray& head)
{
    return head.size() >= 19
        && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

} // namespace

// A consistent image of the whole content file in memory, opened read-only
// by a connection of its own, so that SQLite reads it as it would the file.
// An image may still be being copied (db is null): until then
// the file is kept as the image will hold it, by a read lock that another
// connection holds (Engine::Copy), and is read where it is.
class FileImage {
public:
    FileImage() = default;
    ~FileImage()
    {
        sqlite3_close_v2(db);   // before the memory it reads goes
        if (mapped != MAP_FAILED)
            ::munmap(mapped, mappedSize);
    }
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;

    // Another connection reading the image, for reading it on another
    // thread (a connection is used by one thread at a time), given back
    // with release() before the image goes. Null when none can be had.
    sqlite3* connect() const
    {
        if (db) {
            sqlite3* other = nullptr;
            if (open(&other, data, size, false) != SQLITE_OK) {
                sqlite3_close_v2(other);
                return nullptr;
            }
            return other;
        }
        // More threads than connections: one waits for another's.
        std::unique_lock lock(readersMutex);
        readerFree.wait(lock, [this] { return !readers.empty() || !source || readersMade == 0; });
        if (!source || readers.empty())
            return nullptr;
        sqlite3* reader = readers.back();
        readers.pop_back();
        return reader;
    }
    void release(sqlite3* other) const
    {
        if (!db) {
            const std::lock_guard lock(readersMutex);
            if (source) {
                readers.push_back(other);
                readerFree.notify_one();
                return;
            }
        }
        sqlite3_close_v2(other);
    }

    static int open(sqlite3** into, unsigned char* data, sqlite3_int64 size, bool owned)
    {
        int rc = sqlite3_open_v2(":memory:", into, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_deserialize(*into, "main", data, size, size,
                                     SQLITE_DESERIALIZE_READONLY | (owned ? SQLITE_DESERIALIZE_FREEONCLOSE : 0));
        else if (owned)
            sqlite3_free(data);
        if (rc != SQLITE_OK)
            return rc;
        sqlite3_extended_result_codes(*into, 0);
        // SQLite reads the pages where they are instead of copying each into its cache.
        const QByteArray mmap = "PRAGMA mmap_size = " + QByteArray::number(size);
        sqlite3_exec(*into, mmap.constData(), nullptr, nullptr, nullptr);
        return SQLITE_OK;
    }

    // The memory the image was read into from the file, read-only once
    // filled; else SQLite holds it (or the file is empty).
    void* mapped = MAP_FAILED;
    size_t mappedSize = 0;
    unsigned char* data = nullptr;   // the image, wherever it is held
    sqlite3_int64 size = 0;
    sqlite3* db = nullptr;           // null until the image is complete

    // Until then: the engine's connection, in the read transaction that
    // keeps the file as the image will hold it, for reads on the engine's
    // thread (null once the image can no longer be had).
    bool usable() const { return db || source; }
    sqlite3* source = nullptr;
    // Connections to the file for other threads, each in a read transaction
    // taken while the engine's connection held its own, so that none needs
    // a lock that a program waiting to write could keep from it.
    mutable std::mutex readersMutex;
    mutable std::condition_variable readerFree;
    mutable std::vector<sqlite3*> readers;   // those not in use
    mutable int readersMade = 0;
};

// The copy of a file into its image, on a thread of its own, through
// a connection whose read transaction keeps other programs from changing
// the file until the image is complete.
struct Engine::Copy {
    Engine* engine = nullptr;
    std::shared_ptr<FileImage> image;
    sqlite3* db = nullptr;            // holds the read lock
    void* memory = MAP_FAILED;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    QString error;   // why the copy failed, set before done
};

Engine::Engine() : busyTimeoutMs_(kBusyTimeoutMs) {}

Engine::~Engine() { close(); }

QString Engine::cleanText(const QString& text)
{
    QString t = text;
    while (!t.isEmpty()) {
        const QChar c = t.back();
        if (c == u' ' || c == u'.' || c.unicode() < 0x20 || c.category() == QChar::Other_Control)
            t.chop(1);
        else
            break;
    }
    return t;
}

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
                         "nothing was written to it").arg(shownName_)
        : QStringLiteral("The file '%1' was moved or deleted since the program started; "
                         "nothing was written to it").arg(shownName_);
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
                                       | SQLITE_OPEN_NOMUTEX, nullptr);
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
        copy_->stop = true;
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

// "rowid", "A", "B": what a statement reads of a row (see rowFrom).
QString selectList(const RowLayout& layout)
{
    QStringList names;
    if (!layout.rowidName.isEmpty())
        names.append(layout.rowidName);
    for (const QString& c : layout.columns)
        names.append(quoted(c));
    for (const QString& c : layout.extraColumns)
        names.append(quoted(c));
    return names.join(QStringLiteral(", "));
}

// A row as a statement of selectList() gives it, from its first column on.
SnapshotRow rowFrom(sqlite3_stmt* stmt, const RowLayout& layout)
{
    SnapshotRow row;
    int i = 0;
    if (!layout.rowidName.isEmpty())
        row.rowid = sqlite3_column_int64(stmt, i++);
    const int n = layout.width();
    row.values.reserve(size_t(n));
    for (int k = 0; k < n; ++k)
        row.values.push_back(columnValue(stmt, i + k));
    return row;
}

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

} // namespace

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

namespace {
// The image is read as a database of the legacy journal mode: it has no WAL
// file beside it. `header` is the file's first 20 bytes at least.
void walToLegacy(unsigned char* header)
{
    if (header[18] == 2 || header[19] == 2)
        header[18] = header[19] = 1;
}
}

std::shared_ptr<const FileImage> Engine::image()
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    const qint64 version = fileVersion();
    if (auto held = image_.lock(); held && version == imageVersion_ && held->usable())
        return held;
    settle();

    auto image = std::make_shared<FileImage>();
    ++imagesTaken_;
    sqlite3_int64 size = 0;
    unsigned char* serialized = nullptr;
    // Under the read lock no other program can finish a write, so the file
    // is a consistent database while it is read. A file in WAL mode keeps
    // the newest pages beside it: SQLite puts the image together then.
    exec("BEGIN");
    try {
        exec("SELECT count(*) FROM main.sqlite_schema");
        Statement mode(prepare("PRAGMA main.journal_mode"));
        if (const int step = sqlite3_step(mode.get()); step != SQLITE_ROW)
            fail(step);
        const bool wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal") == 0;
        mode.reset();
        int rc = SQLITE_OK;
        if (wal) {
            serialized = sqlite3_serialize(db_, "main", &size, 0);
            if (!serialized)
                raiseEngine(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
        } else {
            // Read through SQLite's own handle of the file: opening and closing
            // another descriptor of it would drop every lock this process holds
            // on the file (POSIX locks belong to the process and the file), the
            // read lock taken above and those of other connections with it.
            sqlite3_file* file = nullptr;
            if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
                || !file->pMethods)
                raiseEngine(QStringLiteral("Could not read file '%1'").arg(shownName_));
            rc = file->pMethods->xFileSize(file, &size);
            if (rc != SQLITE_OK)
                fail(rc);
            if (copyApart_ && size > 0 && beginCopy(image, size)) {
                image_ = image;
                imageVersion_ = version;
                return image;
            }
            if (size > 0) {
                image->mapped = freshMemory(size);
                if (image->mapped == MAP_FAILED)
                    raiseEngine(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
                image->mappedSize = size_t(size);
                if (const QString error = readFile(file, static_cast<char*>(image->mapped), size, nullptr);
                    !error.isEmpty())
                    raiseEngine(error);
                ::mprotect(image->mapped, size_t(size), PROT_READ);
            }
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_free(serialized);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    static unsigned char emptyFile[1];
    unsigned char* data = serialized                    ? serialized
                        : image->mapped != MAP_FAILED ? static_cast<unsigned char*>(image->mapped)
                                                      : emptyFile;
    if (serialized && size > 19)
        walToLegacy(data);
    image->data = data;
    image->size = size;
    if (const int rc = FileImage::open(&image->db, data, size, serialized != nullptr); rc != SQLITE_OK)
        fail(rc, image->db);
    image_ = image;
    imageVersion_ = version;
    return image;
}

void* Engine::freshMemory(sqlite3_int64 size)
{
    void* memory = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED)
        ::madvise(memory, size_t(size), MADV_HUGEPAGE);   // large pages where the system can
    return memory;
}

QString Engine::readFile(sqlite3_file* file, char* into, sqlite3_int64 size, const std::atomic<bool>* stop) const
{
    // Each stretch of memory is backed, page tables and all, before it is
    // filled: the copy then runs at the speed of memory, whereas memory
    // backed as it is first touched costs a fault per page, several times
    // the copy itself. (Older systems lack the advice: their pages come on
    // first touch.)
    constexpr sqlite3_int64 piece = sqlite3_int64(1) << 20;
    constexpr sqlite3_int64 stretch = 8 * piece;
    for (sqlite3_int64 done = 0; done < size; done += piece) {
        if (stop && stop->load(std::memory_order_relaxed))
            return QStringLiteral("The copy of file '%1' was stopped").arg(shownName_);
        if (done % stretch == 0)
            ::madvise(into + done, size_t(std::min(stretch, size - done)), MADV_POPULATE_WRITE);
        const int rc = file->pMethods->xRead(file, into + done, int(std::min(piece, size - done)), done);
        if (rc == SQLITE_IOERR_SHORT_READ)
            return QStringLiteral("Could not read file '%1': the file was cut while it was read").arg(shownName_);
        if (rc != SQLITE_OK)
            return QStringLiteral("Could not read file '%1': %2").arg(shownName_, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    if (size > 19)
        walToLegacy(reinterpret_cast<unsigned char*>(into));
    return {};
}

bool Engine::beginCopy(const std::shared_ptr<FileImage>& image, sqlite3_int64 size)
{
    // The copy's connection takes its read lock now, while the engine's
    // connection holds one: the file cannot change in between. Where that
    // cannot be had, the caller copies the file here and now.
    auto copy = std::make_shared<Copy>();
    copy->db = readingConnection();
    if (!copy->db)
        return false;
    copy->engine = this;
    copy->image = image;
    image->size = size;
    image->source = db_;
    copy_ = std::move(copy);
    return true;
}

sqlite3* Engine::readingConnection() const
{
    // The name must still lead to the file the engine has open.
    if (hasMoved(db_))
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(fileName_).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
            == SQLITE_OK
        && sqlite3_exec(db, "BEGIN; SELECT count(*) FROM main.sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 0);
        return db;
    }
    sqlite3_close_v2(db);
    return nullptr;
}

int Engine::readersFor(const std::shared_ptr<const FileImage>& image, int wanted)
{
    if (image->db)
        return wanted;
    // Each takes its read lock while the engine's connection holds one, so
    // that it reads the file as the image will hold it.
    const std::lock_guard lock(image->readersMutex);
    while (image->source && image->readersMade < wanted) {
        sqlite3* reader = readingConnection();
        if (!reader)
            break;
        image->readers.push_back(reader);
        ++image->readersMade;
    }
    return image->readersMade;
}

void Engine::imageRead()
{
    if (!copy_ || copy_->thread.joinable() || copy_->done)
        return;
    Copy& copy = *copy_;
    // Finished on the engine's thread: posted there where an event loop runs,
    // else at the next image, write or close.
    std::weak_ptr<Copy> later = copy_;
    QCoreApplication* app = QCoreApplication::instance();
    copy.thread = std::thread([this, &copy, later, app, before = beforeCopy_] {
        if (before)
            before();
        runCopy(copy);
        if (app)
            QMetaObject::invokeMethod(app, [later] {
                if (const std::shared_ptr<Copy> c = later.lock())
                    c->engine->settle();
            }, Qt::QueuedConnection);
    });
}

void Engine::runCopy(Copy& copy) const
{
    const sqlite3_int64 size = copy.image->size;
    copy.memory = freshMemory(size);
    sqlite3_file* file = nullptr;
    if (copy.memory == MAP_FAILED)
        copy.error = QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM));
    else if (sqlite3_file_control(copy.db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
             || !file->pMethods)
        copy.error = QStringLiteral("Could not read file '%1'").arg(shownName_);
    else
        copy.error = readFile(file, static_cast<char*>(copy.memory), size, &copy.stop);
    copy.done = true;
}

void Engine::settle()
{
    if (!copy_)
        return;
    const std::shared_ptr<Copy> copy = std::move(copy_);
    if (copy->thread.joinable()) {
        copy->thread.join();
    } else if (!copy->done) {
        if (!copy->stop)
            runCopy(*copy);
    }
    FileImage& image = *copy->image;
    {
        const std::lock_guard lock(image.readersMutex);
        image.source = nullptr;
        for (sqlite3* reader : image.readers)
            sqlite3_close_v2(reader);   // ends its read transaction
        image.readers.clear();
        image.readersMade = 0;
        image.readerFree.notify_all();
    }
    if (copy->error.isEmpty() && copy->memory != MAP_FAILED && !copy->stop) {
        ::mprotect(copy->memory, size_t(image.size), PROT_READ);
        image.mapped = copy->memory;
        image.mappedSize = size_t(image.size);
        image.data = static_cast<unsigned char*>(copy->memory);
        copy->memory = MAP_FAILED;
        if (FileImage::open(&image.db, image.data, image.size, false) != SQLITE_OK) {
            sqlite3_close_v2(image.db);
            image.db = nullptr;
        }
    }
    if (copy->memory != MAP_FAILED)
        ::munmap(copy->memory, size_t(image.size));
    sqlite3_close_v2(copy->db);
    if (db_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    // The rows shown already stay; what was not read yet cannot be had.
    if (!copy->stop && !image.db)
        reportError(Error(ErrorKind::Ole, cleanText(copy->error.isEmpty() ? QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM))
                                                                          : copy->error)));
    // The locks that kept them back are gone: the writes made meanwhile go in.
    commitDeferred(copy->stop ? Commit::Last : Commit::Retry);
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
    if (copy_ && copy_->done)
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
            copy_->stop = true;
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
    if (!layout.rowidName.isEmpty())
        snapshot.reader = reader(img, layout);
    return snapshot;
}

TableSnapshot Engine::readTable(const std::shared_ptr<const FileImage>& image, const RowLayout& layout,
                                const std::vector<bool>& atOnce, bool apart) const
{
    // On the engine's thread the image's own connection, or while the image
    // is copied, the engine's.
    if (!apart && (image->db || image->source))
        return scanTable(image->db ? image->db : image->source, layout, atOnce);
    sqlite3* db = image->connect();
    if (!db && !image->db)
        raiseEngine(QStringLiteral("The database file is in use by another program (database is locked)"));
    if (!db)
        raiseEngine(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
    const auto releaseDb = qScopeGuard([&image, db] { image->release(db); });
    return scanTable(db, layout, atOnce);
}

std::shared_ptr<TableSnapshot::Reader> Engine::reader(std::shared_ptr<const FileImage> image, const RowLayout& layout)
{
    return std::make_shared<TableSnapshot::Reader>(std::move(image), layout);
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

TableSnapshot::Reader::Reader(std::shared_ptr<const FileImage> image, const RowLayout& layout)
    : image_(std::move(image)), layout_(layout)
{
}

TableSnapshot::Reader::~Reader() { sqlite3_finalize(select_); }

SnapshotRow TableSnapshot::Reader::row(qint64 rowid) const
{
    // From the image once it is complete; until then from the file, which
    // is kept as the image will hold it.
    sqlite3* db = image_->db ? image_->db : image_->source;
    if (!db)
        raiseEngine(QStringLiteral("The row is not in the snapshot"));
    if (db != selectOn_) {
        sqlite3_finalize(select_);
        select_ = nullptr;
        selectOn_ = nullptr;
        const QByteArray sql = (QStringLiteral("SELECT ") + selectList(layout_) + QStringLiteral(" FROM ")
                                + quoted(layout_.table) + QStringLiteral(" WHERE ") + layout_.rowidName
                                + QStringLiteral(" = ?1")).toUtf8();
        if (int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &select_, nullptr); rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(select_);
            select_ = nullptr;
            raiseEngine(text);
        }
        selectOn_ = db;
    }
    sqlite3_reset(select_);
    sqlite3_bind_int64(select_, 1, rowid);
    const int rc = sqlite3_step(select_);
    if (rc != SQLITE_ROW) {
        const QString text = rc == SQLITE_DONE ? QStringLiteral("The row is not in the snapshot")
                                               : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(select_);
        raiseEngine(text);
    }
    SnapshotRow r = rowFrom(select_, layout_);
    sqlite3_reset(select_);
    return r;
}

SnapshotRow TableSnapshot::Reader::readable(qint64 rowid, std::vector<std::pair<int, Error>>& unreadable) const
{
    unreadable.clear();
    try {
        return row(rowid);
    } catch (const Error&) {
        if (!selectOn_ || selectOn_ != (image_->db ? image_->db : image_->source))
            throw;
    }
    // The whole row could not be read: each value alone, so that one that
    // lies on a damaged page does not hide the others.
    sqlite3* db = selectOn_;
    SnapshotRow r;
    r.rowid = rowid;
    QStringList names = layout_.columns;
    names.append(layout_.extraColumns);
    for (int i = 0; i < int(names.size()); ++i) {
        const QByteArray sql = (QStringLiteral("SELECT ") + quoted(names.at(i)) + QStringLiteral(" FROM ")
                                + quoted(layout_.table) + QStringLiteral(" WHERE ") + layout_.rowidName
                                + QStringLiteral(" = ?1")).toUtf8();
        sqlite3_stmt* raw = nullptr;
        if (const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr); rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            raiseEngine(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        const Statement stmt(raw);
        sqlite3_bind_int64(raw, 1, rowid);
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            raiseEngine(QStringLiteral("The row is not in the snapshot"));
        if (rc == SQLITE_ROW) {
            r.values.push_back(columnValue(raw, 0));
        } else {
            r.values.emplace_back();
            unreadable.emplace_back(i, Error(ErrorKind::Ole, Engine::cleanText(QString::fromUtf8(sqlite3_errmsg(db)))));
        }
    }
    return r;
}

bool Engine::keepsText(Affinity affinity, const QByteArray& utf8)
{
    if (affinity == Affinity::Text || affinity == Affinity::Blob)
        return true;
    // SQLite's own conversion, in a database of its own in memory: the
    // value a column of that affinity keeps, read as the program reads it.
    if (!probe_) {
        if (sqlite3_open_v2(":memory:", &probe_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK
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
    const int column = affinity == Affinity::Numeric ? 0 : affinity == Affinity::Integer ? 1 : 2;
    const Value kept = columnValue(raw, column);
    if (kept.type() == Value::Type::Text)
        return kept.rawBytes() == utf8;
    // A number: kept only when it reads as typed both here and in other
    // programs, which read it as SQLite writes it as text (1e20: "1.0e+20").
    const Value asText = columnValue(raw, column + 3);
    return kept.toString() == QString::fromUtf8(utf8) && asText.rawBytes() == utf8;
}

SnapshotRow Engine::write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                          const QString& notFound)
{
    bool deferred = false;
    sqlite3* db = beginWrite(deferred);
    try {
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
        endWrite(db, deferred);
        if (deferred && !deferredTables_.contains(layout.table))
            deferredTables_.append(layout.table);
        return row;
    } catch (...) {
        undoWrite(db, deferred);
        throw;
    }
}

namespace {
// A value as it is to be written into a column of that affinity.
template<typename Keeps>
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
    bool deferred = false;
    sqlite3* db = beginWrite(deferred);
    try {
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
        endWrite(db, deferred);
        if (deferred && !deferredTables_.contains(layout.table))
            deferredTables_.append(layout.table);
    } catch (...) {
        undoWrite(db, deferred);
        throw;
    }
}

#include "engine.h"

#include "error.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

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

Value columnValue(sqlite3_stmt* stmt, int i, ValueArena* arena)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        return arena ? arena->text(p, n) : Value::text(QByteArray(p, n));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        return arena ? arena->bytes(p, n) : Value::bytes(QByteArray(p, n));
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
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        raiseEngine(QStringLiteral("The database file is in use by another program (database is locked)"));
    if (rc == SQLITE_NOTADB)
        raiseEngine(QStringLiteral("The file '%1' is not a database").arg(shownName_));
    if (rc == SQLITE_CORRUPT)
        raiseEngine(QStringLiteral("The file '%1' is damaged (database disk image is malformed)").arg(shownName_));
    if (db_)
        raiseEngine(QString::fromUtf8(sqlite3_errmsg(db_)));
    raiseEngine(QString::fromUtf8(sqlite3_errstr(rc)));
}

void Engine::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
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
                                   "does not read. Convert it with: kestuva-import %2")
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
}

void Engine::setBusyTimeout(int ms)
{
    busyTimeoutMs_ = std::max(ms, 0);
    if (db_)
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void Engine::close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    readOnly_ = false;
    fileName_.clear();
}

void Engine::requireTable(const QString& table)
{
    // Only a stored table is read: a view of the same name could compute
    // without end (a recursive query) and is no content table anyway.
    sqlite3_stmt* raw = nullptr;
    const char* sql = "SELECT type FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = 'view'";
    if (int rc = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr); rc != SQLITE_OK)
        fail(rc);
    Statement stmt(raw);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(raw, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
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
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = ("SELECT * FROM " + quoted(table) + " LIMIT 0").toUtf8();
    if (int rc = sqlite3_prepare_v2(db_, sql.constData(), -1, &raw, nullptr); rc != SQLITE_OK)
        fail(rc);
    Statement stmt(raw);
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
        result.push_back({QString::fromUtf8(name),
                          kindForDeclaredType(decl ? QString::fromUtf8(decl) : QString(), autoinc != 0)});
    }
    return result;
}

std::vector<SnapshotRow> Engine::readRows(const QString& table, const QStringList& columns,
                                         ValueArena* arena)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    requireTable(table);
    QString sql = QStringLiteral("SELECT rowid");
    for (const QString& c : columns)
        sql += QStringLiteral(", ") + quoted(c);
    sql += QStringLiteral(" FROM ") + quoted(table) + QStringLiteral(" ORDER BY rowid");
    sqlite3_stmt* raw = nullptr;
    if (int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &raw, nullptr); rc != SQLITE_OK)
        fail(rc);
    Statement stmt(raw);
    const int n = int(columns.size());
    std::vector<SnapshotRow> rows;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        SnapshotRow row;
        row.rowid = sqlite3_column_int64(raw, 0);
        row.values.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.values.push_back(columnValue(raw, i + 1, arena));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return rows;
}

namespace {
// Appends "rowid = ? AND "A" IS ? AND ..." and returns the number of parameters.
QString rowMatch(const QStringList& columns)
{
    QString where = QStringLiteral(" WHERE rowid = ?");
    for (const QString& c : columns)
        where += QStringLiteral(" AND ") + quoted(c) + QStringLiteral(" IS ?");
    return where;
}
}

void Engine::updateRow(const QString& table, const QStringList& columns, qint64 rowid,
                       const std::vector<Value>& original,
                       const std::vector<std::pair<int, Value>>& changes)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    if (changes.empty())
        return;
    QString sql = QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ");
    for (size_t i = 0; i < changes.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QStringLiteral("")) + quoted(columns.at(changes[i].first)) + QStringLiteral(" = ?");
    sql += rowMatch(columns);

    exec("BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* raw = nullptr;
        if (int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &raw, nullptr); rc != SQLITE_OK)
            fail(rc);
        Statement stmt(raw);
        int p = 1;
        for (const auto& change : changes)
            bindValue(raw, p++, change.second);
        sqlite3_bind_int64(raw, p++, rowid);
        for (const Value& v : original)
            bindValue(raw, p++, v);
        if (int rc = sqlite3_step(raw); rc != SQLITE_DONE)
            fail(rc);
        if (sqlite3_changes(db_) != 1)
            raiseEngine(QStringLiteral("Row cannot be located for updating. Some values may have "
                                       "been changed since it was last read"));
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

qint64 Engine::insertRow(const QString& table, const QStringList& columns,
                         const std::vector<std::pair<int, Value>>& values)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    QString sql = QStringLiteral("INSERT INTO ") + quoted(table);
    if (values.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QString names, marks;
        for (size_t i = 0; i < values.size(); ++i) {
            names += (i ? QStringLiteral(", ") : QStringLiteral("")) + quoted(columns.at(values[i].first));
            marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
        }
        sql += QStringLiteral(" (") + names + QStringLiteral(") VALUES (") + marks + QStringLiteral(")");
    }
    exec("BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* raw = nullptr;
        if (int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &raw, nullptr); rc != SQLITE_OK)
            fail(rc);
        Statement stmt(raw);
        int p = 1;
        for (const auto& v : values)
            bindValue(raw, p++, v.second);
        if (int rc = sqlite3_step(raw); rc != SQLITE_DONE)
            fail(rc);
        const qint64 rowid = sqlite3_last_insert_rowid(db_);
        exec("COMMIT");
        return rowid;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Engine::deleteRow(const QString& table, const QStringList& columns, qint64 rowid,
                       const std::vector<Value>& original)
{
    if (!db_)
        raiseEngine(QStringLiteral("The database is not open"));
    const QString sql = QStringLiteral("DELETE FROM ") + quoted(table) + rowMatch(columns);
    exec("BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* raw = nullptr;
        if (int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &raw, nullptr); rc != SQLITE_OK)
            fail(rc);
        Statement stmt(raw);
        int p = 1;
        sqlite3_bind_int64(raw, p++, rowid);
        for (const Value& v : original)
            bindValue(raw, p++, v);
        if (int rc = sqlite3_step(raw); rc != SQLITE_DONE)
            fail(rc);
        if (sqlite3_changes(db_) != 1)
            raiseEngine(QStringLiteral("Row cannot be located for deleting. Some values may have "
                                       "been changed since it was last read"));
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

/*
 * Wraps SQLite's C interface in throwing handles. A Connection opens a database, registers the
 * tokenizer and closes it on destruction or move. A Statement prepares SQL on a Connection, binds
 * parameters, steps through rows and reads columns. Every failure becomes a SqliteError carrying
 * SQLite's result code and message.
 */
#include "sqlitehandle.h"

#include "tokenizer.h"

#include <sqlite3.h>

namespace search {

Connection::Connection(const QString& uriOrPath, int flags, std::unordered_set<std::string>* collector)
{
    const int rc = sqlite3_open_v2(uriOrPath.toUtf8().constData(), &db_, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still leave a handle holding the message; it is closed here, and
        // without one the code's generic text is used.
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, message);
    }
    // Primary codes only, so callers can compare SqliteError::code with SQLITE_CORRUPT or
    // SQLITE_NOTADB directly.
    sqlite3_extended_result_codes(db_, 0);
    // A locked database is retried for up to two seconds before SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
    if (!registerTokenizer(db_, collector)) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(SQLITE_ERROR, QStringLiteral("no FTS5 in this SQLite library"));
    }
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // The source is left null, so its destructor closes nothing.
        sqlite3_close_v2(db_);
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

void Connection::fail(int code) const
{
    throw SqliteError(code, QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code)));
}

void Connection::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement::Statement(const Connection& db, const char* sql) : db_(db)
{
    const int rc = sqlite3_prepare_v2(db.get(), sql, -1, &statement_, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the array may go before step.
    sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(statement_, index);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing, so the statement can be run again.
    sqlite3_reset(statement_);
    db_.fail(rc);
}

void Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

qint64 Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

QString Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
}

}

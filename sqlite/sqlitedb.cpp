// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sqlitedb.h"

#include <sqlite3.h>

#include <utility>

namespace sqlite {

Connection::Connection(const std::string& uriOrPath, int flags)
{
    // SQLite may allocate a handle even when opening fails, so its message is read from that
    // handle before closing; without a handle the result code's generic text is used.
    const int rc = sqlite3_open_v2(uriOrPath.c_str(), &db_, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(rc, text);
    }
    // With extended codes off, Error::code holds primary result codes only.
    sqlite3_extended_result_codes(db_, 0);
}

Connection::~Connection() { close(); }

Connection& Connection::operator=(Connection&& other) noexcept
{
    // A self-move does nothing; otherwise the old handle is closed before taking the other's.
    if (this != &other) {
        close();
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

sqlite3* Connection::release() noexcept
{
    // The caller becomes the owner and must close the handle.
    sqlite3* db = db_;
    db_ = nullptr;
    return db;
}

void Connection::close() noexcept
{
    // sqlite3_close_v2 accepts null, so closing twice or closing an empty Connection is harmless.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::string Connection::message() const { return db_ ? sqlite3_errmsg(db_) : std::string(); }

void Connection::fail(int code) const
{
    throw Error(code, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

void Connection::exec(const char* sql) const
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Connection::setBusyTimeout(int ms) const { sqlite3_busy_timeout(db_, ms); }
// SQLite returns to autocommit when an error rolls back the transaction, so this is false from
// then on.
bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

Statement::Statement(const Connection& db, std::string_view sql) : db_(&db)
{
    // The explicit length lets sql be a view that is not null-terminated; only the first statement
    // in it is compiled.
    const int rc = sqlite3_prepare_v2(db.get(), sql.data(), int(sql.size()), &statement_, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    sqlite3_bind_double(statement_, index, value);
    return *this;
}

Statement& Statement::bindText(int index, std::string_view utf8)
{
    // A non-null pointer even for an empty text: an empty string is not NULL.
    sqlite3_bind_text64(statement_, index, utf8.data() ? utf8.data() : "", utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size)
{
    // A zero-size blob is bound as a zero-length blob, so the value is empty rather than NULL even
    // when data is null.
    if (size == 0)
        sqlite3_bind_zeroblob(statement_, index, 0);
    else
        sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT);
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
    // Reset before throwing so the statement can be stepped again once the exception is caught.
    sqlite3_reset(statement_);
    db_->fail(rc);
}

void Statement::reset()
{
    sqlite3_reset(statement_);
    // Reset alone keeps the bindings; clearing them makes any parameter left unbound NULL on the
    // next run.
    sqlite3_clear_bindings(statement_);
}

int Statement::columnCount() const { return sqlite3_column_count(statement_); }
int Statement::type(int column) const { return sqlite3_column_type(statement_, column); }
bool Statement::isNull(int column) const { return type(column) == SQLITE_NULL; }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string_view Statement::textView(int column) const
{
    // A NULL column gives a null pointer, returned as an empty view; the text is fetched before
    // its byte count.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return bytes ? std::string_view(bytes, std::size_t(sqlite3_column_bytes(statement_, column))) : std::string_view();
}

std::string_view Statement::blobView(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes ? std::string_view(bytes, std::size_t(sqlite3_column_bytes(statement_, column))) : std::string_view();
}

// If BEGIN throws, the object is never built and its destructor never rolls back.
Transaction::Transaction(const Connection& db, const char* begin) : db_(db) { db.exec(begin); }

Transaction::~Transaction()
{
    // Rollback errors are ignored here, since a destructor must not throw.
    if (active_)
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    // If COMMIT throws, active_ stays true and the destructor rolls back.
    db_.exec("COMMIT");
    active_ = false;
}

Savepoint::Savepoint(const Connection& db, std::string name) : db_(db), name_(std::move(name))
{
    db.exec("SAVEPOINT \"" + name_ + '"');
}

Savepoint::~Savepoint()
{
    // When an error has already undone the transaction the savepoint is gone, so nothing is run.
    if (!active_ || !db_.inTransaction())
        return;
    // ROLLBACK TO leaves the savepoint open, so RELEASE follows to remove it.
    const std::string undo = "ROLLBACK TO \"" + name_ + "\"; RELEASE \"" + name_ + '"';
    sqlite3_exec(db_.get(), undo.c_str(), nullptr, nullptr, nullptr);
}

void Savepoint::release()
{
    // If RELEASE throws, active_ stays true and the destructor undoes the work.
    db_.exec("RELEASE \"" + name_ + '"');
    active_ = false;
}

}

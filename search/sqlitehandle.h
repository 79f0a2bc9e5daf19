#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

struct sqlite3;
struct sqlite3_stmt;

// Small owners of SQLite's handles for the search code, which runs on worker
// threads with connections of its own. Failures throw SqliteError.
namespace search {

struct SqliteError : std::runtime_error {
    SqliteError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code(code) {}
    int code;
};

class Connection {
public:
    Connection() = default;
    // Opens with sqlite3_open_v2 flags; throws on failure. The tokenizer is
    // registered on every connection.
    Connection(const QString& uriOrPath, int flags, std::unordered_set<std::string>* collector = nullptr);
    ~Connection();
    Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Connection& operator=(Connection&& other) noexcept;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    void exec(const char* sql);
    [[noreturn]] void fail(int code) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(const Connection& db, const char* sql);
    Statement(const Connection& db, const QByteArray& sql) : Statement(db, sql.constData()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, const QByteArray& utf8);
    Statement& bind(int index, const QString& text) { return bind(index, text.toUtf8()); }
    Statement& bindNull(int index);
    // true while there is a row; throws on failure.
    bool step();
    void reset();
    void run() { step(); reset(); }

    qint64 integer(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;
    sqlite3_stmt* get() const { return statement_; }

private:
    const Connection& db_;
    sqlite3_stmt* statement_ = nullptr;
};

}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Owners of SQLite's handles. Every failure throws sqlite::Error with SQLite's
// result code and message. Plain C++: Qt strings are taken by the templates
// below (anything with toUtf8(), or with constData() and size()).
namespace sqlite {

struct Error : std::runtime_error {
    Error(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;
};

class Connection {
public:
    Connection() = default;
    // sqlite3_open_v2 with these flags (SQLITE_OPEN_URI is added); throws on
    // failure, leaving nothing open. Extended result codes are off.
    Connection(const std::string& uriOrPath, int flags);
    // Takes ownership of a handle opened elsewhere.
    explicit Connection(sqlite3* adopted) noexcept : db_(adopted) {}
    ~Connection();
    Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    sqlite3* release() noexcept;
    void close() noexcept;

    // Runs one or more statements that return no rows.
    void exec(const char* sql) const;
    void exec(const std::string& sql) const { exec(sql.c_str()); }
    std::int64_t changes() const;
    std::int64_t lastInsertRowid() const;
    // SQLite's message for the last failure on this connection.
    std::string message() const;
    [[noreturn]] void fail(int code) const;
    // How long a statement waits for another connection's lock (0: not at all).
    void setBusyTimeout(int ms) const;
    // Whether a transaction is open (false once an error undid it).
    bool inTransaction() const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(const Connection& db, std::string_view sql);
    template <class S>
    requires requires(const S& s) { s.toUtf8(); }
    Statement(const Connection& db, const S& sql) : Statement(db, view(sql.toUtf8()))
    {
    }
    ~Statement();
    Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) { other.statement_ = nullptr; }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement& bind(int index, double value);
    Statement& bindText(int index, std::string_view utf8);
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);
    template <class S>
    requires requires(const S& s) { s.toUtf8(); }
    Statement& bind(int index, const S& text)
    {
        return bindText(index, view(text.toUtf8()));
    }
    Statement& bind(int index, std::string_view utf8) { return bindText(index, utf8); }
    Statement& bind(int index, const char* utf8) { return bindText(index, utf8); }
    template <class B>
    requires requires(const B& b)
    {
        b.constData();
        b.size();
    } &&(!requires(const B& b) { b.toUtf8(); })
        Statement& bind(int index, const B& utf8)
    {
        return bindText(index, view(utf8));
    }

    // true while there is a row; false when done; throws on failure (the
    // statement is reset first).
    bool step();
    // Resets and clears the bindings.
    void reset();
    // Steps once to the end and resets.
    void run()
    {
        step();
        reset();
    }

    int columnCount() const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(int column) const;
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    // Valid until the next step, reset or type conversion of this column.
    std::string_view textView(int column) const;
    std::string_view blobView(int column) const;
    // The text as any string type with fromUtf8(const char*, size) (QString),
    // or std::string by default.
    template <class S = std::string>
    S text(int column) const
    {
        const std::string_view t = textView(column);
        if constexpr (requires { S::fromUtf8(t.data(), std::ptrdiff_t(t.size())); })
            return S::fromUtf8(t.data(), std::ptrdiff_t(t.size()));
        else
            return S(t);
    }

    sqlite3_stmt* get() const { return statement_; }

private:
    template <class B>
    static std::string_view view(const B& bytes)
    {
        return {bytes.constData(), std::size_t(bytes.size())};
    }

    const Connection* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN on construction; commit() makes the work durable; leaving the scope
// without commit() rolls back (an exception in between is passed on).
class Transaction {
public:
    explicit Transaction(const Connection& db, const char* begin = "BEGIN");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    bool active() const { return active_; }

private:
    const Connection& db_;
    bool active_ = true;
};

// SAVEPOINT on construction, inside a transaction or as one of its own;
// release() keeps the work for the enclosing transaction; leaving the scope
// without release() undoes the work since the savepoint alone (nothing, when
// an error has undone the whole transaction already).
class Savepoint {
public:
    Savepoint(const Connection& db, std::string name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();
    bool active() const { return active_; }

private:
    const Connection& db_;
    const std::string name_;
    bool active_ = true;
};

}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A libpq connection and its results, each owned, every failure thrown as a
// PgError with the server's own text. Nothing here ever repeats the
// connection string: it may hold a password.

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct PgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultFree>;

class PgConnection {
public:
    // Connects with a libpq connection string, URI or "service=...", the
    // PG* environment filling in the rest; client_encoding is UTF8.
    explicit PgConnection(const std::string& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* get() const { return conn_; }
    // "database D as user U on H" (never the password).
    std::string describe() const;

    // A statement without parameters that must succeed.
    PgResult exec(const std::string& sql);
    // A statement with text parameters (a null pointer is NULL).
    PgResult exec(const std::string& sql, const std::vector<const char*>& params);

    // COPY ... FROM STDIN: begins, sends the data in pieces, ends; returns
    // the rows the server took.
    void copyInBegin(const std::string& sql);
    void copyInPut(std::string_view data);
    long long copyInEnd();

    // COPY ... TO STDOUT: each piece of data is handed to `onData`.
    template <class F>
    void copyOut(const std::string& sql, F&& onData)
    {
        copyOutBegin(sql);
        char* buffer = nullptr;
        int n;
        while ((n = PQgetCopyData(conn_, &buffer, 0)) > 0) {
            std::unique_ptr<char, decltype(&PQfreemem)> owned(buffer, &PQfreemem);
            onData(std::string_view(buffer, std::size_t(n)));
        }
        copyOutEnd(n);
    }

    [[noreturn]] void fail(const std::string& what, const PGresult* result = nullptr) const;

private:
    void copyOutBegin(const std::string& sql);
    void copyOutEnd(int last);

    PGconn* conn_ = nullptr;
};

// An identifier quoted for SQL ("a""b").
std::string quoteIdentifier(std::string_view name);

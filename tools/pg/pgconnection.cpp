// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "pgconnection.h"

#include <cctype>

namespace {

// libpq's messages end with a newline, sometimes more than one line.
std::string trimmed(const char* text)
{
    // A null pointer gives an empty string; only trailing newlines and spaces go, inner newlines
    // stay.
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

}

PgConnection::PgConnection(const std::string& conninfo)
{
    // A malformed string's message may quote a piece of it, which may be a
    // password: then only that it is malformed is said.
    // (A bare word is a database's name, as libpq takes it.)
    const bool structured = conninfo.find('=') != std::string::npos
        || conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0;
    // Only a string with '=' or a URI prefix is parsed here first; a bare word goes to libpq
    // unparsed, as a database name.
    char* parseError = nullptr;
    if (!structured) {
    } else if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError)) {
        PQconninfoFree(options);
    } else {
        // PQconninfoParse hands back its message in parseError, which must be freed with
        // PQfreemem.
        std::string reason = trimmed(parseError);
        PQfreemem(parseError);
        std::string folded = conninfo;
        for (char& c : folded)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Folded to lower case so that "PASSWORD=" is caught too; '@' catches a URI's user and
        // password part.
        if (folded.find("password") != std::string::npos || folded.find('@') != std::string::npos)
            reason = "not shown, as the string may hold a password";
        throw PgError("The connection string is not valid (" + reason + ")");
    }
    // Keywords so that conninfo may be a URI or key=value pairs alike, and
    // the encoding cannot be overridden by the environment.
    const char* keys[] = {"dbname", "client_encoding", "application_name", nullptr};
    const char* values[] = {conninfo.c_str(), "UTF8", "kestuva-pg", nullptr};
    // The last argument 1 lets dbname be expanded as a full connection string or URI, with the
    // other keywords given alongside it.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_)
        throw PgError("Out of memory while connecting to the server");
    // The connection is finished and nulled here because a constructor that throws runs no
    // destructor.
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string reason = trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError("Cannot connect to the server: " + reason);
    }
}

PgConnection::~PgConnection() { PQfinish(conn_); }

std::string PgConnection::describe() const
{
    const char* host = PQhost(conn_);
    // An empty host is reported as the default socket; the port is added only when libpq reports a
    // non-empty one.
    return "database \"" + std::string(PQdb(conn_)) + "\" as user \"" + PQuser(conn_) + "\" on "
        + (host && *host ? host : "the default socket") + (PQport(conn_) && *PQport(conn_) ? std::string(":") + PQport(conn_) : "");
}

void PgConnection::fail(const std::string& what, const PGresult* result) const
{
    // The result's own message is preferred; without a result (out of memory) or with an empty
    // one, the connection's message is used.
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(conn_);
    throw PgError(what + ": " + trimmed(message));
}

PgResult PgConnection::exec(const std::string& sql)
{
    PgResult r(PQexec(conn_, sql.c_str()));
    // A null result, which libpq gives when it cannot even make one, counts as a fatal error.
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail("The server refused a statement", r.get());
    return r;
}

PgResult PgConnection::exec(const std::string& sql, const std::vector<const char*>& params)
{
    // Null types let the server infer each parameter's type; null lengths and formats make every
    // parameter text, and the final 0 asks for text results.
    PgResult r(PQexecParams(conn_, sql.c_str(), int(params.size()), nullptr, params.data(), nullptr,
                            nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail("The server refused a statement", r.get());
    return r;
}

void PgConnection::copyInBegin(const std::string& sql)
{
    PgResult r(PQexec(conn_, sql.c_str()));
    // The statement must leave the connection in COPY IN state, or nothing can be sent.
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        fail("The server refused to take the rows", r.get());
}

void PgConnection::copyInPut(std::string_view data)
{
    // PQputCopyData returns 1 once the data is queued; any other value is treated as failure.
    if (PQputCopyData(conn_, data.data(), int(data.size())) != 1)
        fail("Sending the rows failed");
}

long long PgConnection::copyInEnd()
{
    if (PQputCopyEnd(conn_, nullptr) != 1)
        fail("Sending the rows failed");
    PgResult r(PQgetResult(conn_));
    long long rows = -1;
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        fail("The server refused the rows", r.get());
    // PQcmdTuples gives the count from the server's "COPY n" tag as text.
    rows = std::stoll(PQcmdTuples(r.get()));
    // Remaining results are drained so that the connection is ready for the next statement.
    while (PGresult* more = PQgetResult(conn_))
        PQclear(more);
    return rows;
}

void PgConnection::copyOutBegin(const std::string& sql)
{
    PgResult r(PQexec(conn_, sql.c_str()));
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_OUT)
        fail("The server refused to give the rows", r.get());
}

void PgConnection::copyOutEnd(int last)
{
    // PQgetCopyData returns -2 on an error and -1 when the copy has ended normally.
    if (last == -2)
        fail("Reading the rows failed");
    PgResult r(PQgetResult(conn_));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        fail("Reading the rows failed", r.get());
    while (PGresult* more = PQgetResult(conn_))
        PQclear(more);
}

std::string quoteIdentifier(std::string_view name)
{
    // Each double quote inside is doubled: a"b gives "a""b".
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + '"';
}

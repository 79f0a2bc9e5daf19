// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Helpers of bench-pg.sh:
//   bench_pg make FILE ROWS      a content file, every one of the eight tables
//                                with ROWS rows (names, descriptions of about
//                                1 KB, PADISAH with a 1 KB picture)
//   bench_pg update CONNINFO N   the bare libpq store of one row, N times:
//                                BEGIN; UPDATE ... WHERE ctid = $2; COMMIT,
//                                and the same UPDATE alone (autocommit);
//                                prints the median and mean of each, in µs
//   bench_pg open CONNINFO N     the data module opened on the server N times
//                                (every cursor, all eight tables); the
//                                median and each run, in ms
//   bench_pg store CONNINFO N    a description stored through the data
//                                module's cursor (edit, set, post) N times;
//                                the median and mean, in µs
//   bench_pg search CONNINFO FILE N
//                                the search index of the server's content,
//                                built in memory from the data module's
//                                cursors, N times, beside the index of the
//                                content FILE it was loaded from, built in
//                                memory from that file (the worker thread
//                                builds while this one runs its event loop);
//                                the median and each run, in ms, and the
//                                memory the process grew by (VmRSS)
//   bench_pg client CONNINFO SECONDS SEED
//                                one of many clients of bench-pg-load.sh: for
//                                SECONDS, opens the data module (no windows),
//                                stores 1 to 4 descriptions of DONEM rows at
//                                random, closes it, again; a line for each
//                                open and each store on standard output
//   bench_pg check CONNINFO FILE LOG...
//                                checks the clients' logs against the server's
//                                DONEM and the content FILE it was loaded
//                                from: the stores that landed make one chain
//                                per row, from the loaded value to the one
//                                the server holds (no store lost)

#include "../procstatus.h"
#include "datamodule.h"
#include "searchservice.h"
#include "topics.h"
#include "sqlitedb.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/resource.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The eight tables make() creates. SQLite takes type names such as LONGTEXT and LONGBLOB as
// written and gives them TEXT and BLOB affinity. Every table but PADISAH has one name column and
// ACIKLAMA.
const char* kSchema =
    "CREATE TABLE PADISAH (KODU INTEGER, ADI VARCHAR(50), BABASI VARCHAR(50), "
    "ANNESI VARCHAR(50), DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), "
    "ACIKLAMA LONGTEXT, FOTO LONGBLOB);"
    "CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE KRONOLOJI (KRONOLOJI VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE ONEMLIOLAY (OLAY VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE SAVASLAR (SAVAS VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE ANTLASMA (ANLASMA VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE KISILER (KISI VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE DEVLET (DEVLET VARCHAR(50), ACIKLAMA LONGTEXT);";

// UTF-8 words with Turkish letters, so the byte counts words() aims at hold multi-byte characters.
const char* kWords[] = {"İstanbul", "Mohaç", "Çaldıran", "Kanunî", "Hüdavendigâr", "sefer", "antlaşma",
                        "divan", "vezir", "eyalet", "ğümüş", "şehzade", "Ürgüp", "kale", "ordu"};

// Appends pseudo-random words, each followed by a space, until the text holds at least `bytes`
// bytes, so it can overshoot by one word. A request of 0 gives an empty string. The seed is
// advanced in place, so calls that share it continue one sequence, and make() writes the same
// content on every run.
std::string words(unsigned& seed, std::size_t bytes)
{
    std::string s;
    while (s.size() < bytes) {
        // One linear congruential step. The word is picked from bits 16 and up, because the low
        // bits of such a generator repeat with a short period.
        seed = seed * 1103515245u + 12345u;
        s += kWords[(seed >> 16) % std::size(kWords)];
        s += ' ';
    }
    return s;
}

// Builds the content file in one transaction that is committed only at the end.
int make(const char* path, int rows)
{
    sqlite::Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // No journal and no syncing speed up the bulk load. A run that stops before the COMMIT can
    // leave the file partly written.
    db.exec(std::string("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;") + kSchema);
    unsigned seed = 1923;
    {
        sqlite::Statement insert(db, "INSERT INTO PADISAH VALUES (?, ?, ?, ?, '1500', '1560', '1520-1560', ?, ?)");
        // The 1 KB picture is refilled for each row from the shared seed. Each row therefore gets
        // different bytes, and the descriptions continue the same sequence afterwards.
        std::string picture(1024, '\0');
        for (int r = 0; r < rows; ++r) {
            for (char& c : picture)
                c = char(seed = seed * 1103515245u + 12345u);
            // For r = 0 the row is KODU 1, "Sultan 1", "Baba 0", "Anne 0". Dates and reign are the
            // same literals in every row.
            insert.bind(1, r + 1).bind(2, "Sultan " + std::to_string(r + 1)).bind(3, "Baba " + std::to_string(r));
            insert.bind(4, "Anne " + std::to_string(r)).bind(5, words(seed, 1000));
            insert.bindBlob(6, picture.data(), picture.size());
            insert.run();
        }
    }
    // Each name is about 20 bytes of words followed by the row index after the last space. Names
    // are therefore distinct within a table, which check() relies on when it keys DONEM rows by
    // name.
    for (const char* table : {"DONEM", "KRONOLOJI", "ONEMLIOLAY", "SAVASLAR", "ANTLASMA", "KISILER", "DEVLET"}) {
        sqlite::Statement insert(db, std::string("INSERT INTO ") + table + " VALUES (?, ?)");
        for (int r = 0; r < rows; ++r) {
            insert.bind(1, words(seed, 20) + std::to_string(r)).bind(2, words(seed, 1000));
            insert.run();
        }
    }
    db.exec("COMMIT");
    return 0;
}

struct Stats {
    double median, mean;
};

// Takes the vector by value, so sorting leaves the caller's series in its order. For an even size
// the upper middle is used: four values give index 2, the third smallest.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], std::accumulate(v.begin(), v.end(), 0.0) / double(v.size())};
}

// Accepts both a command result and a query result. Any other status prints the server's message,
// which already ends in a newline.
bool ok(PGresult* r)
{
    const auto s = PQresultStatus(r);
    const bool good = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!good)
        std::fprintf(stderr, "bench_pg: %s", PQresultErrorMessage(r));
    return good;
}

// Times one-row stores through libpq alone, with no data module involved.
int update(const char* conninfo, int n)
{
    PGconn* conn = PQconnectdb(conninfo);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "bench_pg: %s", PQerrorMessage(conn));
        return 1;
    }
    // Any one row will do. It is addressed by its ctid from here on.
    PGresult* r = PQexec(conn, "SELECT ctid::text FROM kronoloji LIMIT 1");
    if (!ok(r))
        return 1;
    std::string ctid = PQgetvalue(r, 0, 0);
    PQclear(r);
    r = PQprepare(conn, "store", "UPDATE kronoloji SET aciklama = $1 WHERE ctid = $2::tid RETURNING ctid::text", 2,
                  nullptr);
    if (!ok(r))
        return 1;
    PQclear(r);
    unsigned seed = 1071;
    // The text is generated before the clock starts, so only the round trips are timed. The result
    // is in microseconds.
    auto store = [&](bool transaction) {
        const std::string text = words(seed, 1000);
        const auto start = std::chrono::steady_clock::now();
        if (transaction)
            PQclear(PQexec(conn, "BEGIN"));
        const char* values[] = {text.c_str(), ctid.c_str()};
        PGresult* u = PQexecPrepared(conn, "store", 2, values, nullptr, nullptr, 0);
        // A store that matched no row, or more than one, ends the run with status 1.
        if (!ok(u) || PQntuples(u) != 1)
            std::exit(1);
        ctid = PQgetvalue(u, 0, 0);
        PQclear(u);
        if (transaction) {
            PGresult* c = PQexec(conn, "COMMIT");
            if (!ok(c))
                std::exit(1);
            PQclear(c);
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    // Fifty warm-up stores are not recorded.
    for (int i = 0; i < 50; ++i)
        store(true);
    std::vector<double> explicitTx, autocommit;
    // The two kinds alternate, so both series see the table in the same states as it grows.
    for (int i = 0; i < n; ++i) {
        explicitTx.push_back(store(true));
        autocommit.push_back(store(false));
    }
    const Stats a = stats(explicitTx), b = stats(autocommit);
    std::printf("UPDATE + COMMIT (BEGIN; UPDATE; COMMIT)  median %.0f us  mean %.0f us  (%d stores)\n", a.median,
                a.mean, n);
    std::printf("UPDATE alone (autocommit)                median %.0f us  mean %.0f us  (%d stores)\n", b.median,
                b.mean, n);
    PQfinish(conn);
    return 0;
}

// Installs a handler that prints any reported Error and exits with status 1, then builds a module
// on the server. The handler is set again on each call.
std::unique_ptr<TDataModule2> openModule(const char* conninfo)
{
    setErrorHandler([](const Error& e) {
        std::fprintf(stderr, "bench_pg: %s\n", qPrintable(e.message()));
        std::exit(1);
    });
    auto module = std::make_unique<TDataModule2>(ContentSource::server(QString::fromUtf8(conninfo)));
    module->build();
    return module;
}

int openBench(const char* conninfo, int n)
{
    std::vector<double> runs;
    long long rows = 0;
    // Only construction and build() are timed. The module is destroyed at the end of each
    // iteration, after its time has been taken.
    for (int i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto module = openModule(conninfo);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Reset on each run, so the reported row count is that of the last open.
        rows = 0;
        for (const Cursor* c : module->cursors())
            rows += c->recordCount();
    }
    std::string each;
    for (double r : runs)
        each += std::to_string(int(r)) + " ";
    std::printf("the data module opened on the server            median %.0f ms   (runs: %s; %lld rows)\n",
                stats(runs).median, each.c_str(), rows);
    return 0;
}

// Processor time of the whole process so far (every thread), ms.
double processorMs()
{
    // User plus system time of the process: seconds are scaled to microseconds, added to the
    // microsecond parts, then divided down to milliseconds.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

// Prepares the service and runs the event loop until its index is ready; ms.
// `asking`: how long prepare() itself held this thread (the copies taken);
// `processor`: the processor time the build took, all threads.
double buildIndex(SearchService& service, double* asking = nullptr, double* processor = nullptr)
{
    // Taken before prepare(), so the processor time covers both this thread's copying and the
    // worker's build.
    const double cpu = processorMs();
    QEventLoop loop;
    // A ready signal ends the loop, and a failed signal ends the process. Both are connected
    // before prepare() is called.
    QObject::connect(&service, &SearchService::ready, &loop, &QEventLoop::quit);
    QObject::connect(&service, &SearchService::failed, [](const QString& why) {
        std::fprintf(stderr, "bench_pg: %s\n", qPrintable(why));
        std::exit(1);
    });
    const auto start = std::chrono::steady_clock::now();
    service.prepare();
    if (asking)
        *asking = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    loop.exec();
    if (processor)
        *processor = processorMs() - cpu;
    // The total runs from before prepare() until ready, so it includes `asking`.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int searchBench(const char* conninfo, const char* file, int n)
{
    auto module = openModule(conninfo);
    // The copies "Ara" takes of the cursors, one a turn of the event loop.
    double longestCopy = 0;
    for (const SearchTopic& t : kSearchTopics) {
        for (const Cursor* c : module->cursors()) {
            if (c->tableName() != QLatin1String(t.table))
                continue;
            const auto start = std::chrono::steady_clock::now();
            const auto copy = c->copyColumns({c->findField(QString::fromLatin1(t.nameColumn))->index(),
                                              c->findField(QStringLiteral("ACIKLAMA"))->index()});
            longestCopy = std::max(longestCopy, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<double> server, onFile;
    // Sized in advance, because buildIndex() writes into them through pointers by index, while the
    // two time series are appended.
    std::vector<double> asking(static_cast<size_t>(n)), serverCpu(static_cast<size_t>(n)), fileCpu(static_cast<size_t>(n));
    qint64 serverKb = 0, fileKb = 0;
    for (int i = 0; i < n; ++i) {
        {
            // Resident size is read before the service is made and again while it still lives, so
            // the growth includes its index. Each run overwrites the value, so the last run's
            // growth is printed.
            const qint64 before = statusKb("VmRSS");
            SearchService service(module->cursors());
            server.push_back(buildIndex(service, &asking[size_t(i)], &serverCpu[size_t(i)]));
            serverKb = statusKb("VmRSS") - before;
        }
        {
            const qint64 before = statusKb("VmRSS");
            // The second index is built from the content file itself rather than from the cursors.
            SearchService service(QString::fromUtf8(file), QString());
            onFile.push_back(buildIndex(service, nullptr, &fileCpu[size_t(i)]));
            fileKb = statusKb("VmRSS") - before;
        }
    }
    const auto each = [](const std::vector<double>& runs) {
        std::string s;
        for (double r : runs)
            s += std::to_string(int(r)) + " ";
        return s;
    };
    long long rows = 0;
    for (const Cursor* c : module->cursors())
        rows += c->recordCount();
    std::printf("search index of the server's content (cursors) median %.0f ms, processor %.0f ms   (runs: %s; %lld rows; +%lld MB)\n",
                stats(server).median, stats(serverCpu).median, each(server).c_str(), rows, serverKb / 1024);
    std::printf("search index of the content file (in memory)   median %.0f ms, processor %.0f ms   (runs: %s; +%lld MB)\n",
                stats(onFile).median, stats(fileCpu).median, each(onFile).c_str(), fileKb / 1024);
    // A ratio above 1 means building from the server's cursors took longer than building from the
    // file.
    std::printf("server / file: %.2f (processor time: %.2f); the longest copy of one cursor on the interface "
                "thread: %.1f ms (the first, in prepare(): median %.1f ms)\n",
                stats(server).median / stats(onFile).median, stats(serverCpu).median / stats(fileCpu).median,
                longestCopy, stats(asking).median);
    return 0;
}

int storeBench(const char* conninfo, int n)
{
    auto module = openModule(conninfo);
    Cursor& c = module->kronot;
    Field* description = c.fieldByName(QStringLiteral("ACIKLAMA"));
    unsigned seed = 1071;
    auto once = [&] {
        const QString text = QString::fromStdString(words(seed, 1000));
        const auto start = std::chrono::steady_clock::now();
        c.edit();
        description->setValue(text);
        c.post();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    // As in update(), 50 warm-up stores are not timed.
    for (int i = 0; i < 50; ++i)
        once();
    std::vector<double> runs;
    for (int i = 0; i < n; ++i)
        runs.push_back(once());
    const Stats s = stats(runs);
    std::printf("a store through the cursor (edit, set, post)   median %.0f us  mean %.0f us  (%d stores)\n",
                s.median, s.mean, n);
    return 0;
}

// FNV-1a: the same number for the same text in every process.
std::string digest(const QString& text)
{
    // Hashes the UTF-8 bytes. The logs carry these fixed-width 16-digit hex tokens instead of the
    // texts, so a line splits on spaces. The buffer has 17 places so the terminator fits.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text.toUtf8()) {
        h ^= std::uint8_t(c);
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

int client(const char* conninfo, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::string openError;
    setErrorHandler([&](const Error& e) {
        if (openError.empty())
            openError = e.message().toStdString();
    });
    using Clock = std::chrono::steady_clock;
    // Converts the fractional seconds into the clock's own duration type.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int sequence = 0;
    while (Clock::now() < end) {
        openError.clear();
        auto start = Clock::now();
        auto module = std::make_unique<TDataModule2>(ContentSource::server(QString::fromUtf8(conninfo)));
        module->build();
        const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!openError.empty()) {
            // Newlines become spaces, because check() reads one entry per line.
            for (char& c : openError)
                if (c == '\n')
                    c = ' ';
            std::printf("OPENFAILED %s\n", openError.c_str());
            std::fflush(stdout);
            // Waits 100 ms before the next open after a failed one.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        std::printf("OPENED %.1f\n", openMs);
        Cursor& c = module->donemt;
        Field* description = c.fieldByName(QStringLiteral("ACIKLAMA"));
        // Between 1 and 4 stores per open. The loop leaves early once the time is up.
        const int stores = 1 + int(random() % 4);
        for (int i = 0; i < stores && Clock::now() < end; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            // Picks a 1-based record: with 3 records, random() % 3 gives 0..2 and so rows 1..3.
            // The max() keeps the modulus from being zero when the cursor is empty.
            c.setRecNo(1 + int(random() % unsigned(std::max(1, c.recordCount()))));
            // The row name is logged in hex, so a name that contains spaces stays one token.
            const QString row = c.fieldValue(0).toString();
            // Holds the digest of the value this client saw before editing. Together with the
            // token it left, this forms one link of the row's chain in check().
            const std::string before = digest(description->value().toString());
            // The token is unique within this client. It is unique across clients when their seeds
            // differ, so every landed store leaves a value that no other store leaves.
            const QString token = QStringLiteral("istemci %1 kayıt %2").arg(seed).arg(++sequence);
            start = Clock::now();
            try {
                c.edit();
                description->setValue(token);
                c.post();
                // The fields are written in the order check() reads them: ms, found, left, row.
                std::printf("LANDED %.1f %s %s %s\n",
                            std::chrono::duration<double, std::milli>(Clock::now() - start).count(), before.c_str(),
                            digest(token).c_str(), row.toUtf8().toHex().constData());
            } catch (const Error& e) {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                const QString why = e.message();
                // Errors are sorted by their message text. The cursor is cancelled before the next
                // store is tried.
                const char* kind = why.startsWith(QStringLiteral("Row cannot be located")) ? "REFUSED"
                    : why.contains(QStringLiteral("lock timeout"))                         ? "LOCKTIMEOUT"
                                                                                           : "FAILED";
                std::printf("%s %.1f %s\n", kind, ms, why.simplified().toUtf8().constData());
                c.cancel();
            }
        }
        // Flushed once per open, so the log is complete up to the last finished cycle.
        std::fflush(stdout);
    }
    return 0;
}

int check(const char* conninfo, const char* file, const std::vector<std::string>& logs)
{
    // By row (its name, hex): the loaded value, the stores that landed (what
    // each found -> what it left), the value the server holds.
    std::map<std::string, std::string> loaded, final;
    {
        // Keyed like the LANDED lines: the name in hex, the description as its digest.
        sqlite::Connection db(file, SQLITE_OPEN_READONLY);
        sqlite::Statement rows(db, "SELECT DONEM, ACIKLAMA FROM DONEM");
        while (rows.step())
            loaded[QByteArray::fromStdString(rows.text(0)).toHex().toStdString()] =
                digest(QString::fromStdString(rows.text(1)));
    }
    PGconn* conn = PQconnectdb(conninfo);
    // Unquoted identifiers are folded to lower case by PostgreSQL, so these match the tables
    // loaded from the upper-case schema.
    PGresult* r = PQexec(conn, "SELECT donem, aciklama FROM donem");
    if (PQstatus(conn) != CONNECTION_OK || !ok(r))
        return 1;
    for (int i = 0; i < PQntuples(r); ++i)
        final[QByteArray(PQgetvalue(r, i, 0)).toHex().toStdString()] = digest(QString::fromUtf8(PQgetvalue(r, i, 1)));
    PQclear(r);
    PQfinish(conn);

    std::map<std::string, std::map<std::string, std::string>> chains;   // row -> found -> left
    std::map<std::string, int> counts;
    std::vector<double> opens, landed, refused;
    int problems = 0;
    for (const std::string& log : logs) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string kind;
            double ms = 0;
            // For OPENFAILED lines the second token is text, so `ms` stays 0. Such lines, and
            // FAILED lines, fall to the last branch and count as problems.
            words >> kind >> ms;
            ++counts[kind];
            if (kind == "OPENED")
                opens.push_back(ms);
            else if (kind == "REFUSED" || kind == "LOCKTIMEOUT")
                refused.push_back(ms);
            else if (kind == "LANDED") {
                landed.push_back(ms);
                std::string found, left, row;
                words >> found >> left >> row;
                // A second store whose found value is already in the chain means two clients
                // edited the same value and both landed, so one overwrote the other.
                if (!chains[row].emplace(found, left).second) {
                    std::printf("LOST UPDATE: two stores of row %s landed on the same value\n", row.c_str());
                    ++problems;
                }
            } else {
                std::printf("%s: %s\n", log.c_str(), line.c_str());
                ++problems;
            }
        }
    }
    // Example: loaded A, stores A→B and B→C, server holds C. The walk visits {A, B} and ends at C,
    // so the row passes. Had a store C→D also landed, the walk would end at D ≠ C. A row with no
    // stores passes only if the server still holds the loaded value.
    for (const auto& [row, value] : final) {
        // From the loaded value along the landed stores: every one of them
        // passed, ending at what the server holds.
        const auto& chain = chains[row];
        // A row the file lacks starts at "?". No digest equals "?", so any store on such a row
        // falls outside the chain.
        std::string at = loaded.count(row) ? loaded[row] : "?";
        std::set<std::string> seen;
        // The `seen` set stops the walk if the links form a cycle.
        while (chain.count(at) && seen.insert(at).second)
            at = chain.at(at);
        if (seen.size() != chain.size() || at != value) {
            std::printf("row %s: %zu stores landed, %zu of them in one chain from the loaded value; "
                        "the server holds %s, the chain ends at %s\n",
                        row.c_str(), chain.size(), seen.size(), value.c_str(), at.c_str());
            ++problems;
        }
    }
    if (final.size() != loaded.size()) {
        std::printf("the server holds %zu rows, %zu were loaded\n", final.size(), loaded.size());
        ++problems;
    }
    // Takes a copy to sort. The 95% index is size * 95 / 100, so with 20 values it is index 19,
    // the maximum.
    auto show = [](const char* what, std::vector<double> v) {
        if (v.empty())
            return std::printf("%-26s none\n", what), void();
        const Stats s = stats(v);
        std::sort(v.begin(), v.end());
        std::printf("%-26s %6zu   median %7.1f ms  mean %7.1f ms  95%% %7.1f ms  max %7.1f ms\n", what, v.size(),
                    s.median, s.mean, v[v.size() * 95 / 100], v.back());
    };
    show("opens", opens);
    show("stores landed", landed);
    show("stores refused", refused);
    std::printf("of the refused: %d by a change since the open, %d by the lock timeout; %d opens failed\n",
                counts["REFUSED"], counts["LOCKTIMEOUT"], counts["OPENFAILED"]);
    std::printf("%zu rows: every landed store in its row's chain, each row as its last store left it: %s\n",
                final.size(), problems ? "NO" : "yes");
    // Exits with status 1 if any line, chain or row count failed.
    return problems ? 1 : 0;
}

}

int main(int argc, char** argv)
{
    // The Qt application must exist before the data module and the event loops in buildIndex() are
    // used.
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    // Each mode needs its exact argument count. Anything else prints the usage and returns 2.
    if (mode == "open" && argc == 4)
        return openBench(argv[2], std::atoi(argv[3]));
    if (mode == "search" && argc == 5)
        return searchBench(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "store" && argc == 4)
        return storeBench(argv[2], std::atoi(argv[3]));
    if (mode == "make" && argc == 4)
        return make(argv[2], std::atoi(argv[3]));
    if (mode == "update" && argc == 4)
        return update(argv[2], std::atoi(argv[3]));
    if (mode == "client" && argc == 5)
        return client(argv[2], std::atof(argv[3]), unsigned(std::atoi(argv[4])));
    // check takes every argument after FILE as a log path. Zero logs are accepted, and then only
    // the chains of rows with no stores are checked.
    if (mode == "check" && argc >= 4)
        return check(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    std::fprintf(stderr, "usage: bench_pg make FILE ROWS | bench_pg update|open|store CONNINFO N\n"
                         "       bench_pg client CONNINFO SECONDS SEED | bench_pg check CONNINFO FILE LOG...\n");
    return 2;
}

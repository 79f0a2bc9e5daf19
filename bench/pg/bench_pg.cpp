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

#include "datamodule.h"
#include "sqlitedb.h"

#include <QCoreApplication>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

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

const char* kWords[] = {"İstanbul", "Mohaç", "Çaldıran", "Kanunî", "Hüdavendigâr", "sefer", "antlaşma",
                        "divan", "vezir", "eyalet", "ğümüş", "şehzade", "Ürgüp", "kale", "ordu"};

std::string words(unsigned& seed, std::size_t bytes)
{
    std::string s;
    while (s.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        s += kWords[(seed >> 16) % std::size(kWords)];
        s += ' ';
    }
    return s;
}

int make(const char* path, int rows)
{
    sqlite::Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec(std::string("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;") + kSchema);
    unsigned seed = 1923;
    {
        sqlite::Statement insert(db, "INSERT INTO PADISAH VALUES (?, ?, ?, ?, '1500', '1560', '1520-1560', ?, ?)");
        std::string picture(1024, '\0');
        for (int r = 0; r < rows; ++r) {
            for (char& c : picture)
                c = char(seed = seed * 1103515245u + 12345u);
            insert.bind(1, r + 1).bind(2, "Sultan " + std::to_string(r + 1)).bind(3, "Baba " + std::to_string(r));
            insert.bind(4, "Anne " + std::to_string(r)).bind(5, words(seed, 1000));
            insert.bindBlob(6, picture.data(), picture.size());
            insert.run();
        }
    }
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

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], std::accumulate(v.begin(), v.end(), 0.0) / double(v.size())};
}

bool ok(PGresult* r)
{
    const auto s = PQresultStatus(r);
    const bool good = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!good)
        std::fprintf(stderr, "bench_pg: %s", PQresultErrorMessage(r));
    return good;
}

int update(const char* conninfo, int n)
{
    PGconn* conn = PQconnectdb(conninfo);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "bench_pg: %s", PQerrorMessage(conn));
        return 1;
    }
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
    auto store = [&](bool transaction) {
        const std::string text = words(seed, 1000);
        const auto start = std::chrono::steady_clock::now();
        if (transaction)
            PQclear(PQexec(conn, "BEGIN"));
        const char* values[] = {text.c_str(), ctid.c_str()};
        PGresult* u = PQexecPrepared(conn, "store", 2, values, nullptr, nullptr, 0);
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
    for (int i = 0; i < 50; ++i)
        store(true);
    std::vector<double> explicitTx, autocommit;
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
    for (int i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto module = openModule(conninfo);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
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

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "open" && argc == 4)
        return openBench(argv[2], std::atoi(argv[3]));
    if (mode == "store" && argc == 4)
        return storeBench(argv[2], std::atoi(argv[3]));
    if (mode == "make" && argc == 4)
        return make(argv[2], std::atoi(argv[3]));
    if (mode == "update" && argc == 4)
        return update(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: bench_pg make FILE ROWS | bench_pg update|open|store CONNINFO N\n");
    return 2;
}

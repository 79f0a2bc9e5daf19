// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Search benchmarks on a generated content file: every content table with N
// rows (100,000 by default: about 1 GB) of names and descriptions of about
// 1.25 KB drawn from the words of the demo content, at their frequencies.
//
//   BuildBare     a bare FTS5 build of the same names and descriptions, FTS5's
//                 default tokenizer, the same pragmas and batches
//   BuildIndex    the search index built by the program's worker thread while
//                 this (interface) thread runs its event loop; counters:
//                 vs_bare (time against BuildBare, same run), cpu_vs_bare
//                 (processor time against BuildBare's) and max_pause_ms
//                 (the event loop's longest pause)
//   BuildIndexHere the same build on this thread, at its priority (BuildIndex
//                 runs below it): time and processor time against BuildBare;
//                 disk_mb and disk_vs_text: the index file and its log, and
//                 their size against the UTF-8 bytes of the texts indexed
//   Query/<text>  the first page (50 results) of a query on that index
//   WhileBuilding the search window opened on a file without an index, as
//                 "Ara" does it: the build started, a word typed letter by
//                 letter (one every 150 ms) 2 s later, the query run again
//                 at every progress report; progress_ms: from the opening to
//                 the first progress report with a size; results_ms: from the
//                 first letter to the first results; results: how many

#include "contentschema.h"
#include "searchindex.h"
#include "searchquery.h"
#include "searchservice.h"
#include "topics.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPage = 50;
constexpr int kDescriptionBytes = 1250;

QString benchDir()
{
    const QByteArray dir = qgetenv("KESTUVA_BENCH_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral("bench-search") : QString::fromLocal8Bit(dir)).absolutePath();
}

int rowsPerTable()
{
    const int n = qEnvironmentVariableIntValue("KESTUVA_BENCH_ROWS");
    return n > 0 ? n : 100000;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Every word of the demo content, as often as it occurs there.
QList<QByteArray> demoWords()
{
    QList<QByteArray> words;
    const QRegularExpression split(QStringLiteral("[\\s]+"));
    for (const QFileInfo& f : QDir(QStringLiteral(KESTUVA_DEMO_DIR)).entryInfoList({QStringLiteral("*.txt")})) {
        QFile file(f.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line.startsWith(u'#') || line.startsWith(QStringLiteral("==")))
                continue;
            for (const QString& w : line.split(split, Qt::SkipEmptyParts))
                words.append(w.toUtf8());
        }
    }
    return words;
}

QByteArray textOf(QRandomGenerator& gen, const QList<QByteArray>& words, int bytes)
{
    QByteArray s;
    s.reserve(bytes + 64);
    while (s.size() < bytes) {
        s += words[gen.bounded(int(words.size()))];
        s += ' ';
    }
    return s;
}

// The content file, made once and kept in the bench folder.
QString contentFile()
{
    const int rows = rowsPerTable();
    QDir().mkpath(benchDir());
    const QString path = benchDir() + QStringLiteral("/kestuva-%1.dat").arg(rows);
    if (QFile::exists(path))
        return path;
    const QList<QByteArray> words = demoWords();
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(partial).constData(), &db), db);
    const std::string schema = std::string("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;") + kContentSchema;
    check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db);
    QRandomGenerator gen(20261217u);
    for (const SearchTopic& t : kSearchTopics) {
        const bool sultans = QByteArray(t.table) == "PADISAH";
        const QByteArray sql = sultans ? QByteArray("INSERT INTO PADISAH(KODU, ADI, ACIKLAMA) VALUES(?3, ?1, ?2)")
                                       : QByteArray("INSERT INTO ") + t.table + " VALUES(?1, ?2)";
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db);
        for (int i = 0; i < rows; ++i) {
            const QByteArray name = textOf(gen, words, 20).trimmed().left(50);
            const QByteArray body = textOf(gen, words, kDescriptionBytes);
            sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, body.constData(), int(body.size()), SQLITE_TRANSIENT);
            if (sultans)
                sqlite3_bind_int(s, 3, i + 1);
            check(sqlite3_step(s), db);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    QFile::rename(partial, path);
    return path;
}

// The UTF-8 bytes of the names and descriptions indexed.
qint64 textBytes(const QString& content)
{
    static qint64 bytes = -1;
    if (bytes >= 0)
        return bytes;
    bytes = 0;
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(content).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    for (const SearchTopic& t : kSearchTopics) {
        const QByteArray sql = QByteArray("SELECT sum(length(CAST(\"") + t.nameColumn + "\" AS BLOB))) + sum(length(CAST(ACIKLAMA AS BLOB))) FROM " + t.table;
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db);
        if (sqlite3_step(s) == SQLITE_ROW)
            bytes += sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return bytes;
}

double bareSeconds = 0;
double bareCpuSeconds = 0;

// Processor time of the whole process (every thread), in seconds: on a
// machine shared with other work, a steadier measure than the clock.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The same rows through FTS5's default tokenizer: read with one connection,
// written with another, in batches as the index builder does.
void BuildBare(benchmark::State& state)
{
    const QString content = contentFile();
    const QString target = benchDir() + QStringLiteral("/bare.db");
    for (auto _ : state) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(target + QLatin1String(suffix));
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        sqlite3* in = nullptr;
        sqlite3* out = nullptr;
        check(sqlite3_open_v2(QFile::encodeName(content).constData(), &in, SQLITE_OPEN_READONLY, nullptr), in);
        check(sqlite3_open(QFile::encodeName(target).constData(), &out), out);
        check(sqlite3_exec(out, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536;"
                                "CREATE VIRTUAL TABLE t USING fts5(name, body); BEGIN",
                           nullptr, nullptr, nullptr),
              out);
        sqlite3_stmt* add = nullptr;
        check(sqlite3_prepare_v2(out, "INSERT INTO t(name, body) VALUES(?1, ?2)", -1, &add, nullptr), out);
        int batch = 0;
        for (const SearchTopic& t : kSearchTopics) {
            const QByteArray sql = QByteArray("SELECT rowid, \"") + t.nameColumn + "\", ACIKLAMA FROM " + t.table;
            sqlite3_stmt* read = nullptr;
            check(sqlite3_prepare_v2(in, sql.constData(), -1, &read, nullptr), in);
            while (sqlite3_step(read) == SQLITE_ROW) {
                sqlite3_bind_text(add, 1, reinterpret_cast<const char*>(sqlite3_column_text(read, 1)),
                                  sqlite3_column_bytes(read, 1), SQLITE_STATIC);
                sqlite3_bind_text(add, 2, reinterpret_cast<const char*>(sqlite3_column_text(read, 2)),
                                  sqlite3_column_bytes(read, 2), SQLITE_STATIC);
                check(sqlite3_step(add), out);
                sqlite3_reset(add);
                if (++batch == 5000) {
                    batch = 0;
                    check(sqlite3_exec(out, "COMMIT; BEGIN", nullptr, nullptr, nullptr), out);
                }
            }
            sqlite3_finalize(read);
        }
        sqlite3_finalize(add);
        check(sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr), out);
        sqlite3_close(out);
        sqlite3_close(in);
        bareSeconds = timer.nsecsElapsed() / 1e9;
        bareCpuSeconds = processCpuSeconds() - cpu;
        state.SetIterationTime(bareSeconds);
        state.counters["cpu_s"] = bareCpuSeconds;
    }
}

QString indexLocation;

void BuildIndex(benchmark::State& state)
{
    const QString content = contentFile();
    const QString folder = benchDir() + QStringLiteral("/cache");
    for (auto _ : state) {
        QDir(folder).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        SearchService service(content, folder);
        QEventLoop loop;
        QObject::connect(&service, &SearchService::ready, &loop, &QEventLoop::quit);
        QObject::connect(&service, &SearchService::failed, &loop, [&loop](const QString& m) {
            std::fprintf(stderr, "%s\n", qPrintable(m));
            loop.quit();
        });
        // The interface thread's longest pause: the largest gap between the
        // ticks of a 5 ms timer beyond its interval.
        qint64 maxPause = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            maxPause = std::max(maxPause, sinceTick.elapsed() - 5);
            sinceTick.restart();
        });
        tick.start(5);
        service.prepare();
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpuSeconds = processCpuSeconds() - cpu;
        state.SetIterationTime(seconds);
        state.counters["max_pause_ms"] = double(maxPause);
        state.counters["cpu_s"] = cpuSeconds;
        if (bareSeconds > 0) {
            state.counters["vs_bare"] = seconds / bareSeconds;
            state.counters["cpu_vs_bare"] = cpuSeconds / bareCpuSeconds;
        }
    }
    indexLocation = search::SearchIndex::indexFileName(content, folder);
}

// The same build on this thread at its own priority, as BuildBare runs: the
// two compare on equal terms on a machine busy with other work.
void BuildIndexHere(benchmark::State& state)
{
    const QString content = contentFile();
    const QString folder = benchDir() + QStringLiteral("/cache-here");
    for (auto _ : state) {
        QDir(folder).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        search::SearchIndex index(content, folder);
        index.open();
        index.build([](qint64, qint64) { return true; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        // Disk: the index file and its log against the UTF-8 text indexed.
        const QString file = search::SearchIndex::indexFileName(content, folder);
        const double disk = double(QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size());
        state.counters["disk_mb"] = disk / 1e6;
        state.counters["disk_vs_text"] = disk / double(textBytes(content));
        state.counters["cpu_s"] = processCpuSeconds() - cpu;
        if (bareSeconds > 0) {
            state.counters["vs_bare"] = seconds / bareSeconds;
            state.counters["cpu_vs_bare"] = (processCpuSeconds() - cpu) / bareCpuSeconds;
        }
    }
}

void WhileBuilding(benchmark::State& state)
{
    const QString content = contentFile();
    const QString folder = benchDir() + QStringLiteral("/cache-while");
    const QString word = QStringLiteral("savaş");
    for (auto _ : state) {
        QDir(folder).removeRecursively();
        QElapsedTimer sinceOpened;
        sinceOpened.start();
        SearchService service(content, folder);
        qint64 progressMs = -1, resultsMs = -1, firstKey = -1;
        qsizetype found = 0;
        QString typed;
        QEventLoop loop;
        QObject::connect(&service, &SearchService::progress, &loop, [&](qint64, qint64 total) {
            if (progressMs < 0 && total > 0)
                progressMs = sinceOpened.elapsed();
            if (!typed.isEmpty())
                service.search(typed, kPage);
        });
        QObject::connect(&service, &SearchService::results, &loop,
                         [&](const QString& text, const QList<search::Result>& results, bool, const QString&) {
                             if (text == typed && !results.isEmpty() && resultsMs < 0) {
                                 resultsMs = sinceOpened.elapsed() - firstKey;
                                 found = results.size();
                                 loop.quit();
                             }
                         });
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, &loop, [&] {
            if (firstKey < 0)
                firstKey = sinceOpened.elapsed();
            if (typed.size() < word.size())
                typed = word.left(typed.size() + 1);
            service.search(typed, kPage);
            keys.start(150);
        });
        keys.setSingleShot(true);
        keys.start(2000);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        service.prepare();
        loop.exec();
        state.SetIterationTime(sinceOpened.elapsed() / 1e3);
        state.counters["progress_ms"] = double(progressMs);
        state.counters["results_ms"] = double(resultsMs);
        state.counters["results"] = double(found);
    }
}

void Query(benchmark::State& state, const char* text)
{
    if (indexLocation.isEmpty()) {
        // An index an earlier run built, when BuildIndex is left out.
        const QString kept = search::SearchIndex::indexFileName(contentFile(), benchDir() + QStringLiteral("/cache"));
        if (!QFile::exists(kept)) {
            state.SkipWithError("no index: run BuildIndex");
            return;
        }
        indexLocation = kept;
    }
    const search::Connection reader = search::SearchIndex::openReader(indexLocation);
    const search::Query query = search::parseQuery(QString::fromUtf8(text));
    qsizetype results = 0;
    for (auto _ : state) {
        const QList<search::Result> page = search::find(reader, query, kPage);
        results = page.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = double(results);
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "content file: %s, %lld bytes of text\n", qPrintable(contentFile()), textBytes(contentFile()));
    benchmark::RegisterBenchmark("BuildBare", BuildBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BuildIndex", BuildIndex)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BuildIndexHere", BuildIndexHere)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("WhileBuilding", WhileBuilding)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    // One word (common, rare), two words, prefixes as typed, a phrase, ASCII
    // spellings of Turkish words.
    for (const char* text : {"savaş", "ordusu", "kuşatması", "kusatmasi", "osmanlı ordusu", "padiş", "padis", "sad", "sava",
                             "\"büyük bir\"", "\"osmanlı devleti\"", "mohac", "istanbul'un fethi", "yeniceri"})
        benchmark::RegisterBenchmark((std::string("Query/") + text).c_str(), Query, text)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline window's goals: opening on the demo content (<= 100 ms) and on
// 8 x 100,000 entries (<= 1 s, the interface thread never held > 50 ms), a
// frame at 100,000 marks and more (<= 16 ms), and the entries of each lane of
// the demo content that found a year.
#include "contentschema.h"
#include "datamodule.h"
#include "timelinef.h"
#include "timelineloader.h"
#include "timelineview.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

QString benchDir()
{
    const QByteArray dir = qgetenv("KESTUVA_BENCH_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral("bench-timeline") : QString::fromLocal8Bit(dir)).absolutePath();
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

QString demoFile()
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/kestuva.dat");
    if (!QFile::exists(path) && QProcess::execute(QStringLiteral(KESTUVA_DEMO_BUILDER), {path}) != 0) {
        std::fprintf(stderr, "the demo builder failed\n");
        std::abort();
    }
    return path;
}

// A name with a date in one of the forms the content uses; one in ten has
// none, its description opening with the year instead.
QByteArray datedName(QRandomGenerator& gen, int i, int lane, int& leadingYear)
{
    const int year = 1250 + int(gen.bounded(700));
    leadingYear = 0;
    const QByteArray n = QByteArray::number(i);
    switch (lane == 1 ? 4 + int(gen.bounded(2)) : int(gen.bounded(10))) {
    case 0: return n + " Olay";
    case 1: return QByteArray::number(year) + " Kayıt " + n;
    case 2: return "Savaş " + n + " (" + QByteArray::number(year) + "-" + QByteArray::number(year + int(gen.bounded(5))) + ")";
    case 3: return "Anlaşma " + n + " (y. " + QByteArray::number(year) + ")";
    case 4: return "Dönem " + n + " (" + QByteArray::number(year) + "-" + QByteArray::number(year + 10 + int(gen.bounded(150))) + ")";
    case 5: return "Dönem " + n + " (" + QByteArray::number(year / 100 + 1) + ". yüzyıl)";
    default: leadingYear = year; return "Ad " + n + " (" + QByteArray::number(year) + ")";
    }
}

// The generated content file, made once and kept in the bench folder: eight
// tables of `rows` entries with descriptions of some 1,250 bytes (1 GB at
// 100,000 rows).
QString bigFile()
{
    const int rows = rowsPerTable();
    QDir().mkpath(benchDir());
    const QString path = benchDir() + QStringLiteral("/kestuva-%1.dat").arg(rows);
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(partial).constData(), &db), db);
    const std::string schema = std::string("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;") + kContentSchema;
    check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db);
    QRandomGenerator gen(20261217u);
    QByteArray filler;
    while (filler.size() < 1250)
        filler += "Osmanlı ordusu uzun bir kuşatmadan sonra kaleyi aldı ve sınır boyunca ilerledi. ";
    const char* tables[] = {"DONEM", "KRONOLOJI", "ONEMLIOLAY", "SAVASLAR", "ANTLASMA", "KISILER", "DEVLET"};
    int lane = 1;
    for (const char* table : tables) {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, (QByteArray("INSERT INTO ") + table + " VALUES(?1, ?2)").constData(), -1, &s, nullptr), db);
        for (int i = 0; i < rows; ++i) {
            int leading = 0;
            QByteArray name = datedName(gen, i, lane, leading);
            QByteArray body = filler;
            if (gen.bounded(10) == 0) {   // no year in the name: the description opens with it
                name = "Ad " + QByteArray::number(i);
                body = QByteArray::number(1250 + int(gen.bounded(700))) + ": " + filler;
            }
            sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, body.constData(), int(body.size()), SQLITE_TRANSIENT);
            check(sqlite3_step(s), db);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        ++lane;
    }
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO PADISAH(KODU, ADI, DOGUMU, OLUMU, SALTANATI, ACIKLAMA) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                             -1, &s, nullptr),
          db);
    for (int i = 0; i < rows; ++i) {
        const int born = 1250 + int(gen.bounded(650));
        const int from = born + 15 + int(gen.bounded(30));
        const int to = from + int(gen.bounded(30));
        const QByteArray name = "Padişah " + QByteArray::number(i);
        const QByteArray birth = i % 7 == 0 ? QByteArray::number(born / 10 * 10) + "'ler" : QByteArray::number(born) + ", İstanbul";
        const QByteArray death = QByteArray::number(to + int(gen.bounded(10))) + ", Edirne";
        const QByteArray reign = i % 5 == 0 ? QByteArray::number(from) + "-" + QByteArray::number(from + 2) + ", "
                + QByteArray::number(from + 5) + "-" + QByteArray::number(to + 5)
                                            : QByteArray::number(from) + "-" + QByteArray::number(to);
        sqlite3_bind_int(s, 1, i + 1);
        sqlite3_bind_text(s, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, birth.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, death.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, reign.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, filler.constData(), int(filler.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    QFile::rename(partial, path);
    return path;
}

// Processor time of the whole process (every thread), in milliseconds: on a
// machine shared with other work, a steadier measure than the clock.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Processor time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Opening {
    double ms = 0;               // from the window's making to its first frame with the content
    double cpuMs = 0;            // processor time meanwhile, every thread
    double interfaceCpuMs = 0;   // of which the interface thread's
    double longestPauseMs = 0;
    // The same pause counted in the interface thread's own processor time:
    // what the program held it for, whatever else the machine ran meanwhile.
    double longestPauseCpuMs = 0;
    int progressReports = 0;
    std::shared_ptr<const timeline::Content> content;
};

// Opens the timeline window on a content file already opened by the data
// module (as at the program's start), and watches the interface thread: a
// timer of 1 ms notes the longest time between its calls.
Opening openWindow()
{
    Opening o;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    double lastCpu = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        o.longestPauseMs = std::max(o.longestPauseMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
        const double cpu = threadCpuMs();
        o.longestPauseCpuMs = std::max(o.longestPauseCpuMs, cpu - lastCpu);
        lastCpu = cpu;
    });
    clock.start();
    const double cpuStart = processCpuMs();
    const double threadCpuAtStart = threadCpuMs();
    Ttimelinef window;
    window.build();
    o.longestPauseMs = clock.nsecsElapsed() / 1e6;   // build() runs before the loop
    QObject::connect(window.loader(), &timeline::Loader::progress, [&o] { ++o.progressReports; });
    window.resize(1280, 720);
    window.show();
    o.longestPauseCpuMs = threadCpuMs() - threadCpuAtStart;
    sinceTick.start();
    lastCpu = threadCpuMs();
    tick.start();
    QEventLoop loop;
    QObject::connect(window.loader(), &timeline::Loader::ready, &loop, &QEventLoop::quit);
    if (window.loader()->busy())
        loop.exec();
    window.View1->repaint();
    o.ms = clock.nsecsElapsed() / 1e6;
    o.cpuMs = processCpuMs() - cpuStart;
    o.interfaceCpuMs = threadCpuMs() - threadCpuAtStart;
    tick.stop();
    o.content = window.loader()->content();
    return o;
}

void OpenDemo(benchmark::State& state)
{
    TDataModule2 module(demoFile());
    DataModule2 = &module;
    module.build();
    Opening o;
    for (auto _ : state) {
        o = openWindow();
        state.SetIterationTime(o.ms / 1000);
    }
    state.counters["longest_pause_ms"] = o.longestPauseMs;
    state.counters["longest_pause_cpu_ms"] = o.longestPauseCpuMs;
    state.counters["process_cpu_ms"] = o.cpuMs;
    // How many entries of each lane found a year, of how many.
    const char* names[] = {"sultans", "periods", "wars", "treaties", "events", "chronology", "persons"};
    for (int lane = 0; lane < timeline::LaneCount; ++lane) {
        state.counters[std::string(names[lane]) + "_placed"] = o.content->placed[lane];
        state.counters[std::string(names[lane]) + "_total"] = o.content->total[lane];
    }
    state.counters["marks"] = double(o.content->marks.size());
    DataModule2 = nullptr;
}

std::unique_ptr<TDataModule2> bigModule;
std::shared_ptr<const timeline::Content> bigContent;

void OpenBig(benchmark::State& state)
{
    if (!bigModule) {
        bigModule = std::make_unique<TDataModule2>(bigFile());
        DataModule2 = bigModule.get();
        bigModule->build();
    }
    Opening o;
    for (auto _ : state) {
        o = openWindow();
        state.SetIterationTime(o.ms / 1000);
    }
    bigContent = o.content;
    state.counters["longest_pause_ms"] = o.longestPauseMs;
    state.counters["longest_pause_cpu_ms"] = o.longestPauseCpuMs;
    state.counters["process_cpu_ms"] = o.cpuMs;
    state.counters["interface_cpu_ms"] = o.interfaceCpuMs;
    state.counters["progress_reports"] = o.progressReports;
    state.counters["entries"] = double(o.content->entries.size());
    state.counters["marks"] = double(o.content->marks.size());
    state.counters["unknown"] = double(o.content->unknown.size());
}

// A frame of the timeline at 1280 x 720 with the generated content's marks:
// the whole span, a century, a decade; each frame after a step of panning.
void Frame(benchmark::State& state, double years)
{
    if (!bigContent) {
        state.SkipWithError("OpenBig first");
        return;
    }
    TimelineView view;
    view.resize(1280, 720);
    view.setContent(bigContent);
    const auto [from, to] = view.wholeSpan();
    const double width = std::min(years, to - from);
    double start = from + (to - from - width) / 2;
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    int drawn = 0;
    double longest = 0;
    for (auto _ : state) {
        start += width * 0.05;
        if (start + width > to)
            start = from;
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        drawn = view.render(p, image.rect(), start, start + width);
        p.end();
        const double ms = t.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["marks"] = double(bigContent->marks.size());
    state.counters["drawn"] = drawn;
    state.counters["longest_ms"] = longest;
}

}   // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("OpenDemo", OpenDemo)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenBig", OpenBig)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (double years : {1000.0, 100.0, 10.0})
        benchmark::RegisterBenchmark(("Frame/" + std::to_string(int(years)) + "years").c_str(), Frame, years)
            ->Iterations(30)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bigContent.reset();
    DataModule2 = nullptr;
    bigModule.reset();
    return 0;
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Content-data benchmarks on generated files: every topic table with N rows of
// Turkish names and descriptions of about 1 KB, 36 sultans with portraits.
//
//   OpenCursor/N       a shared cursor reading its whole table (KISILER)
//   BareStep/N         a bare sqlite3_step loop over the same SELECT
//   LocatePrefix/N     one keystroke of a lookup box, the index already built
//   FirstKeystroke/N   the first keystroke in a lookup box after the cursor
//                      opened as the data module opens it (its name field's
//                      search index made while the rows are read)
//   SearchIndex/N      making a search index: the first locate on a field
//                      that was not made a search field
//   OpenSortedCursor/N opening DEVLET's cursor, which sorts its rows by name
//   NextPrior/N        one next and one prior
//   RecNo/N, SetRecNo/N
//   DataModuleMemory/N peak memory of building the data module and every
//                      name index, against the file's size (counter peak/file)
//   OpenRatio/N        building the data module on the file (8 tables of N rows;
//                      "settled": until the file's image, copied after the
//                      tables were read, is complete too),
//                      in turns with three references in the same run: reading
//                      the file into freshly allocated memory, a scan of every
//                      table through the SQLite C API (every column of every row)
//                      and the sqlite3 shell printing every table to /dev/null;
//                      counters give the times (best of the rounds), their
//                      ratios and the module's peak memory against the file
//   OpenThreads/N/T    building the data module's cursors on the file with
//                      their tables read on T threads (1: on this thread;
//                      more: through the pool of read connections), so that
//                      what the pool buys shows on this machine (open_ms:
//                      until the windows could show; settled_ms: the image
//                      complete too; best of the rounds)
//   StoreRatio/N       a description stored through a cursor (edit, set, post)
//                      in turns with a bare one-row UPDATE and COMMIT through the
//                      SQLite C API on the same file (medians, and their ratio)
//   OpenWhileWriting/N building the data module on the file in WAL mode while
//                      another connection commits one row after another
//                      (open_ms, the module's peak memory against the file,
//                      the other program's commits meanwhile)
//   StoreDuringCopy/N  a description stored ("İleri" with a changed text)
//                      right after the data module was built, while the
//                      file's image is still being copied (store_ms, the
//                      longest; copy_ms: from the build to the image complete)
//
// KESTUVA_BENCH_DIR names a folder where the generated files are kept and
// found again by later runs (they are made in a temporary folder otherwise).

#include "contentschema.h"
#include "datamodule.h"
#include "engine.h"
#include "../procstatus.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

const char* const kPlaces[] = {
    "Ankara", "Bursa", "Edirne", "İstanbul", "İzmir", "Ilgaz", "Çaldıran", "Mohaç", "Niğbolu", "Kosova",
    "Preveze", "Mercidabık", "Ridaniye", "Otlukbeli", "Zigetvar", "Çanakkale", "Sakarya", "Trablusgarp",
    "Kırım", "Belgrad", "Budin", "Viyana", "Karlofça", "Pasarofça", "Küçük Kaynarca", "Yaş", "Bükreş",
    "Edirne'nin", "Ağrı", "Şam", "Halep", "Kahire", "Tebriz", "Erzurum", "Sivas", "Konya", "Trabzon",
    "Sinop", "Rodos", "Girit", "Kıbrıs", "Mora", "Eflak", "Boğdan", "Hotin", "Özü", "Üsküdar", "Gelibolu"};
const char* const kNouns[] = {
    "Savaşı", "Antlaşması", "Kuşatması", "Seferi", "Fethi", "Muharebesi", "İsyanı", "Kanunnamesi",
    "Divanı", "Beylerbeyliği", "Sancağı", "Vakfı", "Kadılığı", "Ayaklanması", "Barışı", "Ahitnamesi"};
const char* const kWords[] = {
    "devlet", "padişah", "sadrazam", "ordu", "yeniçeri", "sipahi", "tımar", "divan", "kadı", "vezir",
    "sınır", "kale", "donanma", "hazine", "vergi", "antlaşma", "barış", "savaş", "sefer", "eyalet",
    "sancak", "beylerbeyi", "şehir", "ticaret", "yol", "köprü", "cami", "medrese", "ilim", "kanun",
    "yüzyıl", "döneminde", "sonra", "önce", "büyük", "önemli", "güçlü", "geniş", "uzun", "kısa",
    "kazandı", "kaybetti", "kurdu", "aldı", "verdi", "oldu", "başladı", "bitti", "çıktı", "girdi",
    "Osmanlı", "Anadolu", "Rumeli", "Akdeniz", "Karadeniz", "Tuna", "Fırat", "ağır", "çetin", "ığdır"};

struct Files {
    QTemporaryDir dir;
    std::map<int, QString> byRows;
};

Files& files()
{
    static Files f;
    return f;
}

QByteArray text(QRandomGenerator& gen, int bytes)
{
    QByteArray s;
    s.reserve(bytes + 32);
    while (s.size() < bytes) {
        s += kWords[gen.bounded(int(std::size(kWords)))];
        s += gen.bounded(12) == 0 ? ". " : " ";
    }
    return s;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The content file with every topic table holding `rows` rows.
QString contentFile(int rows)
{
    auto& f = files();
    if (auto it = f.byRows.find(rows); it != f.byRows.end())
        return it->second;
    const QString kept = qEnvironmentVariable("KESTUVA_BENCH_DIR");
    const QString path = (kept.isEmpty() ? QDir(f.dir.path()) : QDir(kept))
                             .filePath(QStringLiteral("kestuva-%1.dat").arg(rows));
    if (!kept.isEmpty() && QFileInfo::exists(path)) {
        f.byRows[rows] = path;
        return path;
    }
    // Made under another name and renamed when complete, so that a run
    // stopped half-way leaves no file for the next one to take.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(part).constData(), &db), db);
    const std::string schema =
        std::string("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;") + kContentSchema;
    check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db);
    QRandomGenerator gen(20240601u + quint32(rows));
    auto insert = [&](const char* sql, auto&& bind, int count) {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db);
        for (int i = 0; i < count; ++i) {
            bind(stmt, i);
            check(sqlite3_step(stmt), db);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    };
    auto bindText = [](sqlite3_stmt* stmt, int index, const QByteArray& utf8) {
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    insert(
        "INSERT INTO PADISAH VALUES (?1, ?2, ?3, ?4, '1500', '1560', '1520-1560', ?5, ?6)",
        [&](sqlite3_stmt* s, int i) {
            sqlite3_bind_int(s, 1, i + 1);
            bindText(s, 2, "Sultan " + QByteArray::number(i + 1));
            bindText(s, 3, "Baba " + QByteArray::number(i));
            bindText(s, 4, "Anne " + QByteArray::number(i));
            bindText(s, 5, text(gen, 1000));
            QByteArray portrait(30 * 1024, char(i));
            sqlite3_bind_blob(s, 6, portrait.constData(), int(portrait.size()), SQLITE_TRANSIENT);
        },
        36);
    for (const char* table : {"DONEM", "KRONOLOJI", "ONEMLIOLAY", "SAVASLAR", "ANTLASMA", "KISILER", "DEVLET"}) {
        const QByteArray sql = QByteArray("INSERT INTO ") + table + " VALUES (?1, ?2)";
        insert(
            sql.constData(),
            [&](sqlite3_stmt* s, int) {
                bindText(s, 1, QByteArray(kPlaces[gen.bounded(int(std::size(kPlaces)))]) + ' ' + kNouns[gen.bounded(int(std::size(kNouns)))] + ' ' + QByteArray::number(1299 + gen.bounded(700)));
                bindText(s, 2, text(gen, 1000));
            },
            rows);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    if (!QFile::rename(part, path))
        std::abort();
    f.byRows[rows] = path;
    return path;
}

QList<FieldDef> kisiFields()
{
    return {{QStringLiteral("KISI"), FieldKind::WideString}, {QStringLiteral("ACIKLAMA"), FieldKind::Memo}};
}

// Opening `cursor` on the file of state.range(0) rows, closed untimed between
// the turns.
void timeOpening(benchmark::State& state, Cursor& cursor)
{
    const QString path = contentFile(int(state.range(0)));
    Engine engine;
    engine.open(path);
    for (auto _ : state) {
        cursor.open(engine, path);
        benchmark::DoNotOptimize(cursor.recordCount());
        state.PauseTiming();
        cursor.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OpenCursor(benchmark::State& state)
{
    Cursor cursor(QStringLiteral("kisilert"), QStringLiteral("KISILER"), kisiFields());
    timeOpening(state, cursor);
}

void BareStep(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT rowid, \"KISI\", \"ACIKLAMA\" FROM \"KISILER\" ORDER BY rowid", -1,
                                 &stmt, nullptr),
              db);
        qint64 bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            bytes += sqlite3_column_int64(stmt, 0);
            for (int i = 1; i <= 2; ++i) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
                bytes += sqlite3_column_bytes(stmt, i);
            }
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LocatePrefix(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    Engine engine;
    Cursor cursor(QStringLiteral("kisilert"), QStringLiteral("KISILER"), kisiFields());
    cursor.open(engine, path);
    // What a user types into a lookup box: the first letters of names, one
    // keystroke at a time, in lower case.
    QStringList prefixes;
    QRandomGenerator gen(7);
    while (prefixes.size() < 1000) {
        const QString name = cursor.valueAt(int(gen.bounded(cursor.recordCount())), 0).toString();
        for (int n = 1; n <= 8 && n <= name.size(); ++n)
            prefixes.append(QLocale(QLocale::Turkish).toLower(name.left(n)));
    }
    cursor.locatePrefix(QStringLiteral("KISI"), prefixes.front());   // builds the index
    qsizetype i = 0;
    qint64 found = 0;
    for (auto _ : state) {
        found += cursor.locatePrefix(QStringLiteral("KISI"), prefixes[i]);
        if (++i == prefixes.size())
            i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetComplexityN(state.range(0));
}

// The first locate right after the cursor opened: with the field's search
// index made while the rows were read (indexAtOpen), or made by that locate.
void locateAfterOpen(benchmark::State& state, bool indexAtOpen)
{
    const QString path = contentFile(int(state.range(0)));
    Engine engine;
    engine.open(path);
    Cursor cursor(QStringLiteral("kisilert"), QStringLiteral("KISILER"), kisiFields());
    if (indexAtOpen)
        cursor.addSearchField(QStringLiteral("KISI"));
    for (auto _ : state) {
        state.PauseTiming();
        cursor.close();
        cursor.open(engine, path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cursor.locatePrefix(QStringLiteral("KISI"), QStringLiteral("ist")));
    }
    state.SetComplexityN(state.range(0));
}

// The first keystroke in a lookup box, right after the cursor opened.
void FirstKeystroke(benchmark::State& state)
{
    locateAfterOpen(state, true);
}

// The first locate on a field without a search index, which makes it.
void SearchIndex(benchmark::State& state)
{
    locateAfterOpen(state, false);
}

// Opening the one cursor that sorts its rows (DEVLET, ascending by name).
void OpenSortedCursor(benchmark::State& state)
{
    Cursor cursor(QStringLiteral("devlett"), QStringLiteral("DEVLET"),
                  {{QStringLiteral("DEVLET"), FieldKind::WideString}, {QStringLiteral("ACIKLAMA"), FieldKind::Memo}},
                  QStringLiteral("DEVLET"));
    timeOpening(state, cursor);
}

void NextPrior(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    Engine engine;
    Cursor cursor(QStringLiteral("kisilert"), QStringLiteral("KISILER"), kisiFields());
    cursor.open(engine, path);
    cursor.setRecNo(cursor.recordCount() / 2);
    for (auto _ : state) {
        cursor.next();
        cursor.prior();
    }
    benchmark::DoNotOptimize(cursor.recNo());
    state.SetComplexityN(state.range(0));
}

void RecNo(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    Engine engine;
    Cursor cursor(QStringLiteral("kisilert"), QStringLiteral("KISILER"), kisiFields());
    cursor.open(engine, path);
    cursor.setRecNo(cursor.recordCount() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(cursor.recNo());
    state.SetComplexityN(state.range(0));
}

void SetRecNo(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    Engine engine;
    Cursor cursor(QStringLiteral("kisilert"), QStringLiteral("KISILER"), kisiFields());
    cursor.open(engine, path);
    const int count = cursor.recordCount();
    int n = 1;
    for (auto _ : state) {
        n = (n * 7919) % count + 1;
        cursor.setRecNo(n);
    }
    benchmark::DoNotOptimize(cursor.recNo());
    state.SetComplexityN(state.range(0));
}

void DataModuleMemory(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    const double fileBytes = double(QFileInfo(path).size());
    double peak = 0, held = 0;
    for (auto _ : state) {
        malloc_trim(0);
        {
            std::ofstream("/proc/self/clear_refs") << "5";
        }   // the peak starts again from here
        const qint64 before = statusKb("VmRSS");
        {
            TDataModule2 module(path);
            module.build();
            // The lookup boxes' indexes, as after typing in every window.
            for (Cursor* c : module.cursors())
                c->locatePrefix(c->fields()[c == &module.padisaht ? 1 : 0]->fieldName(), QStringLiteral("a"));
            module.os.settle();
            held = double(statusKb("VmRSS") - before) * 1024;
        }
        peak = double(statusKb("VmHWM") - before) * 1024;
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["peak/file"] = peak / fileBytes;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of this process and the programs it waited for, in seconds: on a
// machine that others share, the figure the wall clock hides.
double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    }
    return total;
}

// The peak resident memory (VmHWM) starts again from the present one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The reference a snapshot cannot beat: the whole file read into memory just
// allocated (and not yet touched), then freed.
qint64 readIntoFreshMemory(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    const qint64 size = QFileInfo(path).size();
    auto buffer = std::make_unique_for_overwrite<char[]>(size_t(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer.get() + done, size_t(size - done));
        if (n <= 0)
            std::abort();
        done += n;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get()[size / 2]);
    return done;
}

const char* const kTables[] = {"PADISAH", "DONEM", "KRONOLOJI", "ONEMLIOLAY", "SAVASLAR", "ANTLASMA", "KISILER",
                               "DEVLET"};

// Every column of every row of the eight tables, through the C API.
qint64 scanEveryTable(const QString& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    qint64 bytes = 0;
    for (const char* table : kTables) {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &stmt, nullptr), db);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < columns; ++i) {
                benchmark::DoNotOptimize(sqlite3_column_blob(stmt, i));
                bytes += sqlite3_column_bytes(stmt, i);
            }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return bytes;
}

// The sqlite3 shell printing the eight tables; false when it failed.
bool shellScan(const QString& path)
{
    QString command = QStringLiteral("sqlite3 -readonly '%1' '").arg(path);
    for (const char* table : kTables)
        command += QStringLiteral("SELECT * FROM %1;").arg(QLatin1String(table));
    command += QStringLiteral("' > /dev/null 2>&1");
    return std::system(QFile::encodeName(command).constData()) == 0;
}

void OpenRatio(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    const double fileBytes = double(QFileInfo(path).size());
    const bool haveShell = std::system("sqlite3 -version > /dev/null 2>&1") == 0;
    double read = 1e9, scan = 1e9, shell = 1e9, open = 1e9, settled = 1e9, peak = 0;
    double readCpu = 1e9, scanCpu = 1e9, shellCpu = 1e9, openCpu = 1e9, settledCpu = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpu = cpuSeconds();
        benchmark::DoNotOptimize(readIntoFreshMemory(path));
        read = std::min(read, secondsSince(start));
        readCpu = std::min(readCpu, cpuSeconds() - cpu);

        start = std::chrono::steady_clock::now();
        cpu = cpuSeconds();
        benchmark::DoNotOptimize(scanEveryTable(path));
        scan = std::min(scan, secondsSince(start));
        scanCpu = std::min(scanCpu, cpuSeconds() - cpu);

        if (haveShell) {
            start = std::chrono::steady_clock::now();
            cpu = cpuSeconds();
            if (!shellScan(path))
                state.SkipWithError("the sqlite3 shell failed");
            shell = std::min(shell, secondsSince(start));
            shellCpu = std::min(shellCpu, cpuSeconds() - cpu);
        }

        malloc_trim(0);
        resetPeak();
        const qint64 before = statusKb("VmRSS");
        {
            start = std::chrono::steady_clock::now();
            cpu = cpuSeconds();
            TDataModule2 module(path);
            module.build();
            benchmark::DoNotOptimize(module.devlett.recordCount());
            open = std::min(open, secondsSince(start));
            openCpu = std::min(openCpu, cpuSeconds() - cpu);
            module.os.settle();
            settled = std::min(settled, secondsSince(start));
            settledCpu = std::min(settledCpu, cpuSeconds() - cpu);
            peak = std::max(peak, double(statusKb("VmHWM") - before) * 1024);
        }
    }
    state.counters["cpu: open/read"] = openCpu / readCpu;
    state.counters["cpu: open/capi"] = openCpu / scanCpu;
    if (haveShell) {
        state.counters["cpu: open/shell"] = openCpu / shellCpu;
        state.counters["cpu: settled/shell"] = settledCpu / shellCpu;
    }
    state.counters["settled_ms"] = settled * 1e3;
    state.counters["read_ms"] = read * 1e3;
    state.counters["capi_ms"] = scan * 1e3;
    if (haveShell)
        state.counters["shell_ms"] = shell * 1e3;
    state.counters["open_ms"] = open * 1e3;
    state.counters["open/read"] = open / read;
    state.counters["open/capi"] = open / scan;
    if (haveShell)
        state.counters["open/shell"] = open / shell;
    state.counters["peak/file"] = peak / fileBytes;
}

void OpenThreads(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    const int threads = int(state.range(1));
    double open = 1e9, settled = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TDataModule2 module(path);
        module.os.open(path);
        Cursor::openAll(module.os, path, module.cursors(), threads, [&](std::exception_ptr) {
            state.SkipWithError("a cursor did not open");
        });
        open = std::min(open, secondsSince(start));
        module.os.settle();
        settled = std::min(settled, secondsSince(start));
    }
    state.counters["open_ms"] = open * 1e3;
    state.counters["settled_ms"] = settled * 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void StoreRatio(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    TDataModule2 module(path);
    module.build();
    module.os.settle();   // as the event loop does once the image is complete
    Cursor& cursor = module.kisilert;
    Field* description = cursor.fieldByName(QStringLiteral("ACIKLAMA"));
    cursor.setRecNo(cursor.recordCount() / 2);

    // The bare store: another connection, a row the cursor does not store.
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_stmt* update = nullptr;
    check(sqlite3_prepare_v2(db, "UPDATE KISILER SET ACIKLAMA = ?1 WHERE rowid = 1", -1, &update, nullptr), db);

    std::vector<double> bare, stored;
    int round = 0;
    for (auto _ : state) {
        const QByteArray text = "Yeni açıklama " + QByteArray::number(++round);
        auto start = std::chrono::steady_clock::now();
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(update), db);
        sqlite3_reset(update);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        bare.push_back(secondsSince(start));

        start = std::chrono::steady_clock::now();
        cursor.edit();
        description->setValue(QString::fromUtf8(text));
        cursor.post();
        stored.push_back(secondsSince(start));
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["store_ms"] = median(stored) * 1e3;
    state.counters["store/bare"] = median(stored) / median(bare);
}

// The generated file of `rows` rows, copied once into WAL mode.
QString walFile(int rows)
{
    const QString plain = contentFile(rows);
    const QString path = plain.chopped(4) + QStringLiteral("-wal.dat");
    if (QFileInfo::exists(path))
        return path;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(plain, part))
        std::abort();
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(part).constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    if (!QFile::rename(part, path))
        std::abort();
    return path;
}

void OpenWhileWriting(benchmark::State& state)
{
    const QString path = walFile(int(state.range(0)));
    const double fileBytes = double(QFileInfo(path).size());
    std::atomic<bool> stop{false};
    std::atomic<qint64> commits{0};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* update = nullptr;
        check(sqlite3_prepare_v2(db, "UPDATE KISILER SET ACIKLAMA = ?1 WHERE rowid = ?2", -1, &update, nullptr), db);
        for (int k = 1; !stop; ++k) {
            const QByteArray text = "Başka bir program " + QByteArray::number(k);
            sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(update, 2, 1 + k % 1000);
            if (sqlite3_step(update) == SQLITE_DONE)
                ++commits;
            sqlite3_reset(update);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sqlite3_finalize(update);
        sqlite3_close(db);
    });
    double open = 1e9, peak = 0;
    qint64 during = 0;
    for (auto _ : state) {
        malloc_trim(0);
        resetPeak();
        const qint64 before = statusKb("VmRSS");
        const qint64 commitsBefore = commits;
        const auto start = std::chrono::steady_clock::now();
        {
            TDataModule2 module(path);
            module.build();
            open = std::min(open, secondsSince(start));
            during = commits - commitsBefore;
            benchmark::DoNotOptimize(module.kisilert.recordCount());
            module.os.settle();
            peak = std::max(peak, double(statusKb("VmHWM") - before) * 1024);
        }
    }
    stop = true;
    writer.join();
    state.counters["open_ms"] = open * 1e3;
    state.counters["peak/file"] = peak / fileBytes;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["commits_meanwhile"] = double(during);
}

void StoreDuringCopy(benchmark::State& state)
{
    const QString path = contentFile(int(state.range(0)));
    std::vector<double> stores, copies;
    int round = 0;
    for (auto _ : state) {
        TDataModule2 module(path);
        const auto built = std::chrono::steady_clock::now();
        module.build();
        Cursor& cursor = module.kisilert;
        cursor.setRecNo(1 + round % 100);
        cursor.edit();
        cursor.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Yeni açıklama %1").arg(++round));
        const auto start = std::chrono::steady_clock::now();
        cursor.next();   // "İleri": stores, then moves
        stores.push_back(secondsSince(start));
        module.os.settle();
        copies.push_back(secondsSince(built));
    }
    state.counters["store_ms"] = median(stores) * 1e3;
    state.counters["store_max_ms"] = *std::max_element(stores.begin(), stores.end()) * 1e3;
    state.counters["copy_ms"] = median(copies) * 1e3;
}

}   // namespace

BENCHMARK(OpenWhileWriting)->Arg(1000)->Arg(11000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDuringCopy)->Arg(1000)->Arg(11000)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenRatio)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenThreads)->Args({100000, 1})->Args({100000, 2})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreRatio)->Arg(1000)->Arg(100000)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(DataModuleMemory)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCursor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LocatePrefix)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oLogN);
// Each round opens the cursor again (untimed): a fixed number of rounds.
BENCHMARK(FirstKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(SearchIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSortedCursor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(NextPrior)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::o1);
BENCHMARK(RecNo)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::o1);
BENCHMARK(SetRecNo)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::o1);

BENCHMARK_MAIN();

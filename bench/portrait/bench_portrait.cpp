// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Sultan windows on portraits that claim to be huge: each FOTO value is a
// 102-byte BMP whose header says 8192 x 8192 pixels at 24 bits, with only 48
// bytes of pixel data (the rest of the picture is black). Every row's value
// differs from the others.
//
// Opens the given number of sultan windows (3 by default) on the first row,
// then changes rows: first down through rows never shown before, then back
// and forth between two rows already shown. Each change lets the windows
// paint before the next one. Prints resident memory (VmRSS) and its peak
// (VmHWM) after each stage, and the time of a row change.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "application.h"
#include "contentschema.h"
#include "datamodule.h"
#include "form.h"
#include "padisahf.h"
#include "sqlitedb.h"
#include "windowset.h"
#include "../procstatus.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct MainStandIn : Form {};
MainStandIn* mainStandIn = nullptr;

void printMemory(const char* stage)
{
    std::printf("%-44s VmRSS %8.1f MB   VmHWM %8.1f MB\n", stage, statusKb("VmRSS") / 1024.0,
                statusKb("VmHWM") / 1024.0);
    std::fflush(stdout);
}

// 14-byte file header, 40-byte information header (8192 x 8192, 24 bits,
// uncompressed), then 48 bytes of pixels marked with `mark`.
QByteArray hugeClaim(int mark)
{
    QByteArray b(102, '\0');
    auto* p = reinterpret_cast<uchar*>(b.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(54 + 8192u * 8192u * 3u, p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(8192, p + 18);
    qToLittleEndian<qint32>(8192, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(24, p + 28);
    for (int i = 54; i < 102; ++i)
        p[i] = uchar(mark * 31 + i);
    return b;
}

void makeContent(const QString& path, int rows)
{
    try {
        const sqlite::Connection db(path.toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(kContentSchema);
        sqlite::Statement insert(db, "INSERT INTO PADISAH (KODU, ADI, ACIKLAMA, FOTO) VALUES (?, ?, ?, ?)");
        for (int i = 1; i <= rows; ++i) {
            const QByteArray foto = hugeClaim(i);
            insert.bind(1, i).bind(2, QStringLiteral("Padişah %1").arg(i)).bind(3, "Açıklama");
            insert.bindBlob(4, foto.constData(), std::size_t(foto.size()));
            insert.run();
        }
    } catch (const sqlite::Error& e) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), e.what());
        std::exit(1);
    }
}

// Moves the shared cursor by `by` and lets every window follow and paint.
double timedMove(int by)
{
    QElapsedTimer timer;
    timer.start();
    DataModule2->padisaht.moveBy(by);
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

void printTimes(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    std::printf("%-44s mean %8.2f ms   median %8.2f ms   max %8.2f ms   (%zu changes)\n", what,
                sum / double(ms.size()), ms[ms.size() / 2], ms.back(), ms.size());
    std::fflush(stdout);
}

}   // namespace

int main(int argc, char** argv)
{
    int windows = 3;
    int rows = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--windows"))
            windows = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(3, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");

    QTemporaryDir dir;
    makeContent(dir.filePath(QStringLiteral("kestuva.dat")), rows);
    QDir::setCurrent(dir.path());

    KApplication app(argc, argv);
    app.createWindow(mainStandIn);
    app.createWindow(DataModule2);
    QCoreApplication::processEvents();
    std::printf("%d sultan windows, %d rows, each FOTO a 102-byte BMP claiming 8192 x 8192 x 24 bits\n",
                windows, rows);
    printMemory("data module open");

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < windows; ++i) {
        app.createWindow(padisahf);
        padisahf->show();
        padisahf->raise();
        QCoreApplication::processEvents();
    }
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-44s %8.2f ms\n", "opening the windows", openMs);
    printMemory("windows open on the first row");

    std::vector<double> fresh;
    for (int i = 1; i < rows; ++i)
        fresh.push_back(timedMove(1));
    printTimes("row change to a row not shown before", fresh);
    printMemory("after moving down through every row");

    std::vector<double> back;
    for (int i = 0; i < 10; ++i)
        back.push_back(timedMove(i % 2 ? 1 : -1));
    printTimes("row change between two rows just shown", back);
    printMemory("after moving back and forth");

    QCoreApplication::processEvents();
    return 0;
}

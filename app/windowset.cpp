// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "windowset.h"

#include "anaform.h"
#include "application.h"
#include "datamodule.h"
#include "drivepath.h"
#include "hakf.h"
#include "padisahf.h"
#include "topicwindow.h"

#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <cstdio>

Tanaform* anaform = nullptr;
Tdonemf* donemf = nullptr;
Tkronof* kronof = nullptr;
Tolayf* olayf = nullptr;
Tsavasf* savasf = nullptr;
Tanlasmaf* anlasmaf = nullptr;
Thakf* hakf = nullptr;
Tkisilerf* kisilerf = nullptr;
Tdevletf* devletf = nullptr;
Tpadisahf* padisahf = nullptr;

std::jthread prepareWindowSet()
{
    // Without the march the start ends before the database is opened: the
    // content file is opened ahead only when the march is there.
    if (QFileInfo::exists(mapWindowsPath(Tanaform::marchFile())))
        TDataModule2::openAhead();
    return std::jthread([] { FcInit(); });
}

void createWindowSet(KApplication& app)
{
    try {
        app.createWindow(anaform);
    } catch (...) {
        // The start ends here, with the database closed.
        TDataModule2::dropAhead();
        throw;
    }
    app.createWindow(DataModule2);
    app.createWindow(donemf);
    app.createWindow(kronof);
    app.createWindow(olayf);
    app.createWindow(savasf);
    app.createWindow(anlasmaf);
    app.createWindow(hakf);
    app.createWindow(kisilerf);
    app.createWindow(devletf);
}

void storePendingEdits()
{
    if (!DataModule2)
        return;
    DataModule2->storePendingEdits(!KApplication::instance()->committingData());
    // What a refused store leaves pending goes to standard error as well, so
    // that text typed is not lost with the program.
    const QString title = KApplication::instance()->title();
    for (const QString& entry : DataModule2->unstoredEdits())
        std::fputs(QStringLiteral("%1: not stored: %2\n").arg(title, entry).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "application.h"
#include "drivepath.h"
#include "windowset.h"

int main(int argc, char** argv)
{
    setDriveRoot(QStringLiteral(KESTUVA_DRIVE_ROOT));
    // Started before the application object so the content file and fonts are prepared meanwhile;
    // the jthread joins when main returns.
    const std::jthread prepared = prepareWindowSet();
    KApplication app(argc, argv);
    app.storeEdits = storePendingEdits;
    return app.execute([&app] { createWindowSet(app); });
}

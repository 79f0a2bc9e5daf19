// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "drivepath.h"

namespace {
// One folder shared by setDriveRoot and driveRoot, created on first use and empty until set.
QString& root()
{
    static QString folder;
    return folder;
}
}

void setDriveRoot(const QString& folder) { root() = folder; }

QString driveRoot() { return root(); }

QString mapWindowsPath(const QString& windowsPath)
{
    QString path = windowsPath;
    path.replace(u'\\', u'/');
    // A letter then a colon: "C:\KESTUVA\a.mp3" becomes the drive folder plus "/c/KESTUVA/a.mp3".
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter())
        return driveRoot() + u'/' + path.at(0).toLower() + path.mid(2);
    return path;
}

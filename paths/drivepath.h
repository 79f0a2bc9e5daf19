// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Where a fixed Windows path ("C:\KESTUVA\kestuva.mp3") lives on this system: the
// drive letter becomes a sub-folder ("c") of the drive folder, and backslashes
// become slashes. A path without a drive letter only has its backslashes turned.
QString mapWindowsPath(const QString& windowsPath);

// The drive folder is fixed when a program is built: its main() sets it first
// thing from the compile definition KESTUVA_DRIVE_ROOT.
void setDriveRoot(const QString& folder);
QString driveRoot();

#pragma once

#include <QString>

// Where a fixed Windows path ("C:\KESTUVA\kestuva.mp3") lives on this system: the
// drive letter becomes a sub-folder ("c") of a folder fixed when the program is
// built, and backslashes become slashes. A path without a drive letter is
// returned with its backslashes turned.
QString mapWindowsPath(const QString& windowsPath);
QString driveRoot();

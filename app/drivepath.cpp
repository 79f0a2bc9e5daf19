/*
 * Maps a fixed Windows path onto this system: "C:\A\b" becomes driveRoot() + "/c/A/b".
 */
#include "drivepath.h"

QString mapWindowsPath(const QString& windowsPath)
{
    QString path = windowsPath;
    path.replace(u'\\', u'/');
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter())
        return driveRoot() + u'/' + path.at(0).toLower() + path.mid(2);
    return path;
}

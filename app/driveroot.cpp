#include "drivepath.h"

// Compiled once per program with that program's own drive folder.
QString driveRoot() { return QStringLiteral(KESTUVA_DRIVE_ROOT); }

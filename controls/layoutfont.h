#pragma once

#include <QFont>
#include <QStringList>

// Fonts as the layouts name them. The families the layouts were drawn with are
// stood in for by installed ones of about the same widths (installLayoutFonts,
// called once by the application before any window is built).
void installLayoutFonts();
QFont layoutFont(const QString& family, int pixels, bool bold = false);
inline QFont msSansSerif(int pixels, bool bold = false)
{
    return layoutFont(QStringLiteral("MS Sans Serif"), pixels, bold);
}
inline QFont timesNewRoman(int pixels, bool bold = false)
{
    return layoutFont(QStringLiteral("Times New Roman"), pixels, bold);
}

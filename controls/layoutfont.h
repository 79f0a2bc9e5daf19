#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// Fonts as the layouts name them, sized by their character height in pixels.
//
// "MS Sans Serif" is a bitmap face of three sizes, built into the program
// (installLayoutFonts): the character heights 11, 13 and 16 px are its cells of
// 13, 16 and 20 px, a smaller height takes the smallest cell. Bold is drawn as
// raster fonts draw it: each glyph one pixel wider. A height the face does not
// have, and characters it lacks, come from an installed sans of about the same
// widths; "Times New Roman" from a metric-compatible serif.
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

// The cell of the bitmap face that stands for a character height, 0 where the
// face has none.
int msSansSerifCell(int pixels);

// The size a single line of text takes in a font: its advance, plus the one
// pixel that a bold bitmap face draws past the last glyph, by the font's line
// height. Labels sized to their text take this size.
QSize textExtent(const QFont& font, const QString& text);

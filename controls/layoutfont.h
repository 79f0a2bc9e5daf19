// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// Fonts as the layouts name them, sized by their character height in pixels.
//
// "MS Sans Serif" is a bitmap face of three sizes, built into the program
// (installLayoutFonts): the character heights 11, 13 and 16 px are its cells of
// 13, 16 and 20 px, a smaller height takes the smallest cell. Bold is drawn as
// raster fonts draw it: each glyph one pixel wider. Where a pixel is more than
// one device pixel, the same glyphs are drawn from outlines made of their
// pixels: twice as large at 2, with the same advances. A height the face does
// not have, and characters it lacks, come from an installed sans of about the
// same widths; at 24 px in a line as high as the desktop face's cell, 29 px.
// "Times New Roman" comes from a metric-compatible serif, sized where the
// desktop draws the face otherwise (bold 37 px).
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
// height (the face's cell where a stand-in draws it). Labels sized to their
// text take this size.
QSize textExtent(const QFont& font, const QString& text);

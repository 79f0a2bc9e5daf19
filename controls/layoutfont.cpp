// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "layoutfont.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {
const QStringList kSansStandIns{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
const QStringList kSerifStandIns{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};

// The character heights of the bitmap face and its cells. The program carries
// the strikes of the first three; the desktop's face has larger ones, whose
// characters the stand-in sans draws, in a line as high as the face's cell.
constexpr struct {
    int characterHeight;
    int cell;
    bool carried;
} kStrikes[] = {{11, 13, true}, {13, 16, true}, {16, 20, true}, {24, 29, false}};

// Times New Roman where the desktop draws it otherwise than its outlines, which
// the stand-in serif shares, say: bold at 37 px the face's hinted glyphs take a
// line of 42 px and 321 px for "KESTUVA TARİHİ", the stand-in's 41 and 313.5
// px. The stand-in is drawn one pixel larger, each advance 1/16 px less: 42 and
// 321.1 px.
constexpr struct {
    int pixels;
    bool bold;
    int standInPixels;
    qreal spacing;   // px added to each advance
} kSerifSizes[] = {{37, true, 38, -1.0 / 16}};

bool isMsSansSerif(const QString& family)
{
    return family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0;
}

// The family of one cell of the face: "MS Sans Serif 13px".
QString cellFamily(int cell)
{
    return QStringLiteral("MS Sans Serif %1px").arg(cell);
}

bool isCellFamily(const QString& family)
{
    return family.startsWith(QLatin1String("MS Sans Serif "), Qt::CaseInsensitive)
        && family.endsWith(QLatin1String("px"), Qt::CaseInsensitive);
}

// The line height of the stand-in sans where it draws a cell of the desktop's
// face that the program does not carry, 0 for any other font.
int standInCell(const QFont& font)
{
    if (font.families() != kSansStandIns)
        return 0;
    for (const auto& strike : kStrikes)
        if (!strike.carried && strike.characterHeight == font.pixelSize())
            return strike.cell;
    return 0;
}
}

void installLayoutFonts()
{
    static const bool installed = [] {
        // One file per cell and weight, compiled in: nothing is looked for on
        // the disk. Each holds its strike and outlines of the strike's pixels,
        // so the files are scalable; each cell is a family of its own.
        for (const auto& strike : kStrikes) {
            if (!strike.carried)
                continue;
            for (const char* weight : {"", "-bold"}) {
                QFile file(QStringLiteral(":/kestuva/fonts/mssansserif-%1%2.ttf")
                               .arg(strike.cell)
                               .arg(QLatin1String(weight)));
                if (file.open(QIODevice::ReadOnly))
                    QFontDatabase::addApplicationFontFromData(file.readAll());
            }
        }
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), kSansStandIns);
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"), kSerifStandIns);
        return true;
    }();
    (void)installed;
}

int msSansSerifCell(int pixels)
{
    if (pixels <= kStrikes[0].characterHeight)
        return kStrikes[0].cell;
    for (const auto& strike : kStrikes)
        if (strike.carried && strike.characterHeight == pixels)
            return strike.cell;
    return 0;
}

QFont layoutFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    if (isMsSansSerif(family)) {
        if (const int cell = msSansSerifCell(pixels)) {
            font.setPixelSize(cell);
            // Characters the face lacks come from the stand-ins; their glyphs
            // are not drawn pixel for pixel anyway.
            font.setFamilies(QStringList{cellFamily(cell)} + kSansStandIns);
        } else {
            font.setFamilies(kSansStandIns);
            font.setPixelSize(pixels);
        }
    } else {
        font.setPixelSize(pixels);
        if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
            for (const auto& size : kSerifSizes)
                if (size.pixels == pixels && size.bold == bold) {
                    font.setPixelSize(size.standInPixels);
                    font.setLetterSpacing(QFont::AbsoluteSpacing, size.spacing);
                }
    }
    font.setBold(bold);
    return font;
}

QSize textExtent(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(text);
    const QFontInfo info(font);
    if (font.bold() && isCellFamily(info.family()) && !text.isEmpty())
        ++width;   // the bold glyph's extra column past the last advance
    const int cell = standInCell(font);
    return {width, cell ? cell : metrics.height()};
}

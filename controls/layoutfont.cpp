#include "layoutfont.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {
const QStringList kSansStandIns{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
const QStringList kSerifStandIns{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};

// The character heights of the bitmap face and its cells.
constexpr struct {
    int characterHeight;
    int cell;
} kStrikes[] = {{11, 13}, {13, 16}, {16, 20}};

bool isMsSansSerif(const QString& family)
{
    return family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0;
}
}

void installLayoutFonts()
{
    static const bool installed = [] {
        // One file per cell and weight (Qt registers a bitmap font file at its
        // first size only), compiled in: nothing is looked for on the disk.
        for (const auto& strike : kStrikes) {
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
        if (strike.characterHeight == pixels)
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
            font.setFamilies(QStringList{family} + kSansStandIns);
        } else {
            font.setFamilies(kSansStandIns);
            font.setPixelSize(pixels);
        }
    } else {
        font.setPixelSize(pixels);
    }
    font.setBold(bold);
    return font;
}

QSize textExtent(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(text);
    const QFontInfo info(font);
    if (font.bold() && isMsSansSerif(info.family()) && !text.isEmpty())
        ++width;   // the bold glyph's extra column past the last advance
    return {width, metrics.height()};
}

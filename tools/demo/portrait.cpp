// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portrait.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace {

// Wraps any hue into 0 to 359 before passing it to QColor::fromHsv, negative ones included,
// because callers add multiples of the code freely: hue 400 gives 40, and hue -30 gives ((-30 %
// 360) + 360) % 360 = 330.
QColor hsv(int hue, int saturation, int value)
{
    return QColor::fromHsv(((hue % 360) + 360) % 360, saturation, value);
}

// Small deterministic variations per sultan.
int pick(int code, int salt, int range)
{
    // Mixes code and salt into one 32-bit value and returns its remainder, so the result lies in 0
    // to range - 1 and is the same on every call with the same arguments. Range must be positive.
    // Each salt gives a separate choice for the same code.
    quint32 x = quint32(code) * 2654435761u ^ quint32(salt) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return int(x % quint32(range));
}

// `picture`: the whole picture, in the figure's coordinates (it may reach
// past the figure's 120 px on both sides).
void drawBackground(QPainter& p, int code, const QRect& picture)
{
    // The hue moves 47 degrees per code, so code 1 gives 67 and code 8 gives 396, which hsv wraps
    // to 36.
    const int hue = 20 + code * 47;
    // The gradient is vertical only, so the columns of `picture` that lie past the figure on
    // either side get the same shading as those behind it.
    QLinearGradient sky(0, 0, 0, kPortraitHeight);
    sky.setColorAt(0, hsv(hue, 70, 120));
    sky.setColorAt(1, hsv(hue, 90, 60));
    p.fillRect(picture, sky);

    // A pointed arch behind the figure.
    QPainterPath arch;
    // The arch spans x 12 to 108, symmetric about the figure's centre line x 60, with its apex at
    // y 6; closing the path runs it along the bottom edge.
    arch.moveTo(12, kPortraitHeight);
    arch.lineTo(12, 50);
    arch.quadTo(12, 18, 60, 6);
    arch.quadTo(108, 18, 108, 50);
    arch.lineTo(108, kPortraitHeight);
    arch.closeSubpath();
    p.setPen(QPen(QColor(214, 180, 92), 3));
    // The inside of the arch takes the hue opposite the sky's (+180), pale and bright, so the
    // figure stands out against it.
    p.setBrush(hsv(hue + 180, 40, 215));
    p.drawPath(arch);
}

void drawBody(QPainter& p, int code)
{
    // The saturation is 170 to 229 and the value 120 to 189, chosen separately through salts 1 and
    // 2.
    const QColor kaftan = hsv(code * 53 + 10, 170 + pick(code, 1, 60), 120 + pick(code, 2, 70));
    const QColor lining = hsv(code * 53 + 150, 60, 235);
    const QColor gold(214, 180, 92);

    // The shoulders reach from x 8 to 112 and leave a neck opening from 46 to 74 at y 110, which
    // the front triangle below reuses exactly.
    QPainterPath shoulders;
    shoulders.moveTo(8, kPortraitHeight);
    shoulders.cubicTo(8, 122, 28, 112, 46, 110);
    shoulders.lineTo(74, 110);
    shoulders.cubicTo(92, 112, 112, 122, 112, kPortraitHeight);
    shoulders.closeSubpath();
    p.setPen(QPen(kaftan.darker(150), 1.5));
    p.setBrush(kaftan);
    p.drawPath(shoulders);

    // The open front of the kaftan with its gold edging.
    QPainterPath front;
    front.moveTo(46, 110);
    front.lineTo(60, 150);
    front.lineTo(74, 110);
    front.closeSubpath();
    p.setPen(QPen(gold, 2.5));
    p.setBrush(lining);
    p.drawPath(front);
    // The buttons sit on the centre line x 60 at y 122, 130 and 138 (146 fails the loop test),
    // inside the lining triangle, whose tip is at y 150.
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    for (int y = 122; y < 146; y += 8)
        p.drawEllipse(QPointF(60, y), 1.8, 1.8);
}

void drawHead(QPainter& p, int code)
{
    // Skin hue 24 to 31, saturation 70 to 109, value 205 to 239.
    const QColor skin = hsv(24 + pick(code, 3, 8), 70 + pick(code, 4, 40), 205 + pick(code, 5, 35));
    // Beards darken through brown to black; a few are grey.
    static const QColor beards[] = {QColor(40, 28, 20), QColor(70, 45, 25), QColor(25, 25, 28),
                                    QColor(110, 70, 40), QColor(150, 150, 150), QColor(55, 40, 30)};
    // The range 6 must match the six entries of `beards`, or the index runs past the array.
    const QColor beard = beards[pick(code, 6, 6)];

    // The neck (y 96 to 112) is drawn before the face, so the face ellipse (y 56 to 102) covers
    // its top while its foot overlaps the shoulders.
    p.setPen(Qt::NoPen);
    p.setBrush(skin.darker(115));
    p.drawRect(QRectF(52, 96, 16, 16));

    // The highlight centre (56, 74) is up and left of the face's centre (60, 79), so the face
    // looks lit from that side.
    QRadialGradient face(QPointF(56, 74), 26);
    face.setColorAt(0, skin.lighter(108));
    face.setColorAt(1, skin.darker(110));
    p.setPen(QPen(skin.darker(140), 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(42, 56, 36, 46));

    // Beard: a rounded shape along the jaw, its length varying.
    const int length = 6 + pick(code, 7, 14);
    // The outer curve runs from (42, 78) to (78, 78) with control points at y 100 + length (106 to
    // 119), and returns by a shallower curve through y 92. The fill is the crescent between the
    // two curves.
    QPainterPath beardPath;
    beardPath.moveTo(42, 78);
    beardPath.cubicTo(42, 100 + length, 78, 100 + length, 78, 78);
    beardPath.cubicTo(74, 92, 46, 92, 42, 78);
    p.setPen(Qt::NoPen);
    p.setBrush(beard);
    p.drawPath(beardPath);
    // Moustache.
    p.setPen(QPen(beard, 3, Qt::SolidLine, Qt::RoundCap));
    // Arc angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half; the two arcs
    // meet at x 60.
    p.drawArc(QRectF(50, 84, 10, 6), 0, 180 * 16);
    p.drawArc(QRectF(60, 84, 10, 6), 0, 180 * 16);

    // Eyes, brows and nose.
    p.setPen(QPen(beard.darker(130), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(49, 70), QPointF(56, 69));
    p.drawLine(QPointF(64, 69), QPointF(71, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 25, 20));
    p.drawEllipse(QPointF(53, 74), 1.8, 1.6);
    p.drawEllipse(QPointF(67, 74), 1.8, 1.6);
    p.setPen(QPen(skin.darker(150), 1.2));
    p.drawLine(QPointF(60, 74), QPointF(58, 82));
    p.drawLine(QPointF(58, 82), QPointF(61, 82));
}

void drawTurban(QPainter& p, int code)
{
    // Hue 40 to 59, saturation 10 to 39 and value 240 keep the cloth near white.
    const QColor cloth = hsv(40 + pick(code, 8, 20), 10 + pick(code, 9, 30), 240);
    const QColor cap = hsv(code * 29 + 350, 200, 170);
    const QColor jewel = hsv(code * 71, 230, 220);
    const int width = 60 + pick(code, 10, 14);
    const int height = 36 + pick(code, 11, 10);
    // The wrap is centred on x 60 and its bottom is at y 64, over the top of the face. For
    // example, width 64 and height 40 give the rectangle (28, 24, 64, 40).
    const QRectF wrap(60 - width / 2.0, 64 - height, width, height);

    // The cap shows above the wrapped cloth.
    p.setPen(QPen(cap.darker(140), 1));
    p.setBrush(cap);
    // The cap's circle spans wrap.top() - 10 to + 14. It is drawn before the wrap, so only its
    // upper part stays visible.
    p.drawEllipse(QRectF(60 - 12, wrap.top() - 10, 24, 24));

    QRadialGradient shade(wrap.center() - QPointF(8, 6), width * 0.6);
    shade.setColorAt(0, cloth.lighter(104));
    shade.setColorAt(1, cloth.darker(118));
    p.setPen(QPen(cloth.darker(140), 1));
    p.setBrush(shade);
    p.drawEllipse(wrap);

    // Folds of the cloth, slanting across the wrap.
    QPainterPath outline;
    outline.addEllipse(wrap);
    // save and restore confine the clip to the folds; without restore, the plume, which rises
    // above the wrap, would be cut off at its edge.
    p.save();
    p.setClipPath(outline);
    p.setPen(QPen(cloth.darker(125), 1.2));
    p.setBrush(Qt::NoBrush);
    const bool leftward = pick(code, 13, 2) == 0;
    for (int i = 0; i < 4; ++i) {
        // For i = 0 to 3, low is at 0.45, 0.63, 0.81 and 0.99 of the height and high at 0.05,
        // 0.23, 0.41 and 0.59. Each fold slants from low on one side to high on the other, and the
        // clip trims what falls outside the ellipse.
        const qreal low = wrap.top() + height * (0.45 + 0.18 * i);
        const qreal high = wrap.top() + height * (0.05 + 0.18 * i);
        QPainterPath fold;
        fold.moveTo(wrap.left(), leftward ? high : low);
        fold.cubicTo(wrap.left() + width * 0.35, leftward ? high : low - 4,
                     wrap.right() - width * 0.35, leftward ? low - 4 : high,
                     wrap.right(), leftward ? low : high);
        p.drawPath(fold);
    }
    p.restore();

    // The aigrette: a jewel with a plume.
    const QPointF base(60 + pick(code, 12, 9) - 4, wrap.top() + height * 0.45);
    QPainterPath plume;
    plume.moveTo(base);
    plume.cubicTo(base + QPointF(-4, -18), base + QPointF(10, -26), base + QPointF(14, -38));
    plume.cubicTo(base + QPointF(4, -26), base + QPointF(-10, -18), base + QPointF(-2, 0));
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(245, 245, 250));
    // The plume curves up and right to base + (14, -38) and returns to base + (-2, 0); the jewel
    // drawn next covers its foot.
    p.drawPath(plume);
    p.setPen(QPen(QColor(214, 180, 92), 1.5));
    p.setBrush(jewel);
    p.drawEllipse(base, 4.5, 5.5);
}

void drawNumber(QPainter& p, int code)
{
    // The plate (x 42 to 78, y 132 to 147) lies over the lower part of the kaftan's front.
    const QRectF plate(42, 132, 36, 15);
    p.setPen(QPen(QColor(120, 90, 30), 1));
    p.setBrush(QColor(232, 205, 120));
    p.drawRoundedRect(plate, 4, 4);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(90, 20, 10));
    p.drawText(plate, Qt::AlignCenter, QString::number(code));
}

// The most frequent colours of an RGB picture, as a palette of at most 256.
QList<QRgb> palette(const QImage& image)
{
    // Reads each scan line as QRgb, so the image must be 32 bits per pixel; bmpFileImage converts
    // to RGB32 first. Setting the top byte counts pixels that differ only there as one colour.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    QList<std::pair<int, QRgb>> byCount;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.append({it.value(), it.key()});
    // Sorts by count, most frequent first, and breaks ties by colour value, so the palette does
    // not depend on QHash's iteration order.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<QRgb> colours;
    // An indexed-8 image has at most 256 colours; in the conversion, rarer colours are mapped onto
    // entries of this table.
    for (qsizetype i = 0; i < byCount.size() && i < 256; ++i)
        colours.append(byCount[i].second);
    return colours;
}

}

QImage drawPortrait(int code, int width)
{
    // A width below kPortraitWidth is raised to it; the height is always kPortraitHeight.
    QImage image(std::max(width, kPortraitWidth), kPortraitHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Width 150 gives margin 15. An odd surplus such as 151 also gives 15, and the extra
    // right-hand column is still covered because the background rectangle is image.width() wide.
    const int margin = (image.width() - kPortraitWidth) / 2;
    p.translate(margin, 0);
    // After the translation, QRect(-margin, 0, image.width(), ...) covers the whole image; for
    // width 150 it is (-15, 0, 150, 150).
    drawBackground(p, code, QRect(-margin, 0, image.width(), kPortraitHeight));
    // The order is the stacking order: the head covers the body's neck, the turban the top of the
    // face, and the number plate the kaftan's front.
    drawBody(p, code);
    drawHead(p, code);
    drawTurban(p, code);
    drawNumber(p, code);
    // Ends painting on the image before it is returned.
    p.end();
    return image;
}

QByteArray bmpFileImage(const QImage& image, int bitsPerPixel)
{
    QImage out;
    if (bitsPerPixel == 8) {
        // palette() needs 32-bit scan lines. ThresholdDither maps each pixel to a palette entry
        // without dither noise.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        out = rgb.convertToFormat(QImage::Format_Indexed8, palette(rgb), Qt::ThresholdDither);
    } else if (bitsPerPixel == 24) {
        // RGB32 is passed on unchanged; the depth stored is the BMP writer's choice for a
        // non-indexed image.
        out = image.convertToFormat(QImage::Format_RGB32);
    } else {
        // Any other depth is refused before anything is written.
        throw std::invalid_argument("portraits are written at 8 or 24 bits per pixel");
    }
    QByteArray bytes;
    // The BMP is written into `bytes` in memory; a failed save raises an error rather than
    // returning an empty array.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "BMP"))
        throw std::runtime_error("the portrait could not be written as BMP");
    return bytes;
}

QByteArray withPortraitHeader(const QByteArray& bmp)
{
    // Bytes 0 to 1 hold 1, bytes 2 to 3 hold 0x0100 (stored as 00 01), and bytes 4 to 7 the BMP's
    // length. A 45078-byte BMP comes back as 45086 bytes.
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(1, header.data());
    qToLittleEndian<quint16>(0x0100, header.data() + 2);
    qToLittleEndian<qint32>(qint32(bmp.size()), header.data() + 4);
    return header + bmp;
}

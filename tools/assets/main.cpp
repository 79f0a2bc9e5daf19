// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Draws the pictures built into the program and writes them in the formats
// the program expects:
//   backdrop.jpg   baseline JFIF, 337 x 380, 300 dpi, 2x2/1x1 sampling: an
//                  oval emblem on a blue ground
//   hoparlor.bmp   32 x 32, 32 bits per pixel: a loudspeaker on silver
//                  (the bottom-left pixel, silver, is the transparent colour)
//   MAINICON.ico   one 32 x 32 image in 256 colours: a knight's helmet
//                  before a starry sky
//   desktop/kestuva-32.png  the same icon for the desktop's menus and task list
//   desktop/kestuva-N.png  the icon drawn at N x N for the desktop's other
//                  usual sizes (16, 22, 24, 48, 64, 128, 256); the scalable
//                  desktop/kestuva.svg is the same drawing, kept by hand
// and the two pictures of the main window drawn at twice the size, for screens
// with two device pixels per pixel (the program loads them with that ratio):
//   backdrop@2x.jpg  674 x 760, 600 dpi, otherwise as backdrop.jpg
//   hoparlor@2x.bmp  64 x 64, otherwise as hoparlor.bmp
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>

namespace {

QPainterPath starPath(QPointF centre, double outer, double inner, double turn = -90)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = qDegreesToRadians(turn + i * 36.0);
        const QPointF p = centre + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Drawn on the 337 x 380 design grid with `scale` device pixels per pixel.
QImage drawBackdrop(int scale)
{
    QImage image(337 * scale, 380 * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (scale != 1)
        p.scale(scale, scale);
    const QPointF centre(168.5, 192);

    // Blue ground: the window colour at the picture's edges, a little lighter
    // behind the emblem.
    QRadialGradient ground(centre, 190);
    ground.setColorAt(0, QColor(16, 130, 184));
    ground.setColorAt(1, QColor(0, 114, 168));
    p.fillRect(QRect(0, 0, 337, 380), ground);

    const QRectF outer(centre.x() - 118, centre.y() - 158, 236, 316);
    // Laurel branches around the lower half.
    p.setPen(Qt::NoPen);
    for (int side : {-1, 1}) {
        for (int i = 0; i < 11; ++i) {
            const double a = qDegreesToRadians(100.0 + side * (8 + i * 13.0));
            const QPointF at = centre + QPointF(std::cos(a) * 132, std::sin(a) * 170);
            p.save();
            p.translate(at);
            p.rotate(qRadiansToDegrees(a) + 90 + side * 35);
            p.setBrush(QColor(40 + i * 6, 120 + i * 5, 60));
            p.drawEllipse(QRectF(-5, -11, 10, 22));
            p.restore();
        }
    }

    // The gold rim with its beads.
    QLinearGradient gold(outer.topLeft(), outer.bottomRight());
    gold.setColorAt(0, QColor(255, 224, 120));
    gold.setColorAt(0.5, QColor(212, 160, 40));
    gold.setColorAt(1, QColor(150, 100, 20));
    p.setBrush(gold);
    p.setPen(QPen(QColor(90, 60, 10), 2));
    p.drawEllipse(outer);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 160));
    for (int i = 0; i < 36; ++i) {
        const double a = qDegreesToRadians(i * 10.0);
        p.drawEllipse(centre + QPointF(std::cos(a) * 109, std::sin(a) * 149), 3.2, 3.2);
    }

    // The field: deep red, darker at its edge.
    const QRectF field = outer.adjusted(20, 20, -20, -20);
    QRadialGradient red(centre - QPointF(20, 30), 170);
    red.setColorAt(0, QColor(196, 30, 40));
    red.setColorAt(1, QColor(110, 10, 20));
    p.setBrush(red);
    p.setPen(QPen(QColor(90, 60, 10), 2));
    p.drawEllipse(field);

    // Crescent and star.
    QPainterPath crescent;
    crescent.addEllipse(centre + QPointF(-18, 10), 62, 62);
    QPainterPath cut;
    cut.addEllipse(centre + QPointF(2, 10), 50, 50);
    crescent = crescent.subtracted(cut);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 246, 236));
    p.drawPath(crescent);
    p.drawPath(starPath(centre + QPointF(42, 10), 26, 10.5, -90 + 18));

    // A small crown above the rim.
    QPainterPath crown;
    const double top = outer.top() - 4;
    crown.moveTo(centre.x() - 34, top + 12);
    crown.lineTo(centre.x() - 40, top - 12);
    crown.lineTo(centre.x() - 18, top);
    crown.lineTo(centre.x(), top - 22);
    crown.lineTo(centre.x() + 18, top);
    crown.lineTo(centre.x() + 40, top - 12);
    crown.lineTo(centre.x() + 34, top + 12);
    crown.closeSubpath();
    p.setBrush(gold);
    p.setPen(QPen(QColor(90, 60, 10), 1.5));
    p.drawPath(crown);
    p.setBrush(QColor(200, 20, 30));
    p.setPen(Qt::NoPen);
    for (double dx : {-40.0, 0.0, 40.0})
        p.drawEllipse(QPointF(centre.x() + dx, top - (dx == 0 ? 22 : 12)), 4, 4);
    p.end();
    image.setDotsPerMeterX(qRound(300 * scale / 0.0254));
    image.setDotsPerMeterY(qRound(300 * scale / 0.0254));
    return image;
}

// Drawn on the 32 x 32 design grid with `scale` device pixels per pixel.
QImage drawLoudspeaker(int scale)
{
    const QColor silver(192, 192, 192);
    QImage image(32 * scale, 32 * scale, QImage::Format_RGB32);
    image.fill(silver);
    QPainter p(&image);
    // Crisp pixels: the ground must stay exactly silver around the drawing.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (scale != 1)
        p.scale(scale, scale);
    p.setPen(Qt::black);
    p.setBrush(QColor(64, 64, 64));
    p.drawRect(4, 12, 6, 8);
    const QPolygon cone({QPoint(10, 12), QPoint(17, 5), QPoint(17, 26), QPoint(10, 19)});
    p.setBrush(QColor(96, 96, 96));
    p.drawPolygon(cone);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(11, 13, 16, 8);
    p.drawLine(5, 13, 8, 13);
    // Sound waves.
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRect(14, 11, 8, 10), -60 * 16, 120 * 16);
    p.drawArc(QRect(13, 7, 13, 18), -60 * 16, 120 * 16);
    p.drawArc(QRect(12, 3, 18, 26), -60 * 16, 120 * 16);
    p.end();
    return image;
}

// Drawn on a 32 x 32 grid, scaled to `size` pixels.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient sky(0, 0, 0, 32);
    sky.setColorAt(0, QColor(6, 16, 70));
    sky.setColorAt(1, QColor(20, 70, 160));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 200));
    for (const QPointF& s : {QPointF(3, 4), QPointF(27, 3), QPointF(6, 14), QPointF(29, 12),
                             QPointF(16, 2), QPointF(24, 20)})
        p.drawPath(starPath(s, 2.2, 0.9));

    // The helmet: dome, visor with slits, neck guard, a red plume.
    QPainterPath helmet;
    helmet.moveTo(8, 29);
    helmet.lineTo(8, 15);
    helmet.cubicTo(8, 6, 24, 6, 24, 15);
    helmet.lineTo(24, 29);
    helmet.closeSubpath();
    QLinearGradient steel(8, 0, 24, 0);
    steel.setColorAt(0, QColor(120, 128, 140));
    steel.setColorAt(0.4, QColor(235, 238, 242));
    steel.setColorAt(1, QColor(90, 96, 108));
    p.setBrush(steel);
    p.setPen(QPen(QColor(30, 30, 40), 1));
    p.drawPath(helmet);
    p.setPen(QPen(QColor(20, 20, 30), 1.4));
    p.drawLine(QPointF(10, 17), QPointF(22, 17));
    p.drawLine(QPointF(10, 20), QPointF(22, 20));
    p.setPen(QPen(QColor(40, 40, 50), 1));
    p.drawLine(QPointF(16, 22), QPointF(16, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 24, 32));
    QPainterPath plume;
    plume.moveTo(16, 8);
    plume.cubicTo(18, 1, 25, 1, 29, 5);
    plume.cubicTo(24, 4, 21, 6, 18, 9);
    plume.closeSubpath();
    p.drawPath(plume);
    p.end();
    return image;
}

template <typename T>
void put(QDataStream& out, T value)
{
    out << value;
}

bool writeBmp32(const QImage& source, const QString& fileName)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 pixels = quint32(image.width() * image.height() * 4);
    out.writeRawData("BM", 2);
    put<quint32>(out, 14 + 40 + pixels);
    put<quint32>(out, 0);
    put<quint32>(out, 14 + 40);
    put<quint32>(out, 40);
    put<qint32>(out, image.width());
    put<qint32>(out, image.height());
    put<quint16>(out, 1);
    put<quint16>(out, 32);
    put<quint32>(out, 0);   // no compression
    put<quint32>(out, pixels);
    put<qint32>(out, 3780);   // 96 dpi
    put<qint32>(out, 3780);
    put<quint32>(out, 0);
    put<quint32>(out, 0);
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            put<quint8>(out, quint8(qBlue(c)));
            put<quint8>(out, quint8(qGreen(c)));
            put<quint8>(out, quint8(qRed(c)));
            put<quint8>(out, 0);
        }
    return out.status() == QDataStream::Ok;
}

bool writeIcon256(const QImage& source, const QString& fileName)
{
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const int w = image.width(), h = image.height();
    const quint32 xorBytes = quint32(w * h);
    const quint32 andStride = quint32(((w + 31) / 32) * 4);
    const quint32 andBytes = andStride * quint32(h);
    const quint32 size = 40 + 256 * 4 + xorBytes + andBytes;
    // Icon directory with one entry.
    put<quint16>(out, 0);
    put<quint16>(out, 1);
    put<quint16>(out, 1);
    put<quint8>(out, quint8(w));
    put<quint8>(out, quint8(h));
    put<quint8>(out, 0);   // 256 colours
    put<quint8>(out, 0);
    put<quint16>(out, 1);
    put<quint16>(out, 8);
    put<quint32>(out, size);
    put<quint32>(out, 6 + 16);
    // The image: header (twice the height: colours and mask), palette, pixels, mask.
    put<quint32>(out, 40);
    put<qint32>(out, w);
    put<qint32>(out, h * 2);
    put<quint16>(out, 1);
    put<quint16>(out, 8);
    put<quint32>(out, 0);
    put<quint32>(out, xorBytes + andBytes);
    put<qint32>(out, 0);
    put<qint32>(out, 0);
    put<quint32>(out, 256);
    put<quint32>(out, 0);
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table.at(i) : 0;
        put<quint8>(out, quint8(qBlue(c)));
        put<quint8>(out, quint8(qGreen(c)));
        put<quint8>(out, quint8(qRed(c)));
        put<quint8>(out, 0);
    }
    for (int y = h - 1; y >= 0; --y)
        out.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), w);
    for (quint32 i = 0; i < andBytes; ++i)
        put<quint8>(out, 0);   // every pixel opaque
    return out.status() == QDataStream::Ok;
}

}   // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestuva-assets <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QImageWriter jpeg(dir.filePath(QStringLiteral("backdrop.jpg")), "jpeg");
    jpeg.setQuality(90);
    jpeg.setOptimizedWrite(false);
    jpeg.setProgressiveScanWrite(false);
    bool ok = jpeg.write(drawBackdrop(1));
    QImageWriter sharpJpeg(dir.filePath(QStringLiteral("backdrop@2x.jpg")), "jpeg");
    sharpJpeg.setQuality(90);
    sharpJpeg.setOptimizedWrite(false);
    sharpJpeg.setProgressiveScanWrite(false);
    ok = sharpJpeg.write(drawBackdrop(2)) && ok;
    ok = writeBmp32(drawLoudspeaker(1), dir.filePath(QStringLiteral("hoparlor.bmp"))) && ok;
    ok = writeBmp32(drawLoudspeaker(2), dir.filePath(QStringLiteral("hoparlor@2x.bmp"))) && ok;
    const QImage icon = drawIcon(32);
    ok = writeIcon256(icon, dir.filePath(QStringLiteral("MAINICON.ico"))) && ok;
    dir.mkpath(QStringLiteral("desktop"));
    ok = icon.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither)
             .save(dir.filePath(QStringLiteral("desktop/kestuva-32.png")), "png")
        && ok;
    for (const int size : {16, 22, 24, 48, 64, 128, 256})
        ok = drawIcon(size).save(dir.filePath(QStringLiteral("desktop/kestuva-%1.png").arg(size)), "png") && ok;
    if (!ok)
        std::fprintf(stderr, "kestuva-assets: could not write every picture\n");
    return ok ? 0 : 1;
}

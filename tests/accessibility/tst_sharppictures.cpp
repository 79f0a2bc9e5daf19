// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The built-in pictures drawn at twice the size, and where they are shown: on
// a device with two device pixels per pixel, in place of the pictures, which
// stay exactly as they are elsewhere.
#include "testsupport.h"

#include "anaform.h"
#include "flatbutton.h"
#include "sharppicture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace {

// The widget drawn onto an image with `ratio` device pixels per pixel.
QImage rendered(QWidget* widget, qreal ratio)
{
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

// The picture's pixels scaled up by repeating each one: what a screen shows
// of a picture that was not drawn at its resolution.
QImage repeated(const QImage& picture, int times)
{
    return picture.scaled(picture.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}   // namespace

class SharpPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void twiceSizeName()
    {
        QCOMPARE(sharppicture::twiceSizeName(QStringLiteral(":/kestuva/geri.bmp")), QStringLiteral(":/kestuva/geri@2x.bmp"));
        QCOMPARE(sharppicture::twiceSizeName(QStringLiteral("a.b/c.tar.gz")), QStringLiteral("a.b/c.tar@2x.gz"));
        QCOMPARE(sharppicture::twiceSizeName(QStringLiteral("noext")), QStringLiteral("noext@2x"));
    }

    // Each picture has one at twice the size, in the same form, drawn anew
    // (not its pixels repeated); the picture is chosen above a ratio of 1.
    void everyPictureHasOneAtTwiceTheSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("depth");
        QTest::newRow("geri") << QStringLiteral("geri.bmp") << QSize(32, 16) << QByteArray("bmp") << 4;
        QTest::newRow("ileri") << QStringLiteral("ileri.bmp") << QSize(32, 16) << QByteArray("bmp") << 4;
        QTest::newRow("hoparlor") << QStringLiteral("hoparlor.bmp") << QSize(32, 32) << QByteArray("bmp") << 32;
        QTest::newRow("backdrop") << QStringLiteral("backdrop.jpg") << QSize(337, 380) << QByteArray("jpeg") << 0;
    }
    void everyPictureHasOneAtTwiceTheSize()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(int, depth);
        const QString file = QStringLiteral(":/kestuva/") + name;
        const QString sharpFile = sharppicture::twiceSizeName(file);
        for (const auto& [path, expected] : {std::pair(file, size), std::pair(sharpFile, size * 2)}) {
            QImageReader reader(path);
            QCOMPARE(reader.format(), format);
            QCOMPARE(reader.size(), expected);
        }
        if (depth) {
            // The bits per pixel stand in the information header, at byte 28.
            QFile one(file), two(sharpFile);
            QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
            QCOMPARE(one.readAll().at(28), char(depth));
            QCOMPARE(two.readAll().at(28), char(depth));
        }
        const QImage picture(file);
        const QImage sharp = sharppicture::twiceSize(file);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(size));
        QVERIFY(sharp.convertToFormat(QImage::Format_RGB32) != repeated(picture, 2).convertToFormat(QImage::Format_RGB32));

        QCOMPARE(sharppicture::forRatio(picture, file, 1.0).size(), size);
        QCOMPARE(sharppicture::forRatio(picture, file, 1.5).size(), size * 2);
        QCOMPARE(sharppicture::forRatio(picture, file, 2.0).devicePixelRatio(), 2.0);
        const QString icon = QStringLiteral(":/kestuva/MAINICON.ico");
        QCOMPARE(sharppicture::forRatio(QImage(icon), icon, 2.0).size(), QSize(32, 32));
    }

    // A flat button draws the picture at twice the size on a device of ratio
    // 2, pixel for pixel, and the picture itself at ratio 1; at ratio 1.5 the
    // one at twice the size is reduced (no pixel repeated at the slanted edge).
    void flatButtonDrawsThePictureForTheDevice()
    {
        FlatButton button;
        button.setGlyph(QStringLiteral(":/kestuva/geri.bmp"), 2);
        button.setText(QStringLiteral("Geri"));
        button.resize(75, 22);
        const QRect glyph = button.glyphRect();
        QCOMPARE(glyph.size(), QSize(16, 16));
        const QImage one = button.glyphFor(true).toImage();
        const QImage two = button.sharpGlyphFor(true).toImage();
        QCOMPARE(two.size(), QSize(32, 32));

        auto drawn = [&](const QImage& shot, const QImage& picture, int ratio) {
            int compared = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    if (qAlpha(picture.pixel(x, y)) == 0)
                        continue;   // the transparent ground
                    ++compared;
                    if (shot.pixel(glyph.left() * ratio + x, glyph.top() * ratio + y) != picture.pixel(x, y))
                        return false;
                }
            return compared > 0;
        };
        QVERIFY(drawn(rendered(&button, 1), one, 1));
        QVERIFY(drawn(rendered(&button, 2), two, 2));
        QVERIFY(!drawn(rendered(&button, 2), repeated(one, 2), 2));
    }

    // The backdrop drawn at twice the size covers the same place as the
    // picture: centred by its size in pixels, not in device pixels.
    void backdropPlacedByItsSizeInPixels()
    {
        BackdropBox box;
        box.setPicture(sharppicture::twiceSize(QStringLiteral(":/kestuva/backdrop.jpg")));
        box.resize(300, 300);
        const QImage shot = rendered(&box, 2);
        const QImage& picture = box.picture();
        // The box's top-left pixel shows the picture at (18, 40).
        QCOMPARE(shot.pixel(0, 0), picture.pixel(36, 80));
        QCOMPARE(shot.pixel(599, 599), picture.pixel(36 + 599, 80 + 599));
    }
};

KESTUVA_TEST_MAIN(SharpPicturesTest)
#include "tst_sharppictures.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The fonts the layouts name: the built-in bitmap "MS Sans Serif" is the face
// really drawn with, at the layouts' text heights and widths, with the Turkish
// letters in the face itself, and as sharp on a screen of 1.5 and 2 device
// pixels per pixel.
#include "layoutfont.h"
#include "testsupport.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <utility>

namespace {

// A line of text drawn black on white at a device pixel ratio, the image
// as large as the text's extent.
QImage drawn(const QFont& font, const QString& text, qreal ratio)
{
    const QSize extent = textExtent(font, text);
    QImage image((QSizeF(extent) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), extent), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.end();
    image.setDevicePixelRatio(1);
    return image;
}

// Each pixel of the image as a square of two by two.
QImage doubled(const QImage& image)
{
    return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

struct Ink {
    QRect bounds;
    qreal amount = 0;   // in black pixels
    int greys = 0;      // pixels neither black nor white
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (grey == 255)
                continue;
            ink.bounds |= QRect(x, y, 1, 1);
            ink.amount += (255 - grey) / 255.0;
            if (grey != 0)
                ++ink.greys;
        }
    return ink;
}

}   // namespace

class tst_LayoutFont : public QObject {
    Q_OBJECT

private slots:
    void bitmapFace_data()
    {
        QTest::addColumn<int>("pixels");   // character height, as the layouts give it
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("lineHeight");
        QTest::newRow("9 px, the smallest cell") << 9 << false << 13;
        QTest::newRow("11 px") << 11 << false << 13;
        QTest::newRow("11 px bold") << 11 << true << 13;
        QTest::newRow("13 px bold") << 13 << true << 16;
        QTest::newRow("16 px bold") << 16 << true << 20;
    }
    // The layouts' heights are the bitmap face's cells, in the weight asked
    // for, and every Turkish letter is in the face itself, not a stand-in's.
    void bitmapFace()
    {
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(int, lineHeight);
        const QFont font = msSansSerif(pixels, bold);
        const QFontInfo info(font);
        const QString family = QStringLiteral("MS Sans Serif %1px").arg(lineHeight);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.bold(), bold);
        QCOMPARE(QFontMetrics(font).height(), lineHeight);
        const QRawFont face = QRawFont::fromFont(font);
        QCOMPARE(face.familyName(), family);
        for (const QChar c : QStringLiteral("ğĞıİşŞçÇöÖüÜâîû"))
            QVERIFY2(face.supportsCharacter(c), qPrintable(QString(c)));
    }

    // A height the face does not have comes from the stand-in sans, in a line
    // as high as the desktop face's cell where the layouts name one.
    void heightWithoutACell()
    {
        const QFont font = msSansSerif(24, true);
        QCOMPARE(font.pixelSize(), 24);
        QVERIFY(!QFontInfo(font).family().startsWith(QStringLiteral("MS Sans Serif")));
        QCOMPARE(textExtent(font, QStringLiteral("Padişah 1")).height(), 29);
        QCOMPARE(textExtent(msSansSerif(24), QStringLiteral("Padişah 1")).height(), 29);
        // Other heights without a cell keep the stand-in's own line.
        for (const int pixels : {12, 23, 25})
            QCOMPARE(textExtent(msSansSerif(pixels), QStringLiteral("Padişah")).height(),
                     QFontMetrics(msSansSerif(pixels)).height());
    }

    // The serif's correction holds for bold 37 px alone: the sizes around it
    // and the regular weight are drawn as named.
    void serifAroundTheCorrection()
    {
        QCOMPARE(timesNewRoman(37, true).pixelSize(), 38);
        for (const auto& [pixels, bold] : {std::pair{36, true}, std::pair{38, true}, std::pair{37, false}}) {
            const QFont font = timesNewRoman(pixels, bold);
            QCOMPARE(font.pixelSize(), pixels);
            QCOMPARE(font.letterSpacing(), 0.0);
        }
    }

    void labelExtents_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("extent");
        // Topic windows' captions, the About window's version, the sultan
        // window's captions: bold, sized to their text.
        const QFont caption = msSansSerif(13, true);
        QTest::newRow("Seçiniz") << caption << "Seçiniz" << QSize(51, 16);
        QTest::newRow("Dönem") << caption << "Dönem" << QSize(50, 16);
        QTest::newRow("Açıklama") << caption << "Açıklama" << QSize(65, 16);
        QTest::newRow("Sürüm 1.0") << msSansSerif(16, true) << "Sürüm 1.0" << QSize(83, 20);
        QTest::newRow("Babası") << caption << "Babası" << QSize(50, 16);
        QTest::newRow("Annesi") << caption << "Annesi" << QSize(48, 16);
        QTest::newRow("Doğumu") << caption << "Doğumu" << QSize(58, 16);
        QTest::newRow("Vefati") << caption << "Vefati" << QSize(41, 16);
        QTest::newRow("Saltanati") << caption << "Saltanati" << QSize(62, 16);
        // The titles of the main and the About window, in the serif.
        QTest::newRow("title, 37 px") << timesNewRoman(37, true) << "KESTUVA TARİHİ" << QSize(321, 42);
        QTest::newRow("title, 29 px") << timesNewRoman(29, true) << "KESTUVA TARİHİ" << QSize(246, 32);
    }
    void labelExtents()
    {
        QFETCH(QFont, font);
        QFETCH(QString, text);
        QFETCH(QSize, extent);
        QCOMPARE(textExtent(font, text), extent);
    }

    void highDensity_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("text");
        QTest::newRow("11 px") << 11 << false << "Dönemler Ara Hakkında";
        QTest::newRow("11 px bold") << 11 << true << "Padişahlar İçindekiler";
        QTest::newRow("13 px") << 13 << false << "Açıklama ğüşiöç";
        QTest::newRow("13 px bold") << 13 << true << "Seçiniz Dönem";
        QTest::newRow("16 px") << 16 << false << "Önemli Kişiler";
        QTest::newRow("16 px bold") << 16 << true << "Sürüm 1.0";
    }
    // The bitmap face's glyphs at 2 device pixels per pixel are those at 1,
    // each pixel doubled, at the same places; at 1.5 they are one and a half
    // times as large too, not the 1x glyphs spaced out. At 1 only the
    // strike's own pixels are drawn, no shades of grey.
    void highDensity()
    {
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(QString, text);
        const QFont font = msSansSerif(pixels, bold);
        const QImage one = drawn(font, text, 1);
        const Ink ink = inkOf(one);
        QVERIFY(ink.amount > 0);
        QCOMPARE(ink.greys, 0);
        QCOMPARE(drawn(font, text, 2), doubled(one));

        const Ink large = inkOf(drawn(font, text, 1.5));
        QVERIFY2(std::abs(large.bounds.width() - ink.bounds.width() * 1.5) <= 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(large.bounds.width()).arg(ink.bounds.width())));
        QVERIFY2(std::abs(large.bounds.height() - ink.bounds.height() * 1.5) <= 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(large.bounds.height()).arg(ink.bounds.height())));
        QVERIFY2(std::abs(large.amount / (ink.amount * 2.25) - 1) < 0.05,
                 qPrintable(QStringLiteral("%1 against %2").arg(large.amount).arg(ink.amount)));
    }

    // Regular text takes its advance alone; an empty text takes nothing.
    void regularAndEmpty()
    {
        const QFont regular = msSansSerif(13);
        QCOMPARE(textExtent(regular, QStringLiteral("Dönem")).width(),
                 QFontMetrics(regular).horizontalAdvance(QStringLiteral("Dönem")));
        QCOMPARE(textExtent(msSansSerif(13, true), QString()).width(), 0);
    }
};

KESTUVA_TEST_MAIN(tst_LayoutFont)
#include "tst_layoutfont.moc"

// The fonts the layouts name: the built-in bitmap "MS Sans Serif" is the face
// really drawn with, at the layouts' text heights and widths, with the Turkish
// letters in the face itself.
#include "layoutfont.h"
#include "testsupport.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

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
        QCOMPARE(info.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(info.bold(), bold);
        QCOMPARE(QFontMetrics(font).height(), lineHeight);
        const QRawFont face = QRawFont::fromFont(font);
        QCOMPARE(face.familyName(), QStringLiteral("MS Sans Serif"));
        for (const QChar c : QStringLiteral("ğĞıİşŞçÇöÖüÜâîû"))
            QVERIFY2(face.supportsCharacter(c), qPrintable(QString(c)));
    }

    // A height the face does not have comes from the stand-in sans.
    void heightWithoutACell()
    {
        const QFont font = msSansSerif(24, true);
        QCOMPARE(font.pixelSize(), 24);
        QVERIFY(QFontInfo(font).family() != QStringLiteral("MS Sans Serif"));
    }

    void labelExtents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QSize>("extent");
        // Topic windows' captions, the About window's version, the sultan
        // window's captions: bold, sized to their text.
        QTest::newRow("Seçiniz") << "Seçiniz" << 13 << QSize(51, 16);
        QTest::newRow("Dönem") << "Dönem" << 13 << QSize(50, 16);
        QTest::newRow("Açıklama") << "Açıklama" << 13 << QSize(65, 16);
        QTest::newRow("Sürüm 1.0") << "Sürüm 1.0" << 16 << QSize(83, 20);
        QTest::newRow("Babası") << "Babası" << 13 << QSize(50, 16);
        QTest::newRow("Annesi") << "Annesi" << 13 << QSize(48, 16);
        QTest::newRow("Doğumu") << "Doğumu" << 13 << QSize(58, 16);
        QTest::newRow("Vefati") << "Vefati" << 13 << QSize(41, 16);
        QTest::newRow("Saltanati") << "Saltanati" << 13 << QSize(62, 16);
    }
    void labelExtents()
    {
        QFETCH(QString, text);
        QFETCH(int, pixels);
        QFETCH(QSize, extent);
        QCOMPARE(textExtent(msSansSerif(pixels, true), text), extent);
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

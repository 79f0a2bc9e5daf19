// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hint.h"
#include "testsupport.h"

namespace {

HintLook testLook()
{
    HintLook look;
    look.font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    look.font.setPixelSize(11);
    return look;
}

}   // namespace

class tst_Hint : public QObject {
    Q_OBJECT

private slots:
    // The quarter of the screen that holds the pointer decides the corner that
    // faces it and the strip's side; 12 px off in the upper-left quarter, 5 px
    // in the others; a pointer on a dividing line counts as right or lower.
    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("geometry");   // for a 120 x 19 hint
        QTest::addColumn<bool>("stripLeft");
        const QRect screen(0, 0, 1000, 800);
        QTest::newRow("upper left") << screen << QPoint(100, 100) << QRect(112, 112, 120, 19) << true;
        QTest::newRow("upper right") << screen << QPoint(800, 100) << QRect(675, 105, 120, 19) << false;
        QTest::newRow("lower left") << screen << QPoint(100, 700) << QRect(105, 676, 120, 19) << true;
        QTest::newRow("lower right") << screen << QPoint(800, 700) << QRect(675, 676, 120, 19) << false;
        QTest::newRow("on the vertical line") << screen << QPoint(500, 100) << QRect(375, 105, 120, 19) << false;
        QTest::newRow("left of the vertical line") << screen << QPoint(499, 100) << QRect(511, 112, 120, 19)
                                                   << true;
        QTest::newRow("on the horizontal line") << screen << QPoint(100, 400) << QRect(105, 376, 120, 19) << true;
        QTest::newRow("above the horizontal line") << screen << QPoint(100, 399) << QRect(112, 411, 120, 19)
                                                   << true;
        // Odd sizes divide truncating: halves at 500 and 400 again.
        QTest::newRow("odd screen, on the line") << QRect(0, 0, 1001, 801) << QPoint(500, 400)
                                                 << QRect(375, 376, 120, 19) << false;
        QTest::newRow("second screen") << QRect(1000, 0, 1000, 800) << QPoint(1499, 100)
                                       << QRect(1511, 112, 120, 19) << true;
        QTest::newRow("second screen, right half") << QRect(1000, 0, 1000, 800) << QPoint(1500, 100)
                                                   << QRect(1375, 105, 120, 19) << false;
        // Not shifted to fit: near the corner the hint runs off the screen.
        QTest::newRow("upper left corner") << screen << QPoint(0, 0) << QRect(12, 12, 120, 19) << true;
    }
    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, geometry);
        QFETCH(bool, stripLeft);
        const HintPlacement p = HintPlacement::place(pointer, screen, QSize(120, 19));
        QCOMPARE(p.geometry, geometry);
        QCOMPARE(p.stripLeft, stripLeft);
    }

    // The hint is its text's size plus 22 x 6; text wraps at 178 px, and every
    // further line adds one line height.
    void wrapAndSize()
    {
        const HintLook look = testLook();
        const QFontMetrics metrics(look.font);
        const QString text = QStringLiteral("Mehter marşını çal");
        const QSize one = HintWindow::sizeFor(text, look);
        QCOMPARE(one.width(), metrics.horizontalAdvance(text) + 22);

        // A word wider than half the room stands on a line of its own.
        const QString word = QStringLiteral("Mehtermarşınıçalmaya");
        const int wordWidth = metrics.horizontalAdvance(word);
        QVERIFY2(wordWidth > 178 / 2 && wordWidth <= 178, qPrintable(QString::number(wordWidth)));
        const QSize two = HintWindow::sizeFor(word + u' ' + word, look);
        const QSize three = HintWindow::sizeFor(word + u' ' + word + u' ' + word, look);
        // (Widths of wrapped lines are rounded up from fractions of a pixel.)
        QVERIFY(qAbs(two.width() - (wordWidth + 22)) <= 1);
        QCOMPARE(three.width(), two.width());
        const int lineHeight = three.height() - two.height();
        QVERIFY(lineHeight >= metrics.height() && lineHeight <= metrics.lineSpacing() + 1);
        QCOMPARE(two.height() - one.height(), lineHeight);
        QCOMPARE(one.height(), lineHeight + 6);

        // A long sentence never passes the maximum width.
        const QString sentence = QStringLiteral("Bu ipucu yazısı bir satıra sığmayacak kadar uzun bir cümledir ve sarılır");
        const QSize wrapped = HintWindow::sizeFor(sentence, look);
        QVERIFY(wrapped.width() <= 200);
        QVERIFY(wrapped.height() >= one.height() + lineHeight);
    }

    // Frame, strip on the pointer's side, white text area.
    void drawing_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<bool>("stripLeft");
        QTest::newRow("pointer upper left") << QPoint(10, 10) << true;
        QTest::newRow("pointer lower right") << QPoint(-10, -10) << false;
    }
    void drawing()
    {
        QFETCH(QPoint, pointer);
        QFETCH(bool, stripLeft);
        const HintLook look = testLook();
        HintWindow window(look);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QPoint at = pointer.x() > 0 ? screen.topLeft() + pointer : screen.bottomRight() + pointer;
        window.showHint(QStringLiteral("Mehter marşını çal"), at);
        QCOMPARE(window.placement().stripLeft, stripLeft);
        const QImage image = window.grab().toImage();
        QCOMPARE(image.size(), HintWindow::sizeFor(window.text(), look));
        const QRgb strip = qRgb(255, 210, 83);
        const int w = image.width(), h = image.height();
        QCOMPARE(image.pixel(0, 0) | 0xff000000u, qRgb(0, 0, 0));
        QCOMPARE(image.pixel(w - 1, h - 1) | 0xff000000u, qRgb(0, 0, 0));
        const int stripX = stripLeft ? 1 : w - 2;
        const int otherX = stripLeft ? w - 2 : 1;
        QCOMPARE(image.pixel(stripX, h / 2) | 0xff000000u, strip);
        QCOMPARE(image.pixel(otherX, h / 2) | 0xff000000u, qRgb(255, 255, 255));
        QCOMPARE(image.pixel(stripLeft ? 14 : w - 15, h / 2) | 0xff000000u, strip);
        QCOMPARE(image.pixel(stripLeft ? 15 : w - 16, h / 2) | 0xff000000u, qRgb(255, 255, 255));
        // The arrow: black pixels in the strip near the corner facing the pointer.
        const QRect corner = stripLeft ? QRect(1, 1, 8, 8) : QRect(w - 9, h - 9, 8, 8);
        int black = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                black += (image.pixel(x, y) & 0xffffff) == 0;
        QVERIFY(black >= 5);
        QVERIFY(window.windowFlags() & Qt::ToolTip);
        QVERIFY(window.testAttribute(Qt::WA_ShowWithoutActivating));
    }

    // The pointer going straight from one widget with a hint to another (the
    // toolkit then may report no leaving of the first): the first hint goes at
    // once, never to be seen at its old place, and the second follows after
    // the short pause.
    void straightToAnotherHint()
    {
        QWidget top;
        top.resize(400, 100);
        QWidget a(&top), b(&top);
        a.setGeometry(10, 10, 40, 30);
        b.setGeometry(300, 10, 40, 30);
        a.setToolTip(QStringLiteral("birinci"));
        b.setToolTip(QStringLiteral("ikinci"));
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        FlatHint hints;
        hints.install();

        QCursor::setPos(a.mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(hints.shownHint());
        QCOMPARE(hints.shownHint()->text(), QStringLiteral("birinci"));

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&b, &enter);
        QVERIFY(!hints.shownHint());

        QCursor::setPos(b.mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(hints.shownHint());
        QCOMPARE(hints.shownHint()->text(), QStringLiteral("ikinci"));
        QCursor::setPos(top.mapToGlobal(QPoint(200, 80)));
        QTRY_VERIFY(!hints.shownHint());
    }
};

KESTUVA_TEST_MAIN(tst_Hint)
#include "tst_hint.moc"

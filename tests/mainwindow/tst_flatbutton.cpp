// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "flatbutton.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>

namespace {

// A 32 x 16 two-picture glyph on an olive ground (the transparent colour):
// a red 16 x 16 first picture with a blue dot at (4,4), a green second one.
QImage twoPictureGlyph()
{
    // RGB32 has no alpha channel, so any transparency the button shows comes from it treating the
    // olive ground colour as transparent.
    QImage image(32, 16, QImage::Format_RGB32);
    // The olive ground stays as a 2 px border around each square, so the corners (0,0) and (0,15)
    // of the first picture are olive and are expected to become transparent.
    image.fill(QColor(128, 128, 0));
    QPainter p(&image);
    // The first picture covers x 0..15; the red square covers 2..13, so (8,8) is red.
    p.fillRect(2, 2, 12, 12, Qt::red);
    // The second picture covers x 16..31; the green square at 18..29 puts green at its local
    // (8,8).
    p.fillRect(18, 2, 12, 12, Qt::green);
    p.end();
    image.setPixel(4, 4, qRgb(0, 0, 255));
    return image;
}

}   // namespace

class tst_FlatButton : public QObject {
    Q_OBJECT

    QWidget* m_panel = nullptr;
    FlatButton* m_button = nullptr;
    QLineEdit* m_edit = nullptr;

private slots:
    void init()
    {
        // The panel is the parent of both the edit and the button, so deleting it in cleanup()
        // frees all three. Its fixed face colour gives the frame pixels a known value to compare
        // with.
        m_panel = new QWidget;
        m_panel->resize(200, 100);
        m_panel->setAutoFillBackground(true);
        QPalette pal = m_panel->palette();
        pal.setColor(QPalette::Window, QColor(212, 208, 200));
        m_panel->setPalette(pal);
        m_edit = new QLineEdit(m_panel);
        m_edit->setGeometry(0, 70, 100, 20);
        m_button = new FlatButton(m_panel);
        // At 75 x 22 the far corner pixel is (74, 21), which is the pixel the frame checks read.
        m_button->setGeometry(20, 20, 75, 22);
        // The 32 px wide image holds 2 pictures, so each picture is 16 x 16.
        m_button->setGlyph(twoPictureGlyph(), 2);
        m_panel->show();
        // Mouse moves and grab() need the panel exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    }
    void cleanup() { delete m_panel; }

    void glyphTakesFirstPictureWithTransparentCorner()
    {
        // Going by the checks below, glyphFor(true) gives the first (red) picture and
        // glyphFor(false) the second (green) one.
        const QImage first = m_button->glyphFor(true).toImage();
        QCOMPARE(first.size(), QSize(16, 16));
        QCOMPARE(qAlpha(first.pixel(0, 15)), 0);
        QCOMPARE(qAlpha(first.pixel(0, 0)), 0);
        QCOMPARE(first.pixel(4, 4), qRgb(0, 0, 255));
        // OR-ing in 0xff000000 forces alpha to opaque, so only the colour is compared.
        QCOMPARE(first.pixel(8, 8) | 0xff000000u, QColor(Qt::red).rgb());
        QCOMPARE(m_button->glyphFor(false).toImage().pixel(8, 8) | 0xff000000u, QColor(Qt::green).rgb());
    }

    // GIVEN a flat button WHEN the pointer comes, presses, leaves THEN its frame
    // follows: flat, raised, sunken with the content one pixel right and down.
    void frameFollowsPointer()
    {
        m_button->setText(QStringLiteral("Geri"));
        QCOMPARE(m_button->look(), FlatButton::Look::Flat);
        // At rest, both corner pixels equal the panel's face colour (212,208,200), so no frame is
        // drawn.
        const QImage rest = m_button->grab().toImage();
        const QColor face = m_panel->palette().color(QPalette::Window);
        QCOMPARE(rest.pixel(0, 0) | 0xff000000u, QColor(face).rgb());
        QCOMPARE(rest.pixel(74, 21) | 0xff000000u, QColor(face).rgb());

        QTest::mouseMove(m_button, QPoint(10, 10));
        // QTRY is used because the hover state arrives through enter events.
        QTRY_COMPARE(m_button->look(), FlatButton::Look::Raised);
        const QImage hover = m_button->grab().toImage();
        QCOMPARE(hover.pixel(0, 0) | 0xff000000u, QColor(m_button->palette().color(QPalette::Light)).rgb());
        QCOMPARE(hover.pixel(74, 21) | 0xff000000u, QColor(m_button->palette().color(QPalette::Dark)).rgb());

        const QRect glyphAtRest = m_button->glyphRect();
        const QRect captionAtRest = m_button->captionRect();
        QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(m_button->look(), FlatButton::Look::Sunken);
        QCOMPARE(m_button->glyphRect(), glyphAtRest.translated(1, 1));
        QCOMPARE(m_button->captionRect(), captionAtRest.translated(1, 1));
        const QImage down = m_button->grab().toImage();
        QCOMPARE(down.pixel(0, 0) | 0xff000000u, QColor(m_button->palette().color(QPalette::Dark)).rgb());
        QCOMPARE(down.pixel(74, 21) | 0xff000000u, QColor(m_button->palette().color(QPalette::Light)).rgb());
        const QPoint dot = glyphAtRest.topLeft() + QPoint(4, 4);
        // The dot moves with the glyph: with the glyph at (x, y) at rest, the dot is drawn at (x +
        // 5, y + 5) while pressed.
        QCOMPARE(down.pixel(dot + QPoint(1, 1)), qRgb(0, 0, 255));
        QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(10, 10));
        // The release happens over the button, so the look goes back to Raised, not Flat.
        QCOMPARE(m_button->look(), FlatButton::Look::Raised);

        // (150, 80) lies outside the button's 20..94 x 20..41 area within the panel, so the
        // pointer has left the button.
        QTest::mouseMove(m_panel, QPoint(150, 80));
        QTRY_COMPARE(m_button->look(), FlatButton::Look::Flat);
    }

    void clickIsPressAndReleaseOverIt()
    {
        QSignalSpy clicked(m_button, &QAbstractButton::clicked);
        QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.size(), 1);
        // Pressed over it, released elsewhere: no click.
        QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(10, 10));
        // In button coordinates, (150, 80) is beyond its 75 x 22 area, so the release happens off
        // the button.
        QTest::mouseMove(m_button, QPoint(150, 80));
        QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(150, 80));
        QCOMPARE(clicked.size(), 1);
        // The right button does nothing.
        QTest::mouseClick(m_button, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.size(), 1);
    }

    void neverTakesFocus()
    {
        // Activation is asynchronous, hence QTRY_VERIFY before the focus is relied on.
        m_panel->activateWindow();
        m_edit->setFocus();
        QTRY_VERIFY(m_edit->hasFocus());
        QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(m_edit->hasFocus());
        // The edit is the only other child, so Tab would land on the button if it accepted focus.
        QTest::keyClick(m_panel, Qt::Key_Tab);
        QVERIFY(!m_button->hasFocus());
        QCOMPARE(m_button->cursor().shape(), Qt::PointingHandCursor);
    }

    void pictureAndCaptionCentredTogether_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::newRow("picture only, odd room") << QString() << QSize(34, 30);
        QTest::newRow("caption Geri") << QStringLiteral("Geri") << QSize(75, 22);
        QTest::newRow("caption İleri") << QStringLiteral("İleri") << QSize(75, 22);
    }
    void pictureAndCaptionCentredTogether()
    {
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        m_button->setText(caption);
        m_button->resize(size);
        const QRect glyph = m_button->glyphRect();
        const QRect text = m_button->captionRect();
        QCOMPARE(glyph.size(), QSize(16, 16));
        // The content ends at the caption's right edge when there is a caption, and at the glyph's
        // right edge otherwise.
        const int right = caption.isEmpty() ? glyph.right() : text.right();
        // text.left() - glyph.right() - 1 counts the empty columns between the glyph and the
        // caption.
        if (!caption.isEmpty())
            QCOMPARE(text.left() - glyph.right() - 1, FlatButton::kSpacing);
        // Equal room on both sides, the odd pixel on the left.
        const int leftRoom = glyph.left();
        // right() is the last pixel inclusive, hence width - 1. With a width of 75 and content
        // ending at 60, rightRoom is 14.
        const int rightRoom = size.width() - 1 - right;
        QVERIFY2(leftRoom - rightRoom == 0 || leftRoom - rightRoom == 1,
                 qPrintable(QStringLiteral("%1 / %2").arg(leftRoom).arg(rightRoom)));
        // Vertical centring is checked on the glyph alone.
        const int topRoom = glyph.top();
        const int bottomRoom = size.height() - 1 - glyph.bottom();
        QVERIFY(topRoom - bottomRoom == 0 || topRoom - bottomRoom == 1);
    }
};

KESTUVA_TEST_MAIN(tst_FlatButton)
#include "tst_flatbutton.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hakf.h"
#include "layoutfont.h"
#include "statusbar.h"
#include "testsupport.h"

#include <QLabel>
#include <QScreen>

namespace {

// Runs `inside` while `form` is shown modally, then closes it.
void whileShown(Thakf& form, const std::function<void()>& inside)
{
    // QPointer turns null if the widget it watched is deleted, so the comparison after showModal()
    // checks that the callback saw this form and that the form still exists.
    QPointer<QWidget> seen;
    // Stays false if the callback never runs, so the check at the end fails instead of passing
    // silently.
    bool active = false;
    testsupport::whileModal(
        [&](QWidget*) {
            // Framed and placed by the window manager once it is active.
            active = QTest::qWaitForWindowActive(&form);
            inside();
        },
        &seen);
    // The checks below run only after showModal() returns. A failing QCOMPARE or QVERIFY here
    // returns from this helper alone, and the calling test function carries on.
    form.showModal();
    QCOMPARE(seen.data(), &form);
    QVERIFY(active);
}

}   // namespace

class tst_About : public QObject {
    Q_OBJECT

    std::unique_ptr<Thakf> m_form;

private slots:
    // Runs before each test function and each data row, so every case starts with a newly built
    // form; cleanup() destroys it afterwards.
    void init()
    {
        m_form = std::make_unique<Thakf>();
        m_form->build();
    }
    void cleanup() { m_form.reset(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::newRow("title") << "Label2" << QPoint(40, 17) << "KESTUVA TARİHİ" << 29;
        QTest::newRow("version") << "Label1" << QPoint(114, 64) << "Sürüm 1.0" << 16;
        QTest::newRow("copyright") << "Label3" << QPoint(48, 96) << maker::copyrightLine << 16;
        QTest::newRow("e-mail") << "Label4" << QPoint(84, 136) << maker::email << 16;
        QTest::newRow("web") << "Label5" << QPoint(60, 168) << maker::webAddress << 16;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        QFETCH(int, pixels);
        m_form->show();   // the labels are sized when the window is first shown
        auto* label = m_form->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), place);
        QCOMPARE(label->size(), textExtent(label->font(), text));   // sized to its text
        // Only Label2 uses the first helper; every other label uses the second. All of them are
        // bold.
        const QFont font = name == u"Label2" ? timesNewRoman(pixels, true) : msSansSerif(pixels, true);
        QCOMPARE(label->font().pixelSize(), font.pixelSize());
        QCOMPARE(label->font().family(), font.family());
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
    }

    void windowAndStatusBar()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Hakkinda"));
        // The status bar below spans the full 335 px width, and 247 + 19 = 266, so it sits flush
        // against the bottom edge.
        QCOMPARE(m_form->size(), QSize(335, 266));
        QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(m_form->StatusBar1->geometry(), QRect(0, 247, 335, 19));
        QCOMPARE(m_form->StatusBar1->panels().size(), 1);
        QCOMPARE(m_form->StatusBar1->panels().at(0).text,
                 QStringLiteral("Bu program ") + maker::contributorSite
                     + QStringLiteral(" 'un katkılarıyla hazırlanmıştır"));
    }

    // Narrow, the sentence is cut at the bar's right end; wide, it shows whole.
    void statusBarCutsTheSentence_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        QTest::newRow("narrow") << 150 << false;
        QTest::newRow("wide") << 600 << true;
    }
    void statusBarCutsTheSentence()
    {
        QFETCH(int, width);
        QFETCH(bool, whole);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The height stays at 266, so the bar keeps y 247 and height 19 while its width follows
        // the window.
        m_form->resize(width, 266);
        StatusBar* bar = m_form->StatusBar1;
        QCOMPARE(bar->geometry(), QRect(0, 247, width, 19));
        // textRect(0) is the text area of the bar's only panel; its right end must stay inside the
        // bar at every width.
        const QRect room = bar->textRect(0);
        QVERIFY(room.right() < width);
        const int needed = bar->fontMetrics().horizontalAdvance(bar->panels().at(0).text);
        // At 150 px the sentence needs more than the room it has, so `whole` is false; at 600 px
        // it fits.
        QCOMPARE(needed <= room.width(), whole);
        QCOMPARE(m_form->Label3->pos(), QPoint(48, 96));   // labels keep their places
    }

    // No control takes the focus: Esc and Enter leave the window open.
    void escAndEnterDoNothing()
    {
        // Captured while the form is still modal. The check after whileShown() confirms the form
        // was then hidden, so the `true` came from the keys failing to close it.
        bool stillShown = false;
        whileShown(*m_form, [&] {
            // The keys go to the QWindow, as real key presses would, not to any chosen widget.
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(m_form->windowHandle(), key);
            // Lets a close triggered by the keys take effect before visibility is read.
            QCoreApplication::processEvents();
            stillShown = m_form->isVisible() && m_form->isShownModally();
        });
        QVERIFY(stillShown);
        QVERIFY(!m_form->isVisible());
    }

    // Centred the first time; later where and as large as it was left.
    void placeOfLaterShowings()
    {
        QPoint first;
        whileShown(*m_form, [&] { first = m_form->frameGeometry().topLeft(); });
        const QRect screen = m_form->screen()->geometry();
        // Centred by the outer frame, whatever frame the window system gives.
        const QSize outer = m_form->frameGeometry().size();
        // Example: on a 1024 x 768 screen, a 341 x 292 frame gives (683 / 2, 476 / 2) = (341,
        // 238). std::max keeps a frame larger than the screen at 0.
        QCOMPARE(first, QPoint(std::max(0, (screen.width() - outer.width()) / 2), std::max(0, (screen.height() - outer.height()) / 2)));

        QRect seen;
        // The geometry set during the second showing must come back unchanged on the third, so it
        // is not centred again.
        whileShown(*m_form, [&] {
            m_form->setGeometry(30, 40, 400, 300);
        });
        whileShown(*m_form, [&] { seen = m_form->geometry(); });
        QCOMPARE(seen, QRect(30, 40, 400, 300));
    }
};

KESTUVA_TEST_MAIN(tst_About)
#include "tst_about.moc"

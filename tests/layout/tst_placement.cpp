// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Windows and message boxes centred on the screen by their outer frame.
#include "centredbox.h"
#include "form.h"
#include "testsupport.h"

#include <QScreen>

namespace {

// Whether the window's frame stands centred on its screen (0 where negative).
bool centred(const QWidget& w)
{
    const QRect screen = w.screen()->geometry();
    const QRect outer = w.frameGeometry();
    return outer.topLeft()
        == QPoint(std::max(0, (screen.width() - outer.width()) / 2), std::max(0, (screen.height() - outer.height()) / 2));
}

QString where(const QWidget& w)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(w.frameGeometry().x())
        .arg(w.frameGeometry().y())
        .arg(w.frameGeometry().width())
        .arg(w.frameGeometry().height());
}

}   // namespace

class tst_Placement : public QObject {
    Q_OBJECT

private slots:
    // A box is centred on the screen by its real frame. (Offscreen the
    // toolkit's own placement happens to agree; under X with a window manager,
    // which frames the box after it is placed, it does not.)
    void boxOnTheScreenNotOverTheActiveWindow()
    {
        QWidget active;
        active.setGeometry(20, 30, 200, 150);
        active.show();
        active.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&active));

        CentredMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                              QMessageBox::Ok | QMessageBox::Cancel);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY2(centred(box), qPrintable(where(box)));
    }

    // A window larger than the screen stands at 0, 0; a window placed before it
    // is framed ends centred by its real frame.
    void windowsByTheirFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("designed topic window") << QSize(520, 451);
        QTest::newRow("larger than the screen") << QSize(5000, 4000);
    }
    void windowsByTheirFrame()
    {
        QFETCH(QSize, size);
        Form form;
        form.resize(size);
        form.centreOnScreen();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY2(centred(form), qPrintable(where(form)));
    }

    // A hidden window is centred by the size it has when it is shown (a
    // layout may still change it between the call and the showing).
    void hiddenWindowBySizeWhenShown()
    {
        Form form;
        form.resize(200, 100);
        form.centreOnScreen();
        form.resize(520, 451);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY2(centred(form), qPrintable(where(form)));
    }
};

KESTUVA_TEST_MAIN(tst_Placement)
#include "tst_placement.moc"

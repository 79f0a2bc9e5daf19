// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The main window in the whole window set, on a test database, with the march
// under this program's own drive root (a folder of the build tree).
#include "anaform.h"
#include "builtinpictures.h"
#include "drivepath.h"
#include "flatbutton.h"
#include "hakf.h"
#include "hint.h"
#include "layoutfont.h"
#include "marchplayer.h"
#include "padisahf.h"
#include "pausetimer.h"
#include "statusbar.h"
#include "testsupport.h"
#include "topicwindow.h"
#include "windowset.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>

using namespace testsupport;

namespace {

// Clicks through the window system, as a person would: a window blocked by a
// modal one does not get the click.
void clickThroughWindow(QWidget* widget, Qt::MouseButton button = Qt::LeftButton)
{
    // The click point is the widget's centre mapped into its top-level window, and it is sent to
    // that window's handle. This routes it through window delivery, so the widget needs a shown
    // top-level window.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), button, {}, widget->mapTo(window, widget->rect().center()));
}

// Records the close requests of a window and keeps them from ending the run.
class CloseRecorder : public QObject {
public:
    // Counts every Close event seen while the filter is installed and is never reset, so each
    // check uses a fresh recorder.
    int closes = 0;
    // Close events are ignored and swallowed, so the watched window stays open for later cases.
    // Every other event passes on untouched because the filter returns false.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            ++closes;
            event->ignore();
            return true;
        }
        return false;
    }
};

}   // namespace

// One window set, built once in initTestCase, serves every case in declaration order. Cases that
// change shared state put it back: they close the sultan windows, restore the maximized state and
// move the pointer off the buttons.
class tst_MainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Working directory from before the switch to the database folder; cleanupTestCase restores
    // it.
    QString m_oldDir;

    // Looks the button up by object name among all of anaform's descendants and returns null if
    // none matches, so callers check the result before use.
    QPushButton* button(const QString& name) const { return anaform->findChild<QPushButton*>(name); }

private slots:
    void initTestCase()
    {
        // The drive root must be set before mapWindowsPath, so that the C: path below resolves
        // inside the build-tree folder.
        setDriveRoot(QStringLiteral(KESTUVA_MAINWINDOW_DRIVES));
        const QString march = mapWindowsPath(QStringLiteral("C:\\KESTUVA\\kestuva.mp3"));
        QDir().mkpath(QFileInfo(march).path());
        // QFile::copy will not overwrite an existing file, so a stale march from an earlier run is
        // removed first.
        QFile::remove(march);
        QVERIFY(QFile::copy(QStringLiteral(KESTUVA_SOURCE_DIR "/tests/mainwindow/march.mp3"), march));

        m_db = std::make_unique<TestDatabase>(contentSchemaWithRows());
        m_oldDir = QDir::currentPath();
        // The directory changes before createWindowSet, so anything it opens by a relative path is
        // found in the database folder.
        QDir::setCurrent(m_db->folder());
        createWindowSet(*KApplication::instance());
        QVERIFY(anaform && hakf && donemf && devletf);
        // The march player is already open once the window set is built, before any button is
        // pressed.
        QVERIFY(anaform->mp->isOpen());
        anaform->show();
        anaform->activateWindow();
        // Keyboard cases send keys to anaform's window, so the setup waits until that window is
        // really active.
        QVERIFY(QTest::qWaitForWindowActive(anaform));
    }

    void cleanupTestCase() { QDir::setCurrent(m_oldDir); }

    // Runs after every case, including a failed one.
    void cleanup()
    {
        // A watch left by a failed case must not act in the next one.
        testsupport::cancelWhileModal();
    }

    void init()
    {
        // A previous case may leave another window active, such as a closed modal or a sultan
        // window. QTRY_VERIFY waits for the window system to hand activation back.
        anaform->activateWindow();
        QTRY_VERIFY(anaform->isActiveWindow());
    }

    // The initial focus holds only until something moves it, so this case relies on running first.
    void opensMaximizedWithFocusOnDonemler()
    {
        QVERIFY(anaform->windowState() & Qt::WindowMaximized);
        QCOMPARE(anaform->windowTitle(), QStringLiteral("Kestuva Tarihi"));
        QCOMPARE(QApplication::focusWidget(), button(QStringLiteral("BitBtn5")));
    }

    // Every button of the band: caption, place, tab order and what its click opens.
    void buttonTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<int>("tabOrder");
        QTest::addColumn<QString>("target");   // modal window, "new padisahf" or "close"
        // Rows follow tab order, not geometry. The band is a grid of two rows at y 4 and 32 and
        // columns 160 px apart from x 20. So BitBtn1, second in tab order, sits in the lower row
        // of the second column.
        QTest::newRow("BitBtn5") << "BitBtn5"
                                 << "Dönemler" << QPoint(20, 4) << 0 << "donemf";
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "Devlet Teşkilatı" << QPoint(180, 32) << 1 << "devletf";
        QTest::newRow("BitBtn2") << "BitBtn2"
                                 << "Savaşlar" << QPoint(340, 4) << 2 << "savasf";
        QTest::newRow("BitBtn3") << "BitBtn3"
                                 << "Önemli Kişiler" << QPoint(180, 4) << 3 << "kisilerf";
        QTest::newRow("BitBtn4") << "BitBtn4"
                                 << "Padişahlar" << QPoint(20, 32) << 4 << "new padisahf";
        QTest::newRow("BitBtn6") << "BitBtn6"
                                 << "Antlaşmalar" << QPoint(340, 32) << 5 << "anlasmaf";
        QTest::newRow("BitBtn7") << "BitBtn7"
                                 << "Önemli Olaylar" << QPoint(500, 4) << 6 << "olayf";
        QTest::newRow("BitBtn8") << "BitBtn8"
                                 << "Kronoloji" << QPoint(500, 32) << 7 << "kronof";
        QTest::newRow("BitBtn9") << "BitBtn9"
                                 << "Hakkında" << QPoint(660, 4) << 8 << "hakf";
        QTest::newRow("BitBtn10") << "BitBtn10"
                                  << "Çıkış" << QPoint(660, 32) << 9 << "close";
    }
    void buttonTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QPoint, place);
        QFETCH(int, tabOrder);
        QFETCH(QString, target);

        QPushButton* b = button(name);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->parentWidget(), anaform->findChild<QWidget*>(QStringLiteral("Panel2")));
        // Every button is a fixed 120 × 25 at its designed place inside Panel2.
        QCOMPARE(b->geometry(), QRect(place, QSize(120, 25)));
        // The pixel size is compared, not the point size, against msSansSerif(11).
        QCOMPARE(b->font().pixelSize(), msSansSerif(11).pixelSize());
        QVERIFY(b->font().bold());
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);

        // Tab order: Tabs from "Dönemler" reach this button after `tabOrder` steps.
        button(QStringLiteral("BitBtn5"))->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button(QStringLiteral("BitBtn5")));
        // For example, BitBtn3 has tabOrder 3: three Tabs from BitBtn5 pass BitBtn1 and BitBtn2
        // and land on it. Tabs go to the window handle, so they pass through window delivery.
        for (int i = 0; i < tabOrder; ++i)
            QTest::keyClick(anaform->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b);

        // There are three kinds of target: the exit button asks anaform to close, Padişahlar opens
        // a new modeless window, and the rest open a known modal window.
        if (target == QLatin1String("close")) {
            // The recorder lives on the stack and is removed before it goes out of scope. Exactly
            // one close request is expected, and ignoring it keeps anaform alive.
            CloseRecorder recorder;
            anaform->installEventFilter(&recorder);
            clickThroughWindow(b);
            anaform->removeEventFilter(&recorder);
            QCOMPARE(recorder.closes, 1);
        } else if (target == QLatin1String("new padisahf")) {
            // Each Padişahlar click adds one Tpadisahf and points the global padisahf at it. No
            // modal window may be active afterwards.
            const int before = ownedWindows<Tpadisahf>().size();
            clickThroughWindow(b);
            QCOMPARE(ownedWindows<Tpadisahf>().size(), before + 1);
            QVERIFY(padisahf->isVisible());
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
            // Closing only hides the window, which stays owned, as padisahlarTwiceGivesTwoWindows
            // checks.
            padisahf->close();
        } else {
            QPointer<QWidget> seen;
            // The watch is set before the click because the modal window is shown inside the
            // click. When the click returns, seen has caught the window and it is hidden again.
            // seen is a QPointer, so it would read null had the window been deleted.
            testsupport::whileModal([](QWidget*) {}, &seen);
            clickThroughWindow(b);
            QVERIFY(seen);
            QCOMPARE(seen->objectName(), target);
            QVERIFY(!seen->isVisible());
        }
    }

    void enterAndSpacePressTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        // Keys are stored as int in the table and cast back to Qt::Key when sent.
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterAndSpacePressTheFocusedButton()
    {
        QFETCH(int, key);
        button(QStringLiteral("BitBtn5"))->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button(QStringLiteral("BitBtn5")));
        QPointer<QWidget> seen;
        testsupport::whileModal([](QWidget*) {}, &seen);
        // The key goes to the window and reaches the focused BitBtn5, whose press opens donemf,
        // just as a click does.
        QTest::keyClick(anaform->windowHandle(), Qt::Key(key));
        QVERIFY(seen);
        QCOMPARE(seen->objectName(), QStringLiteral("donemf"));
    }

    // While a window is shown modally the main window's buttons do nothing.
    void modalShowingBlocksTheMainWindow_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("modal");
        QTest::newRow("About") << "BitBtn9"
                               << "hakf";
        QTest::newRow("topic window") << "BitBtn2"
                                      << "savasf";
    }
    void modalShowingBlocksTheMainWindow()
    {
        QFETCH(QString, opener);
        QFETCH(QString, modal);
        // Baseline of sultan windows, so a Padişahlar click that got through would show as a
        // larger count.
        const int sultans = ownedWindows<Tpadisahf>().size();
        CloseRecorder recorder;
        anaform->installEventFilter(&recorder);
        QStringList reached;
        QPointer<QWidget> seen;
        testsupport::whileModal(
            [&](QWidget* shown) {
                clickThroughWindow(button(QStringLiteral("BitBtn4")));    // Padişahlar
                clickThroughWindow(button(QStringLiteral("BitBtn7")));    // Önemli Olaylar
                clickThroughWindow(button(QStringLiteral("BitBtn10")));   // Çıkış
                clickThroughWindow(anaform->SpeedButton2);
                QTest::keyClick(anaform->windowHandle(), Qt::Key_Return);
                // Any visible top-level window other than the modal one and anaform means an
                // action got through. Hint windows are skipped since hovering can show one.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w != shown && w != anaform && !w->inherits("HintWindow"))
                        reached.append(w->objectName());
                // A different active modal widget means another modal window opened over this one.
                if (QApplication::activeModalWidget() != shown)
                    reached.append(QStringLiteral("another modal"));
            },
            &seen);
        clickThroughWindow(button(opener));
        QVERIFY(seen);
        QCOMPARE(seen->objectName(), modal);
        // The filter is removed only after the modal loop has ended, so a blocked Çıkış click
        // would have been counted.
        anaform->removeEventFilter(&recorder);
        // One check per blocked action: no windows reached, no close request, no new sultan
        // window. The player has no notice and stands at position 0, which holds only because
        // marchButtonsPlayAndStop runs later.
        QCOMPARE(reached, QStringList());
        QCOMPARE(recorder.closes, 0);
        QCOMPARE(ownedWindows<Tpadisahf>().size(), sultans);
        QVERIFY(anaform->isVisible());
        QCOMPARE(anaform->mp->notifyValue(), std::nullopt);
        QCOMPARE(anaform->mp->position(), quint64(0));
    }

    void padisahlarTwiceGivesTwoWindows()
    {
        const int before = ownedWindows<Tpadisahf>().size();
        clickThroughWindow(button(QStringLiteral("BitBtn4")));
        // padisahf now points at the newest window, so each click's window is captured straight
        // after it.
        Tpadisahf* first = padisahf;
        clickThroughWindow(button(QStringLiteral("BitBtn4")));
        Tpadisahf* second = padisahf;
        QCOMPARE(ownedWindows<Tpadisahf>().size(), before + 2);
        QVERIFY(first != second);
        // The owned list keeps creation order; the newest window is last.
        QCOMPARE(ownedWindows<Tpadisahf>().last(), second);
        QVERIFY(first->isVisible() && second->isVisible());
        // Modeless: the main window still takes input.
        QPointer<QWidget> seen;
        // A modal window still opens while two sultan windows are visible, so these windows do not
        // block the main window.
        testsupport::whileModal([](QWidget*) {}, &seen);
        clickThroughWindow(button(QStringLiteral("BitBtn9")));
        QVERIFY(seen);
        QCOMPARE(seen->objectName(), QStringLiteral("hakf"));
        // Closing one hides it and leaves the other; both stay owned.
        first->close();
        QVERIFY(!first->isVisible());
        QVERIFY(second->isVisible());
        QCOMPARE(ownedWindows<Tpadisahf>().size(), before + 2);
        // Closed so that no sultan window is visible in later cases.
        second->close();
    }

    // Bands keep their heights across the full width, controls in the bands keep
    // their places, the backdrop takes the rest.
    void layoutFollowsResize_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("designed") << QSize(772, 545);
        QTest::newRow("large") << QSize(1272, 950);
        QTest::newRow("small") << QSize(400, 200);
    }
    void layoutFollowsResize()
    {
        QFETCH(QSize, client);
        // The maximized state is dropped first so that the requested size takes effect.
        // QTRY_COMPARE waits for the window system to apply it.
        anaform->setWindowState(Qt::WindowNoState);
        anaform->resize(client);
        QTRY_COMPARE(anaform->size(), client);
        const int w = client.width(), h = client.height();
        // The bands are 44 and 61 px high, so they end at y 105, and the status bar takes the
        // bottom 25 px. The backdrop height is h − 130: 415 at the designed 545, and 70 at 200.
        // The max guards against windows shorter than 130.
        QCOMPARE(anaform->Panel1->geometry(), QRect(0, 0, w, 44));
        QCOMPARE(anaform->Panel2->geometry(), QRect(0, 44, w, 61));
        QCOMPARE(anaform->StatusBar1->geometry(), QRect(0, h - 25, w, 25));
        QCOMPARE(anaform->Image1->geometry(), QRect(0, 105, w, std::max(0, h - 130)));
        // Band controls keep their designed places even when the window is narrower. At width 400,
        // SpeedButton1 at x 744 and BitBtn10 at x 660 lie outside it.
        QCOMPARE(anaform->SpeedButton1->geometry(), QRect(744, 7, 34, 30));
        QCOMPARE(anaform->SpeedButton2->geometry(), QRect(24, 7, 34, 30));
        QCOMPARE(anaform->Label1->pos(), QPoint(233, 2));
        QCOMPARE(anaform->Label2->pos(), QPoint(230, 1));
        QCOMPARE(button(QStringLiteral("BitBtn10"))->geometry(), QRect(660, 32, 120, 25));
        const StatusBar* bar = anaform->StatusBar1;
        // The first panel starts at 0. The second starts at 380 and stretches to the edge, at w −
        // 1 because QRect::right is inclusive.
        QCOMPARE(bar->panelRect(0).left(), 0);
        QCOMPARE(bar->panelRect(1).left(), 380);
        QCOMPARE(bar->panelRect(1).right(), w - 1);
        // Restores the maximized state that the other cases expect.
        anaform->setWindowState(Qt::WindowMaximized);
    }

    void titleShadowAndStatusTexts()
    {
        // The navy title lies over the black one, 3 px left and 1 px up.
        QCOMPARE(anaform->Label1->text(), QStringLiteral("KESTUVA TARİHİ"));
        QCOMPARE(anaform->Label2->text(), anaform->Label1->text());
        // Label1 at (233, 2) minus Label2 at (230, 1) gives (3, 1). The navy Label2 therefore lies
        // 3 px left of and 1 px above the black one.
        QCOMPARE(anaform->Label1->pos() - anaform->Label2->pos(), QPoint(3, 1));
        // A later sibling is painted on top, so Label2 must come after Label1 among Panel1's
        // children.
        QVERIFY(anaform->Panel1->children().indexOf(anaform->Label2)
                > anaform->Panel1->children().indexOf(anaform->Label1));
        QCOMPARE(anaform->Label2->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        // Sized to its text, as large as the layout's.
        for (const QLabel* title : {anaform->Label1, anaform->Label2})
            QCOMPARE(title->size(), QSize(321, 42));
        // Without a background fill, the black title shows through the navy one's empty parts.
        QVERIFY(!anaform->Label1->autoFillBackground() && !anaform->Label2->autoFillBackground());
        const QList<StatusBar::Panel>& panels = anaform->StatusBar1->panels();
        QCOMPARE(panels.size(), 2);
        QVERIFY(panels.at(0).text.startsWith(maker::copyrightLine));
        QVERIFY(panels.at(0).text.endsWith(maker::webAddress));
        QCOMPARE(panels.at(1).text, QStringLiteral("Bu program http://") + maker::contributorSite + QStringLiteral(" 'un katkılarıyla hazırlanmıştır"));
    }

    // Offsets (box - picture) div 2, truncated toward zero; a negative offset
    // cuts the picture, the odd pixel on the right or bottom.
    void backdropOffsets_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QList<int>>("cut");   // left, right, top, bottom
        // Worked numbers: (772 − 337) / 2 = 217.5 gives 217, and (415 − 380) / 2 = 17. For 300 ×
        // 300, −18.5 gives −18 toward zero, so the left cut is 18 and the right cut is 37 − 18 =
        // 19.
        QTest::newRow("designed 772 x 415") << QSize(772, 415) << QPoint(217, 17) << QList<int>{0, 0, 0, 0};
        QTest::newRow("300 x 300") << QSize(300, 300) << QPoint(-18, -40) << QList<int>{18, 19, 40, 40};
        QTest::newRow("picture size") << QSize(337, 380) << QPoint(0, 0) << QList<int>{0, 0, 0, 0};
        // (336 − 337) / 2 = −0.5 truncates to 0, so the single missing pixel is cut on the right
        // and bottom. At two more, 2 / 2 = 1.
        QTest::newRow("one less") << QSize(336, 379) << QPoint(0, 0) << QList<int>{0, 1, 0, 1};
        QTest::newRow("one more") << QSize(338, 381) << QPoint(0, 0) << QList<int>{0, 0, 0, 0};
        QTest::newRow("two more") << QSize(339, 382) << QPoint(1, 1) << QList<int>{0, 0, 0, 0};
        // An empty box gives −337 / 2 = −168.5, truncated to −168, so the right cut is 169. The
        // whole picture is cut away.
        QTest::newRow("empty") << QSize(0, 0) << QPoint(-168, -190) << QList<int>{168, 169, 190, 190};
        QTest::newRow("maximized 1280 x 874") << QSize(1280, 874) << QPoint(471, 247) << QList<int>{0, 0, 0, 0};
    }
    void backdropOffsets()
    {
        QFETCH(QSize, box);
        QFETCH(QPoint, offset);
        QFETCH(QList<int>, cut);
        const QSize picture(337, 380);
        const QPoint at = BackdropBox::pictureOffset(box, picture);
        QCOMPARE(at, offset);
        // The visible part is the placed picture clipped to the box. The left cut is the negative
        // offset, and the right cut is whatever width remains unshown. For the empty box the
        // intersection has width 0: 337 − 168 − 0 = 169.
        const QRect shown = QRect(at, picture).intersected(QRect(QPoint(0, 0), box));
        const QList<int> cuts{std::max(0, -at.x()), picture.width() - std::max(0, -at.x()) - std::max(0, shown.width()),
                              std::max(0, -at.y()),
                              picture.height() - std::max(0, -at.y()) - std::max(0, shown.height())};
        QCOMPARE(cuts, cut);
    }

    // The pictures decoded when the program was built are those of the files
    // the program carries, pixel for pixel; the icon is the application's.
    // (The topic windows' arrows come from the same table.)
    void builtInPicturesAreTheAssets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("backdrop") << "backdrop.jpg" << QSize(337, 380);
        QTest::newRow("loudspeaker") << "hoparlor.bmp" << QSize(32, 32);
        QTest::newRow("icon") << "MAINICON.ico" << QSize(32, 32);
        QTest::newRow("back arrow") << "geri.bmp" << QSize(32, 16);
        QTest::newRow("forward arrow") << "ileri.bmp" << QSize(32, 16);
    }
    void builtInPicturesAreTheAssets()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage built = builtInPicture(name);
        const QImage file(QStringLiteral(":/kestuva/") + name);
        QCOMPARE(built.size(), size);
        // Alpha presence is compared before converting, since converting to RGB32 would hide a
        // lost alpha channel.
        QCOMPARE(built.hasAlphaChannel(), file.hasAlphaChannel());
        const QImage::Format common = file.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        // Both images are converted to one 32-bit format, so different storage formats do not fail
        // an otherwise equal pixel comparison.
        QCOMPARE(built.convertToFormat(common), file.convertToFormat(common));
        if (name == u"MAINICON.ico")
            QCOMPARE(QApplication::windowIcon().pixmap(size).toImage().convertToFormat(common),
                     file.convertToFormat(common));
    }
    // An unknown name yields a null image rather than failing.
    void unknownBuiltInPictureIsNull() { QVERIFY(builtInPicture(u"yok.bmp").isNull()); }

    void backdropIsTheCentredPicture()
    {
        // The backdrop image held by the main window is the 337 × 380 built-in picture.
        const QImage& picture = anaform->Image1->picture();
        QCOMPARE(picture.size(), QSize(337, 380));
        BackdropBox box;
        box.setPicture(picture);
        box.resize(300, 300);
        // grab paints the box offscreen at 300 × 300, where the offset is (−18, −40). So box pixel
        // (0, 0) shows picture (18, 40), (299, 299) shows (317, 339), and the centre shows (168,
        // 190).
        const QImage shown = box.grab().toImage();
        QCOMPARE(shown.pixel(0, 0), picture.pixel(18, 40));
        QCOMPARE(shown.pixel(299, 299), picture.pixel(317, 339));
        QCOMPARE(shown.pixel(150, 150), picture.pixel(168, 190));
    }

    // Only the two march buttons have hints; a hint shows after resting on the
    // button, goes at once when the pointer leaves, and after the hide pause.
    // The pointer itself is moved, so that the window system agrees.
    void marchButtonsShowTheirHints()
    {
        FlatHint* hints = anaform->FlatHint1;
        // Pauses are in milliseconds: 500 before a hint, 5000 before it hides.
        QCOMPARE(hints->hintPause, 500);
        QCOMPARE(hints->shortHintPause, 25);
        QCOMPARE(hints->hintHidePause, 5000);
        QCOMPARE(anaform->SpeedButton2->toolTip(), QStringLiteral("Mehter marşını çal"));
        QCOMPARE(anaform->SpeedButton1->toolTip(), QStringLiteral("Mehter marşını durdur"));
        int withHint = 0;
        // Counts every descendant of anaform with a non-empty tooltip; exactly two are allowed.
        for (QWidget* w : anaform->findChildren<QWidget*>())
            withHint += !w->toolTip().isEmpty();
        QCOMPARE(withHint, 2);

        // The pauses run on a clock moved here.
        PauseClock clock;
        QCursor::setPos(anaform->SpeedButton2->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(anaform->SpeedButton2->underMouse());
        // 499 ms and then 1 ms land exactly on the 500 ms pause.
        clock.advance(499);
        QVERIFY(!hints->shownHint());   // not before the pause
        clock.advance(1);
        QVERIFY(hints->shownHint());
        QVERIFY(QTest::qWaitForWindowExposed(hints->shownHint()));
        QCOMPARE(hints->shownHint()->text(), QStringLiteral("Mehter marşını çal"));
        // The flat button looks raised while the pointer is on it.
        QCOMPARE(anaform->SpeedButton2->look(), FlatButton::Look::Raised);

        QCursor::setPos(anaform->mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(!anaform->SpeedButton2->underMouse());
        QVERIFY(!hints->shownHint());   // at once

        // A push button has none.
        QCursor::setPos(button(QStringLiteral("BitBtn2"))->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(button(QStringLiteral("BitBtn2"))->underMouse());
        // 5500 ms passes both pauses, yet no hint appears for a push button.
        clock.advance(hints->hintPause + hints->hintHidePause);
        QVERIFY(!hints->shownHint());

        // The hide pause; the pointer rests on the button all along.
        QCursor::setPos(anaform->SpeedButton1->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(anaform->SpeedButton1->underMouse());
        clock.advance(500);
        QVERIFY(hints->shownHint());
        QVERIFY(QTest::qWaitForWindowExposed(hints->shownHint()));
        QCOMPARE(hints->shownHint()->text(), QStringLiteral("Mehter marşını durdur"));
        // 4999 ms plus 1 ms hits the 5000 ms hide pause exactly.
        clock.advance(4999);
        QVERIFY(hints->shownHint());
        clock.advance(1);
        QVERIFY(!hints->shownHint());
        // The pointer is still on the button, so the hint went because of the pause, not because
        // the pointer left.
        QVERIFY(anaform->SpeedButton1->underMouse());
        // Moves the pointer away so no hover state leaks into the next case.
        QCursor::setPos(anaform->mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(!anaform->SpeedButton1->underMouse());
    }

    // The march buttons drive the player: play, stop keeping the position.
    void marchButtonsPlayAndStop()
    {
        MarchPlayer* mp = anaform->mp;
        clickThroughWindow(anaform->SpeedButton2);
        QCOMPARE(mp->lastError(), mci::NoError);
        // Playback runs in real time; waiting past 200 ms shows it has really started.
        QTRY_VERIFY(mp->position() > 200);
        clickThroughWindow(anaform->SpeedButton1);
        // The position is read straight after the stop click. Once the Aborted notice arrives it
        // must not have moved.
        const quint64 at = mp->position();
        QTRY_COMPARE(mp->notifyValue(), std::optional(mci::Notify::Aborted));
        QCOMPARE(mp->position(), at);
        // Clicking the flat stop button does not take keyboard focus.
        QVERIFY(QApplication::focusWidget() != anaform->SpeedButton1);
    }
};

KESTUVA_TEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsupport.h"

#include "datamodule.h"
#include "dbgrid.h"
#include "dbimage.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "form.h"
#include "layoutfont.h"
#include "padisahf.h"
#include "portrait.h"
#include "portraitcache.h"
#include "windowset.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtEndian>

#include <functional>

using testsupport::Box;
using testsupport::BoxAnswerer;
using testsupport::TestDatabase;

namespace {

// The first window made is the program's main window; the tests make this
// one first so that closing a sultan window does not end the program.
struct MainStandIn : Form {};
// Filled in by start, which passes it to createWindow before the data module; cleanup runs the end
// sequence while either this or DataModule2 is non-null.
MainStandIn* mainStandIn = nullptr;

// `count` sultans: code i, name "Padişah i", father "Baba i", ..., in code order.
QString sultans(int count)
{
    // The recursive query makes rows 1 to count on top of the content schema, each column its
    // prefix joined to the row number; for count 3 the ADI values are 'Padişah 1', 'Padişah 2' and
    // 'Padişah 3'. KODU equals the 0-based row index plus one, which the tests rely on when they
    // look a row up by KODU.
    return testsupport::contentSchema()
        + QStringLiteral("INSERT INTO PADISAH (KODU, ADI, BABASI, ANNESI, DOGUMU, OLUMU, SALTANATI, ACIKLAMA) "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "SELECT i, 'Padişah ' || i, 'Baba ' || i, 'Ana ' || i, 'D' || i, 'Ö' || i, "
                         "'S' || i, 'Açıklama ' || i FROM n;")
              .arg(count);
}

// Lowercase hex digits, ready to go between X'...' in an SQL blob literal.
QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

QImage testPicture()
{
    // Each pixel takes its red from x and its green from y, so a shifted, flipped or scaled copy
    // would not compare equal. The values stay in range: at most 19 * 12 = 228 and 11 * 20 = 220.
    QImage image(20, 12, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 12, y * 20, 90));
    return image;
}

// Larger than the portrait box: 600 x 300, red on the left, blue on the right,
// with a pattern that any scaling would change.
QImage largePicture()
{
    // The split at x = 300 lets a reduced copy be checked for side order. The green channel
    // alternates between 0 and 40 in a checkerboard, which any resampling would blend.
    QImage image(600, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 300 ? qRgb(255, (x + y) % 2 * 40, 0) : qRgb(0, (x + y) % 2 * 40, 255));
    return image;
}

// The inner area of a box in device pixels.
QSize innerPixels(const DBImage* box)
{
    // contentsRect is in logical pixels, so it is scaled by the device pixel ratio. For the 146 x
    // 146 inner area of the portrait box at a ratio of 1.5, this gives 219 x 219.
    return (QSizeF(box->contentsRect().size()) * box->devicePixelRatioF()).toSize();
}

// The single cursor behind every sultan window and grid in these tests; current() is its 0-based
// row index.
Cursor& padisaht() { return DataModule2->padisaht; }
int current() { return padisaht().currentIndex(); }

void activate(QWidget* window)
{
    // Both calls are made so that the window becomes active whether or not the platform honours
    // the request alone. A failed wait records the failure and leaves this helper, not the calling
    // test.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Runs the end sequence, which destroys every window and the data module.
void endProgram()
{
    // The terminate call is queued with a zero timer, so it runs from inside the event loop that
    // execute starts on the next line, and that loop is what carries out the end sequence.
    QTimer::singleShot(0, [] { KApplication::instance()->terminate(); });
    KApplication::instance()->execute([] {});
}

}   // namespace

// Each test builds its own program with start, and cleanup tears it down. The state shared between
// tests is the global windows, the data module and the working directory, so each test expects
// cleanup to have run after the previous one.
class SultanTest : public QObject {
    Q_OBJECT

private:
    // Owns the test database file; it is released in cleanup only after the windows and data
    // module that read it are gone.
    std::unique_ptr<TestDatabase> db_;
    // The working directory before start, put back by cleanup.
    QString previous_;

    // A program with the given content: main window stand-in and data module.
    void start(const QString& sql, const std::function<void(const QString& path)>& beforeOpening = {})
    {
        // The database is written before any window exists. beforeOpening gets its path at this
        // point, so a test can alter the file before the program reads it.
        db_ = std::make_unique<TestDatabase>(sql);
        if (beforeOpening)
            beforeOpening(db_->path());
        // The directory change comes before the data module is created, so the data module is made
        // with the database's folder as the working directory.
        previous_ = QDir::currentPath();
        QDir::setCurrent(db_->folder());
        KApplication& app = *KApplication::instance();
        app.createWindow(mainStandIn);
        app.createWindow(DataModule2);
    }

    // createWindow sets the global padisahf to a new window on each call (windowsFollowEachOther
    // checks that three calls give three distinct windows). Show and raise make it visible, so
    // grabs and clicks reach it.
    Tpadisahf* newWindow()
    {
        KApplication::instance()->createWindow(padisahf);
        padisahf->show();
        padisahf->raise();
        return padisahf;
    }

    // A grid of its own with exactly ten whole rows and a strip below them.
    struct LoneGrid {
        // The host is the grid's parent and is destroyed at the end of the test's scope, which
        // takes the grid with it before cleanup ends the program.
        QWidget host;
        DBGrid* grid = new DBGrid(&host);
        LoneGrid()
        {
            grid->setObjectName(QStringLiteral("grid"));
            // The two columns are 18 + 170 = 188 pixels wide within the 220-pixel grid, which
            // leaves a band on the right where gridMouse clicks beside the columns.
            grid->setColumns({{QStringLiteral("KODU"), 18, {}, {}}, {QStringLiteral("ADI"), 170, {}, {}}});
            // The height holds ten rows plus 5 pixels: with a 16-pixel row this is 165, so
            // visibleRowCount is 10 and the strip below the rows is 5 pixels high.
            grid->setGeometry(0, 0, 220, 10 * grid->rowHeight() + 5);
            // The data source is set after the geometry, so the grid first lays out its rows at
            // its final size.
            grid->setDataSource(&DataModule2->padisahd);
            host.resize(240, 200);
            host.show();
        }
    };

private slots:
    // The end sequence must run before the database is dropped, because the windows and data
    // module still hold it open. The directory goes back before the database folder disappears.
    void cleanup()
    {
        if (DataModule2 || mainStandIn)
            endProgram();
        QDir::setCurrent(previous_);
        db_.reset();
    }

    void gridKeys_data();
    void gridKeys();
    void gridKeysOnShortList();
    void escCancelsPendingEdit();
    void gridMouse_data();
    void gridMouse();
    void scrollBar();
    void scrollBarArrowMouseClick();
    void highlightOnlyWhileFocused();
    void layout();
    void tabOrder();
    void windowsFollowEachOther();
    void newWindowShowsCurrentRow();
    void closingHides();
    void deleteConfirmed_data();
    void deleteConfirmed();
    void ctrlDeleteElsewhereDeletesNothing();
    void unreadablePortraitWhileCreating();
    void unreadablePortraitOnMoveReportedOnce();
    void portraitOnADamagedPage();
    void portraitHeaderShown();
    void pasteThenMoveStoresPlainBmp();
    void cutThenMoveEmptiesField();
    void escInBoxDropsPaste();
    void pasteHandedOverOnFocusLossAndCancelledByEscInList();
    void copyPutsPictureOnClipboard();
    void windowsReadEachPortraitOnce();
    void largePortraitKeptReducedCopiedWhole();
    void largePasteKeptWholeUntilWritten();
    void closedCursor();
    void memoTypingStoredByClickOnAnotherRow();
    void memoTypingDiscardedByEscInList();
};

// ---- the sultan list ------------------------------------------------------

void SultanTest::gridKeys_data()
{
    // Each entry is passed to moveBy on the cursor in turn, before the key is sent.
    QTest::addColumn<QList<int>>("moves");   // moves from the first row that set the scene
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");   // current row afterwards (0-based)
    QTest::addColumn<int>("top");   // first row on screen afterwards

    // With 40 rows and ten on screen, moving 15 from row 0 scrolls just far enough for row 15 to
    // be the bottom row on screen, so the top row is 15 - 9 = 6.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    // Moving 15 down from the first row leaves rows 6..15 on screen, 15 current.
    const QList<int> at15 = {15};
    // Then 3 up: rows 6..15 on screen, 12 current.
    const QList<int> at12 = {15, -3};

    // Right moves like Down: from row 15, the current row becomes 16 and the screen scrolls by one
    // to a top of 7.
    QTest::newRow("Down") << at15 << int(Qt::Key_Down) << none << 16 << 7;
    QTest::newRow("Right") << at15 << int(Qt::Key_Right) << none << 16 << 7;
    QTest::newRow("Up") << at15 << int(Qt::Key_Up) << none << 14 << 6;
    QTest::newRow("Left") << at15 << int(Qt::Key_Left) << none << 14 << 6;
    // After {15, -9} row 6 is current and is the top row on screen, so Up scrolls by one: row 5,
    // top 5.
    QTest::newRow("Up at the top of the screen") << QList<int>{15, -9} << int(Qt::Key_Up) << none << 5 << 5;
    QTest::newRow("Up at the first row") << QList<int>{} << int(Qt::Key_Up) << none << 0 << 0;
    // Row 39 is the last row; Down changes nothing and the top row stays at 39 - 9 = 30.
    QTest::newRow("Down at the last row") << QList<int>{39} << int(Qt::Key_Down) << none << 39 << 30;
    // A page is ten rows: 15 + 10 = 25 is brought to the bottom of the screen, giving a top of 16.
    // 15 - 10 = 5 goes to the top of the screen, giving a top of 5.
    QTest::newRow("Page Down") << at15 << int(Qt::Key_PageDown) << none << 25 << 16;
    QTest::newRow("Page Up") << at15 << int(Qt::Key_PageUp) << none << 5 << 5;
    // 35 + 10 goes past the end and is held at row 39; 3 - 10 is held at row 0.
    QTest::newRow("Page Down near the end") << QList<int>{35} << int(Qt::Key_PageDown) << none << 39 << 30;
    QTest::newRow("Page Up near the start") << QList<int>{3} << int(Qt::Key_PageUp) << none << 0 << 0;
    QTest::newRow("Home") << at15 << int(Qt::Key_Home) << none << 0 << 0;
    QTest::newRow("Ctrl+Home") << at15 << int(Qt::Key_Home) << ctrl << 0 << 0;
    QTest::newRow("End") << at15 << int(Qt::Key_End) << none << 39 << 30;
    QTest::newRow("Ctrl+End") << at15 << int(Qt::Key_End) << ctrl << 39 << 30;
    // The Ctrl forms jump to the edge of the screen without scrolling: up to screen row 0 (row 6),
    // down to screen row 9 (row 15 when 12 is current).
    QTest::newRow("Ctrl+Up") << at15 << int(Qt::Key_Up) << ctrl << 6 << 6;
    QTest::newRow("Ctrl+Page Up") << at15 << int(Qt::Key_PageUp) << ctrl << 6 << 6;
    QTest::newRow("Ctrl+Down") << at12 << int(Qt::Key_Down) << ctrl << 15 << 6;
    QTest::newRow("Ctrl+Page Down") << at12 << int(Qt::Key_PageDown) << ctrl << 15 << 6;
    // From here on, each key leaves row 12 current with a top of 6: Ctrl+Left and Ctrl+Right, the
    // keys that would start an edit, and Esc and Delete with nothing to act on.
    QTest::newRow("Ctrl+Left") << at12 << int(Qt::Key_Left) << ctrl << 12 << 6;
    QTest::newRow("Ctrl+Right") << at12 << int(Qt::Key_Right) << ctrl << 12 << 6;
    QTest::newRow("Insert") << at12 << int(Qt::Key_Insert) << none << 12 << 6;
    QTest::newRow("F2") << at12 << int(Qt::Key_F2) << none << 12 << 6;
    QTest::newRow("Enter") << at12 << int(Qt::Key_Enter) << none << 12 << 6;
    QTest::newRow("Return") << at12 << int(Qt::Key_Return) << none << 12 << 6;
    QTest::newRow("letter") << at12 << int(Qt::Key_A) << none << 12 << 6;
    QTest::newRow("digit") << at12 << int(Qt::Key_5) << none << 12 << 6;
    QTest::newRow("Esc without an edit") << at12 << int(Qt::Key_Escape) << none << 12 << 6;
    QTest::newRow("Delete without Ctrl") << at12 << int(Qt::Key_Delete) << none << 12 << 6;
}

void SultanTest::gridKeys()
{
    QFETCH(QList<int>, moves);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    QFETCH(int, top);

    // A fresh program with 40 rows for each data row; the grid must show exactly ten rows, or the
    // expected top rows would not hold.
    start(sultans(40));
    LoneGrid lone;
    QCOMPARE(lone.grid->visibleRowCount(), 10);
    for (int m : moves)
        padisaht().moveBy(m);
    // The answerer is made after the moves, so any box it records comes from the key alone; an
    // empty list shows that no confirmation or error appeared.
    BoxAnswerer boxes;
    QTest::keyClick(lone.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(current(), row);
    QCOMPARE(lone.grid->topRow(), top);
    // The record count and Browse state show that the key neither deleted nor inserted a row, and
    // opened no edit.
    QCOMPARE(padisaht().recordCount(), 40);
    QCOMPARE(padisaht().state(), Cursor::State::Browse);
    // The scroll bar's value follows the current row, not the top row, so it equals row.
    QCOMPARE(lone.grid->verticalScrollBar()->value(), row);
    QVERIFY(boxes.boxes.isEmpty());
}

// With fewer rows than fit, the bottom row on screen is the last row.
void SultanTest::gridKeysOnShortList()
{
    // Four rows fit well inside ten, so all are shown and nothing scrolls.
    start(sultans(4));
    LoneGrid lone;
    QCOMPARE(lone.grid->shownRowCount(), 4);
    // Ctrl+Down stops at row 3, the last row, not at screen row 9, and Page Down cannot go past
    // it.
    QTest::keyClick(lone.grid, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(current(), 3);
    QTest::keyClick(lone.grid, Qt::Key_PageDown);
    QCOMPARE(current(), 3);
    QTest::keyClick(lone.grid, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(current(), 0);
    QCOMPARE(lone.grid->topRow(), 0);
}

void SultanTest::escCancelsPendingEdit()
{
    start(sultans(5));
    LoneGrid lone;
    // Row index 2 is KODU 3. The edit is opened on the data source and the new value is set in the
    // cursor's buffer only.
    padisaht().moveBy(2);
    DataModule2->padisahd.edit();
    padisaht().fieldByName(QStringLiteral("ADI"))->setValue(QStringLiteral("Değişti"));
    // Esc in the grid cancels the edit. The buffer returns to the stored name, and the database
    // still holds it, so the change never reached the file.
    QTest::keyClick(lone.grid, Qt::Key_Escape);
    QCOMPARE(padisaht().state(), Cursor::State::Browse);
    QCOMPARE(current(), 2);
    QCOMPARE(padisaht().fieldByName(QStringLiteral("ADI"))->asString(), QStringLiteral("Padişah 3"));
    QCOMPARE(db_->value(QStringLiteral("SELECT ADI FROM PADISAH WHERE KODU = 3")).toString(),
             QStringLiteral("Padişah 3"));
}

void SultanTest::gridMouse_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("doubleClick");
    // y is a screen row that is turned into pixels in gridMouse; -1 stands for the 5-pixel strip
    // below the ten rows.
    QTest::addColumn<QPoint>("at");   // in screen-row units: x pixels, y = screen row (-1: the strip below)
    QTest::addColumn<int>("row");     // current row afterwards; the scene is rows 6..15, 12 current

    // The top row is 6, so screen row n is row 6 + n: screen row 0 is row 6, screen row 9 is row
    // 15.
    QTest::newRow("left on screen row 0") << int(Qt::LeftButton) << false << QPoint(5, 0) << 6;
    QTest::newRow("left on screen row 9") << int(Qt::LeftButton) << false << QPoint(5, 9) << 15;
    // Right and middle presses move the current row as a left press does: screen row 2 is row 8,
    // and screen row 8 is row 14.
    QTest::newRow("right on screen row 2") << int(Qt::RightButton) << false << QPoint(100, 2) << 8;
    QTest::newRow("middle on screen row 8") << int(Qt::MiddleButton) << false << QPoint(180, 8) << 14;
    // Screen row 6 is already row 12, so nothing moves.
    QTest::newRow("left on the current row") << int(Qt::LeftButton) << false << QPoint(5, 6) << 12;
    QTest::newRow("double-click on screen row 3") << int(Qt::LeftButton) << true << QPoint(30, 3) << 9;
    // x = 195 lies beside the 188 pixels of columns, and a press there leaves row 12 current.
    QTest::newRow("right of the columns") << int(Qt::LeftButton) << false << QPoint(195, 1) << 12;
    QTest::newRow("the strip below the rows") << int(Qt::LeftButton) << false << QPoint(5, -1) << 12;
}

void SultanTest::gridMouse()
{
    QFETCH(int, button);
    QFETCH(bool, doubleClick);
    QFETCH(QPoint, at);
    QFETCH(int, row);

    start(sultans(40));
    LoneGrid lone;
    // Another widget is given focus before the press, so the test can show that the press itself
    // moves focus to the grid.
    activate(&lone.host);
    QWidget other(&lone.host);
    other.setFocusPolicy(Qt::StrongFocus);
    // Placed at y = 190, inside the 200-pixel host but below the grid's ten rows and strip.
    other.setGeometry(0, 190, 10, 10);
    other.show();
    other.setFocus();
    // 15 down, then 3 up, makes the scene of the data rows: rows 6 to 15 on screen, 12 current.
    padisaht().moveBy(15);
    padisaht().moveBy(-3);
    const int h = lone.grid->rowHeight();
    // A row is hit at its middle: with h = 16, screen row 3 is at y = 56. The strip is hit at 10 *
    // h + 2 = 162, which is inside the grid's 5 extra pixels and below the last row.
    const QPoint pos(at.x(), at.y() < 0 ? 10 * h + 2 : at.y() * h + h / 2);
    if (doubleClick) {
        // As the window system sends one: press, release, double-click, release.
        QTest::mouseClick(lone.grid, Qt::MouseButton(button), {}, pos);
        QTest::mouseDClick(lone.grid, Qt::MouseButton(button), {}, pos);
        QTest::mouseRelease(lone.grid, Qt::MouseButton(button), {}, pos);
    } else
        QTest::mousePress(lone.grid, Qt::MouseButton(button), {}, pos);
    // The top row stays 6 in every case: a press never scrolls, since each target is already on
    // screen.
    QCOMPARE(current(), row);
    QVERIFY(lone.grid->hasFocus());
    QCOMPARE(lone.grid->topRow(), 6);
}

// Every action of the scroll bar moves the current row.
void SultanTest::scrollBar()
{
    start(sultans(40));
    LoneGrid lone;
    QScrollBar* bar = lone.grid->verticalScrollBar();
    QVERIFY(bar->isVisibleTo(&lone.host));
    // The maximum is the row count minus one, so each value of the bar is a row index.
    QCOMPARE(bar->maximum(), 39);
    padisaht().moveBy(15);
    padisaht().moveBy(-9);   // rows 6..15 on screen, 6 current
    QCOMPARE(lone.grid->topRow(), 6);

    // From row 6 at the top of the screen, one step up goes to row 5 and scrolls by one.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);   // the row above the screen
    QCOMPARE(current(), 5);
    QCOMPARE(lone.grid->topRow(), 5);
    QCOMPARE(bar->value(), 5);
    // One step down goes to the first row below the screen. With rows 5 to 14 on screen that is
    // row 15, and the top becomes 6.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);   // the row below the screen
    QCOMPARE(current(), 15);
    QCOMPARE(lone.grid->topRow(), 6);
    // A page step moves ten rows each way: 15 to 25, then back to 15.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(current(), 25);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(current(), 15);
    QCOMPARE(bar->value(), 15);

    // A dragged thumb moves the row only when released, to the row at its place.
    bar->setSliderDown(true);
    // While the thumb is held down, a new position moves nothing; the release on the next lines
    // moves the current row to the row at the thumb, here 30, and later 0.
    bar->setSliderPosition(30);
    QCOMPARE(current(), 15);
    bar->setSliderDown(false);
    QCOMPARE(current(), 30);
    QCOMPARE(bar->value(), 30);
    bar->setSliderDown(true);
    bar->setSliderPosition(0);
    bar->setSliderDown(false);
    QCOMPARE(current(), 0);

    // Shown only while the table holds more than one row.
    padisaht().last();
    for (int i = 0; i < 39; ++i)
        padisaht().remove();
    QCOMPARE(padisaht().recordCount(), 1);
    QVERIFY(!bar->isVisibleTo(&lone.host));
}

// A real click on the top arrow while the first row on screen is current.
void SultanTest::scrollBarArrowMouseClick()
{
    start(sultans(40));
    LoneGrid lone;
    padisaht().moveBy(15);
    padisaht().moveBy(-9);
    QScrollBar* bar = lone.grid->verticalScrollBar();
    // The option copies the bar's current state, so the style reports the up arrow's rectangle
    // where the bar actually draws it.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect up = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, up.center());
    // A real click on the arrow gives the same result as SliderSingleStepSub in scrollBar: row 5,
    // top 5.
    QCOMPARE(current(), 5);
    QCOMPARE(lone.grid->topRow(), 5);
}

void SultanTest::highlightOnlyWhileFocused()
{
    start(sultans(10));
    Tpadisahf* w = newWindow();
    activate(w);
    // Row index 2 stays on screen with a top of 0, so rowRect(2) is where it is drawn.
    padisaht().moveBy(2);
    DBGrid* grid = w->DBGrid1;
    // The points are one pixel inside the row's corner, so they fall inside the cell rather than
    // on a grid line.
    const QPoint cell(grid->rowRect(2).left() + 1, grid->rowRect(2).top() + 1);
    const QPoint other(grid->rowRect(3).left() + 1, grid->rowRect(3).top() + 1);
    grid->setFocus();
    QVERIFY(grid->hasFocus());
    QImage shot = grid->grab().toImage();
    QCOMPARE(QColor(shot.pixel(cell)), grid->palette().color(QPalette::Highlight));
    // A row that is not current is drawn in the grid's 232 grey base colour.
    QCOMPARE(QColor(shot.pixel(other)), QColor(232, 232, 232));
    // With focus on the portrait or on the memo, the current row is also drawn in the base colour.
    for (QWidget* elsewhere : {static_cast<QWidget*>(w->DBImage1), static_cast<QWidget*>(w->DBMemo1)}) {
        elsewhere->setFocus();
        shot = grid->grab().toImage();
        QCOMPARE(QColor(shot.pixel(cell)), QColor(232, 232, 232));
    }
}

// ---- the window -------------------------------------------------------------

void SultanTest::layout()
{
    // A new window opens maximized, with the list panel and detail panels filling it.
    start(sultans(3));
    Tpadisahf* w = newWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Padişahlar"));
    QVERIFY(w->isVisible());
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    // Panel2 holds the list at a fixed 210-pixel width; Panel3 takes the rest, with Panel4 161
    // pixels high on top and the memo below it.
    QCOMPARE(w->Panel1->geometry(), w->rect());
    QCOMPARE(w->Panel2->geometry(), QRect(0, 0, 210, w->height()));
    QCOMPARE(w->DBGrid1->geometry(), w->Panel2->rect());
    QCOMPARE(w->Panel3->geometry(), QRect(210, 0, w->width() - 210, w->height()));
    QCOMPARE(w->Panel4->geometry(), QRect(0, 0, w->Panel3->width(), 161));
    QCOMPARE(w->DBMemo1->geometry(), QRect(0, 161, w->Panel3->width(), w->height() - 161));
    // The portrait box is 150 x 150 with a 2-pixel frame, so its inner area is 146 x 146.
    QCOMPARE(w->DBImage1->geometry(), QRect(409, 2, 150, 150));
    QCOMPARE(w->DBImage1->contentsRect(), QRect(2, 2, 146, 146));
    QCOMPARE(w->Panel4->palette().color(QPalette::Window), QColor(232, 232, 232));

    // Resized: the list keeps its width, the detail panel its height, the
    // portrait its place.
    w->showNormal();
    w->resize(900, 500);
    QCOMPARE(w->Panel2->width(), 210);
    QCOMPARE(w->DBGrid1->height(), 500);
    QCOMPARE(w->Panel4->geometry(), QRect(0, 0, 690, 161));
    QCOMPARE(w->DBMemo1->geometry(), QRect(0, 161, 690, 339));
    QCOMPARE(w->DBImage1->geometry(), QRect(409, 2, 150, 150));

    // Positions within Panel4 of the field texts and their labels.
    const QList<std::pair<QWidget*, QPoint>> places = {
        {w->DBText1, {20, 13}}, {w->Label1, {20, 50}}, {w->DBText2, {90, 47}}, {w->Label2, {20, 69}}, {w->DBText3, {90, 70}}, {w->Label3, {20, 91}}, {w->DBText4, {90, 91}}, {w->Label4, {20, 113}}, {w->DBText5, {90, 112}}, {w->Label5, {20, 137}}, {w->DBText6, {90, 137}}};
    for (const auto& [label, place] : places) {
        QCOMPARE(label->parentWidget(), w->Panel4);
        QCOMPARE(label->pos(), place);
    }
    QCOMPARE(w->Label1->text(), QStringLiteral("Babası"));
    QCOMPARE(w->Label3->text(), QStringLiteral("Doğumu"));
    QCOMPARE(w->DBText1->text(), QStringLiteral("Padişah 1"));
    QCOMPARE(w->DBText6->text(), QStringLiteral("S1"));
    // These texts take their width from textExtent for their own font and text, so a longer name
    // would widen them.
    for (DBText* text : {w->DBText1, w->DBText2, w->DBText6})   // sized to their text
        QCOMPARE(text->width(), textExtent(text->font(), text->text()).width());
    QCOMPARE(w->DBText1->font().pixelSize(), 24);
    QCOMPARE(w->DBText1->height(), 29);   // the 24-px face's cell, drawn by the stand-in
    QCOMPARE(w->DBText2->height(), 16);
    QCOMPARE(w->DBText2->textColor(), QColor(128, 0, 0));
    QCOMPARE(w->DBMemo1->font().pixelSize(), msSansSerif(13).pixelSize());
    QCOMPARE(w->DBMemo1->textColor(), QColor(0, 0, 128));
    QCOMPARE(w->DBMemo1->color(), QColor(232, 232, 232));
    QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("Açıklama 1"));

    DBGrid* grid = w->DBGrid1;
    // A grid row is the font's height plus 3 pixels.
    QCOMPARE(grid->rowHeight(), QFontMetrics(grid->font()).height() + 3);
    QVERIFY(grid->font().bold());
    QCOMPARE(grid->font().pixelSize(), msSansSerif(11).pixelSize());
    QCOMPARE(grid->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(grid->palette().color(QPalette::Base), QColor(232, 232, 232));
    QCOMPARE(grid->columns().size(), 2);
    QCOMPARE(grid->columns()[0].fieldName, QStringLiteral("KODU"));
    QCOMPARE(grid->columns()[0].width, 18);
    QCOMPARE(grid->columns()[1].fieldName, QStringLiteral("ADI"));
    QCOMPARE(grid->columns()[1].width, 170);
    // The ADI column has its own smaller font and colour, unlike the grid's bold font and navy
    // text.
    QCOMPARE(grid->columns()[1].font->pixelSize(), msSansSerif(9).pixelSize());
    QCOMPARE(*grid->columns()[1].colour, QColor(128, 0, 0));
    // The count of whole rows: the height divided by the row height, rounded down.
    QCOMPARE(grid->visibleRowCount(), grid->height() / grid->rowHeight());
}

void SultanTest::tabOrder()
{
    start(sultans(3));
    Tpadisahf* w = newWindow();
    activate(w);
    // The list has focus when the window is first activated.
    QCOMPARE(QApplication::focusWidget(), w->DBGrid1);
    // Tab moves from the list to the portrait, then to the memo, and back to the list; Backtab
    // goes the other way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->DBImage1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->DBMemo1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->DBGrid1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w->DBMemo1);
    // Moving focus leaves the current row where it was.
    QCOMPARE(current(), 0);
}

void SultanTest::windowsFollowEachOther()
{
    start(sultans(100));
    // Three windows on the one cursor; padisahf refers to the newest.
    QList<Tpadisahf*> windows = {newWindow(), newWindow(), newWindow()};
    QCOMPARE(padisahf, windows.last());
    QCOMPARE(QSet<Tpadisahf*>(windows.begin(), windows.end()).size(), 3);

    // True only if every window shows the given row in its name text, has it within its screen
    // rows, and has it as its scroll bar's value.
    auto allShow = [&](int row) {
        for (Tpadisahf* w : windows) {
            if (w->DBText1->text() != QStringLiteral("Padişah %1").arg(row + 1))
                return false;
            const int top = w->DBGrid1->topRow();
            if (row < top || row >= top + w->DBGrid1->visibleRowCount())
                return false;
            if (w->DBGrid1->verticalScrollBar()->value() != row)
                return false;
        }
        return true;
    };
    // Keys in the newest, in the oldest, in the middle one; two windows, then three.
    QTest::keyClick(windows[2]->DBGrid1, Qt::Key_End);
    QVERIFY(allShow(99));
    QTest::keyClick(windows[0]->DBGrid1, Qt::Key_Home);
    QVERIFY(allShow(0));
    QTest::keyClick(windows[1]->DBGrid1, Qt::Key_PageDown);
    // A page from row 0 lands on row page, where page is the window's visibleRowCount.
    const int page = windows[1]->DBGrid1->visibleRowCount();
    QVERIFY(allShow(page));
    // The press is on the screen row just above row page in the oldest window, that is row page -
    // 1, whatever that window's top row is.
    QTest::mousePress(windows[0]->DBGrid1, Qt::LeftButton, {},
                      windows[0]->DBGrid1->rowRect(page - windows[0]->DBGrid1->topRow() - 1).center());
    QVERIFY(allShow(page - 1));
}

void SultanTest::newWindowShowsCurrentRow()
{
    start(sultans(20));
    Tpadisahf* first = newWindow();
    // Two Downs make row 2 current before the second window exists.
    QTest::keyClick(first->DBGrid1, Qt::Key_Down);
    QTest::keyClick(first->DBGrid1, Qt::Key_Down);
    Tpadisahf* second = newWindow();
    // The new window opens on the current row rather than row 0.
    QCOMPARE(second->DBText1->text(), QStringLiteral("Padişah 3"));
    QCOMPARE(second->DBGrid1->verticalScrollBar()->value(), 2);
}

void SultanTest::closingHides()
{
    start(sultans(3));
    QPointer<Tpadisahf> first = newWindow();
    // close reports success, but the QPointer is still non-null: the window is hidden, not
    // destroyed.
    QVERIFY(first->close());
    QVERIFY(first);
    QVERIFY(!first->isVisible());
    // A later request makes a new window instead of reusing the hidden one.
    Tpadisahf* second = newWindow();
    QVERIFY(second != first);
    QCOMPARE(padisahf, second);
    QVERIFY(!first->isVisible());
    QTest::keyClick(second->DBGrid1, Qt::Key_Down);
    // The hidden window stays bound to the cursor and follows the row moved in the new one.
    QCOMPARE(first->DBText1->text(), QStringLiteral("Padişah 2"));   // still bound
}

// ---- deleting ---------------------------------------------------------------

void SultanTest::deleteConfirmed_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rowsLeft");
    // The answer is the text of the button the answerer picks; OK removes one of the five rows,
    // Cancel none.
    QTest::newRow("OK") << "OK" << 4;
    QTest::newRow("Cancel") << "Cancel" << 5;
}

void SultanTest::deleteConfirmed()
{
    QFETCH(QString, answer);
    QFETCH(int, rowsLeft);
    start(sultans(5));
    Tpadisahf* a = newWindow();
    Tpadisahf* b = newWindow();
    // Down makes row index 1, KODU 2, the row to delete.
    QTest::keyClick(a->DBGrid1, Qt::Key_Down);
    BoxAnswerer boxes;
    // The answerer returns the same button for every box it is given.
    boxes.answer = [&](const Box&) { return answer; };
    // Ctrl+Delete in the list asks before deleting.
    QTest::keyClick(a->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(boxes.boxes.size(), 1);
    const Box& box = boxes.boxes.first();
    QCOMPARE(box.caption, QStringLiteral("Confirm"));
    QCOMPARE(box.text, QStringLiteral("Delete record?"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("Cancel")}));
    QCOMPARE(box.defaultButton, QStringLiteral("OK"));
    // Committed once the file's image is complete, which may be later.
    QTRY_COMPARE(db_->value(QStringLiteral("SELECT COUNT(*) FROM PADISAH")).toInt(), rowsLeft);
    QCOMPARE(padisaht().recordCount(), rowsLeft);
    // The row after the deleted one is current in every window.
    const QString shown = rowsLeft == 4 ? QStringLiteral("Padişah 3") : QStringLiteral("Padişah 2");
    QCOMPARE(a->DBText1->text(), shown);
    QCOMPARE(b->DBText1->text(), shown);
    // The other window's grid also shows the new row count.
    QCOMPARE(b->DBGrid1->shownRowCount(), rowsLeft);
}

void SultanTest::ctrlDeleteElsewhereDeletesNothing()
{
    start(sultans(5));
    Tpadisahf* w = newWindow();
    BoxAnswerer boxes;
    // Ctrl+Delete sent to the portrait box and the memo reaches neither the list nor the cursor.
    QTest::keyClick(w->DBImage1, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(w->DBMemo1, Qt::Key_Delete, Qt::ControlModifier);
    // Queued events are delivered, so a box posted for later would be caught before the count is
    // checked.
    testsupport::deliverPostedEvents();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(db_->value(QStringLiteral("SELECT COUNT(*) FROM PADISAH")).toInt(), 5);
}

// ---- portraits --------------------------------------------------------------

void SultanTest::unreadablePortraitWhileCreating()
{
    // KODU 1 gets a FOTO blob that portrait reading rejects, and the first window opens on that
    // row.
    start(sultans(3) + QStringLiteral("UPDATE PADISAH SET FOTO = X'47494638396102000200800000000000ffffff' WHERE KODU = 1;"));
    const int windowsBefore = QApplication::topLevelWidgets().size();
    bool raised = false;
    // Creating the window throws an Error carrying portrait::notValidText, and newWindow passes it
    // on to the test.
    try {
        newWindow();
    } catch (const Error& e) {
        raised = true;
        QCOMPARE(e.message(), portrait::notValidText);
    }
    QVERIFY(raised);
    // No window is left behind: padisahf is null and the count of top-level widgets is back to
    // what it was.
    QVERIFY(!padisahf);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    // On another sultan a window opens as usual.
    padisaht().next();
    QVERIFY(newWindow());
}

void SultanTest::unreadablePortraitOnMoveReportedOnce()
{
    // KODU 1 gets a readable picture and KODU 2 a short blob that cannot be read as one.
    start(sultans(3) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;"
                                      "UPDATE PADISAH SET FOTO = X'424d0000' WHERE KODU = 2;")
                           .arg(hex(portrait::write(testPicture()))));
    Tpadisahf* a = newWindow();
    Tpadisahf* b = newWindow();
    QVERIFY(!a->DBImage1->picture().isNull());
    BoxAnswerer boxes;
    QTest::keyClick(a->DBGrid1, Qt::Key_Down);
    // The box may appear later, so the count is awaited, then queued events are delivered and the
    // count is checked again. Two windows show the row, yet only one box appears.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    testsupport::deliverPostedEvents();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("Stream read error."));
    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
    // Both windows drop the old picture and still move to the new row.
    for (Tpadisahf* w : {a, b}) {
        QVERIFY(w->DBImage1->picture().isNull());
        QCOMPARE(w->DBText1->text(), QStringLiteral("Padişah 2"));
    }
}

// A portrait that the file cannot give (a damaged page) does not keep a
// window from being made: the standard error box gives the engine's text once,
// however many windows show the row; the description is shown; the row takes
// neither a picture nor typing, and nothing reaches the file. The next sultan
// edits as usual.
void SultanTest::portraitOnADamagedPage()
{
    // The whole file, or an empty array if it cannot be opened; it is used to show that nothing
    // was written.
    auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray damaged;
    // zeroblob gives KODU 1 a 20000-byte FOTO, so part of the row lies on the overflow pages that
    // rowPlace reports.
    start(sultans(3) + QStringLiteral("UPDATE PADISAH SET FOTO = zeroblob(20000) WHERE KODU = 1;"),
          [&](const QString& path) {
              // Run before the program opens the file. The second overflow page of the row is
              // damaged, and the damaged file is kept for the comparison at the end.
              const testsupport::RowPlace place = testsupport::rowPlace(path, QStringLiteral("PADISAH"), 1);
              testsupport::damage(path, place.overflow[1], place.pageSize);
              damaged = content(path);
          });
    // Made before the windows, so the report raised while they are created is caught.
    BoxAnswerer boxes;
    Tpadisahf* a = newWindow();
    Tpadisahf* b = newWindow();
    QVERIFY(a && b && a != b);
    // One box for the two windows, with the database engine's own text.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("database disk image is malformed."));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    for (Tpadisahf* w : {a, b}) {
        QVERIFY(w->DBImage1->picture().isNull());
        // The description, which is read apart from the portrait, is still shown.
        QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("Açıklama 1"));
    }
    activate(b);
    QApplication::clipboard()->setImage(testPicture());
    b->DBImage1->setFocus();
    // Paste and cut on this row leave the box empty and unmodified.
    QTest::keyClick(b->DBImage1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(b->DBImage1, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(b->DBImage1->picture().isNull());
    QVERIFY(!b->DBImage1->isModified());
    b->DBMemo1->setFocus();
    // A key typed in the memo changes neither the text nor the cursor's state.
    QTest::keyClick(b->DBMemo1, Qt::Key_A);
    QCOMPARE(b->DBMemo1->toPlainText(), QStringLiteral("Açıklama 1"));
    QCOMPARE(padisaht().state(), Cursor::State::Browse);

    b->DBGrid1->setFocus();
    // On KODU 2 the same typing opens an edit, which is cancelled so that nothing is stored.
    QTest::keyClick(b->DBGrid1, Qt::Key_Down);
    QCOMPARE(b->DBText1->text(), QStringLiteral("Padişah 2"));
    b->DBMemo1->setFocus();
    QTest::keyClick(b->DBMemo1, Qt::Key_A);
    QCOMPARE(padisaht().state(), Cursor::State::Edit);
    padisaht().cancel();
    testsupport::deliverPostedEvents();
    QCOMPARE(boxes.boxes.size(), 1);
    // The file is byte for byte as it was after the damage, so nothing was written to it.
    QCOMPARE(content(db_->path()), damaged);
}

void SultanTest::portraitHeaderShown()
{
    const QByteArray bmp = portrait::write(testPicture());
    // Four fixed bytes, then four bytes for a length, then the BMP. The BMP's size is written
    // little-endian at offset 4.
    QByteArray withHeader = QByteArray::fromHex("01000001") + QByteArray(4, '\0') + bmp;
    qToLittleEndian<qint32>(bmp.size(), withHeader.data() + 4);
    start(sultans(3) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;").arg(hex(withHeader)));
    Tpadisahf* w = newWindow();
    // The stored value with this header shows the same picture as the plain BMP.
    QCOMPARE(w->DBImage1->picture(), testPicture());
}

void SultanTest::pasteThenMoveStoresPlainBmp()
{
    start(sultans(3));
    Tpadisahf* w = newWindow();
    activate(w);
    QApplication::clipboard()->setImage(testPicture());
    w->DBImage1->setFocus();
    // Pasting puts the cursor into Edit but writes nothing: FOTO for KODU 1 stays null until the
    // row changes.
    QTest::keyClick(w->DBImage1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w->DBImage1->picture(), testPicture());
    QCOMPARE(padisaht().state(), Cursor::State::Edit);
    QVERIFY(db_->value(QStringLiteral("SELECT FOTO FROM PADISAH WHERE KODU = 1")).isNull());
    // A press on another row stores the pasted picture before the move.
    QTest::mousePress(w->DBGrid1, Qt::LeftButton, {}, w->DBGrid1->rowRect(1).center());
    QCOMPARE(current(), 1);
    const QByteArray stored = db_->value(QStringLiteral("SELECT FOTO FROM PADISAH WHERE KODU = 1")).toByteArray();
    // Stored without the header, as a BMP whose DIB header size at byte 14 is 40, and read back to
    // the same picture.
    QVERIFY(stored.startsWith("BM"));
    QVERIFY(!portrait::hasPortraitHeader(stored));
    QCOMPARE(qFromLittleEndian<quint32>(stored.constData() + 14), 40u);
    QCOMPARE(portrait::read(stored), testPicture());
    // The box now shows the new row, which has no portrait.
    QVERIFY(w->DBImage1->picture().isNull());   // the second sultan has none
    // Shift+Insert pastes too.
    w->DBImage1->setFocus();
    QTest::keyClick(w->DBImage1, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(w->DBImage1->picture(), testPicture());
}

void SultanTest::cutThenMoveEmptiesField()
{
    start(sultans(3) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;").arg(hex(portrait::write(testPicture()))));
    Tpadisahf* w = newWindow();
    activate(w);
    QApplication::clipboard()->clear();
    w->DBImage1->setFocus();
    // The cut empties the box and places the whole picture on the clipboard.
    QTest::keyClick(w->DBImage1, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(w->DBImage1->picture().isNull());
    QCOMPARE(QApplication::clipboard()->image(), testPicture());
    QApplication::clipboard()->clear();
    // With the box already empty, Shift+Delete puts no image on the cleared clipboard.
    QTest::keyClick(w->DBImage1, Qt::Key_Delete, Qt::ShiftModifier);   // already emptied by the cut
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(!data || !data->hasImage());
    // Moving away stores the emptied FOTO as null. ADI for that row is still set, so only the
    // portrait was cleared.
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QVERIFY(db_->value(QStringLiteral("SELECT FOTO FROM PADISAH WHERE KODU = 1")).isNull());
    QVERIFY(!db_->value(QStringLiteral("SELECT ADI FROM PADISAH WHERE KODU = 1")).isNull());
}

void SultanTest::escInBoxDropsPaste()
{
    start(sultans(3) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;").arg(hex(portrait::write(testPicture()))));
    Tpadisahf* w = newWindow();
    QImage other(4, 4, QImage::Format_RGB32);
    other.fill(Qt::red);
    QApplication::clipboard()->setImage(other);
    // The paste replaces the shown picture with the red one.
    QTest::keyClick(w->DBImage1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w->DBImage1->picture(), other);
    // Esc in the box brings back the stored picture and clears the modified mark, so moving away
    // writes nothing new.
    QTest::keyClick(w->DBImage1, Qt::Key_Escape);
    QCOMPARE(w->DBImage1->picture(), testPicture());
    QVERIFY(!w->DBImage1->isModified());
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QCOMPARE(portrait::read(db_->value(QStringLiteral("SELECT FOTO FROM PADISAH WHERE KODU = 1")).toByteArray()),
             testPicture());
}

void SultanTest::pasteHandedOverOnFocusLossAndCancelledByEscInList()
{
    start(sultans(3));
    Tpadisahf* w = newWindow();
    activate(w);
    QApplication::clipboard()->setImage(testPicture());
    w->DBImage1->setFocus();
    QTest::keyClick(w->DBImage1, Qt::Key_V, Qt::ControlModifier);
    // When focus leaves the box, the paste is handed to the FOTO field in the buffer and the box
    // is no longer marked modified.
    w->DBMemo1->setFocus();
    QVERIFY(!w->DBImage1->isModified());
    QCOMPARE(portrait::read(padisaht().fieldByName(QStringLiteral("FOTO"))->asBytes()), testPicture());
    // A press on the current row keeps the edit open and stores nothing.
    QTest::mousePress(w->DBGrid1, Qt::LeftButton, {}, w->DBGrid1->rowRect(0).center());   // the current row
    QCOMPARE(padisaht().state(), Cursor::State::Edit);
    // Esc in the list cancels the edit, including the handed-over picture, and the move that
    // follows stores nothing.
    QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
    QCOMPARE(padisaht().state(), Cursor::State::Browse);
    QVERIFY(w->DBImage1->picture().isNull());
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QVERIFY(db_->value(QStringLiteral("SELECT FOTO FROM PADISAH WHERE KODU = 1")).isNull());
}

void SultanTest::copyPutsPictureOnClipboard()
{
    start(sultans(2) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;").arg(hex(portrait::write(testPicture()))));
    Tpadisahf* w = newWindow();
    QApplication::clipboard()->clear();
    // Ctrl+C and Ctrl+Insert both copy; the clipboard is cleared between them so each copy is seen
    // on its own.
    QTest::keyClick(w->DBImage1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image(), testPicture());
    QApplication::clipboard()->clear();
    QTest::keyClick(w->DBImage1, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image(), testPicture());
    QCOMPARE(padisaht().state(), Cursor::State::Browse);   // copying edits nothing
}

// Three windows on one row read its portrait once and share the picture; a
// portrait that cannot be read is read once too, and reported once.
void SultanTest::windowsReadEachPortraitOnce()
{
    // A second picture, every pixel inverted, so that a box still showing the first would fail the
    // comparison.
    QImage other = testPicture();
    other.invertPixels();
    start(sultans(4) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;"
                                      "UPDATE PADISAH SET FOTO = X'%2' WHERE KODU = 2;"
                                      "UPDATE PADISAH SET FOTO = X'424d0000' WHERE KODU = 3;")
                           .arg(hex(portrait::write(testPicture())), hex(portrait::write(other))));
    // The cache is shared by every window. It is emptied first, and reads are counted from the
    // value after that.
    PortraitCache& cache = PortraitCache::shared();
    cache.clear();
    const int before = cache.reads();
    const QList<Tpadisahf*> windows = {newWindow(), newWindow(), newWindow()};
    // Three windows opened on KODU 1 cause one read between them.
    QCOMPARE(cache.reads() - before, 1);
    for (Tpadisahf* w : windows) {
        QCOMPARE(w->DBImage1->picture(), testPicture());
        // An equal cacheKey shows that the windows hold one shared image, not three equal copies.
        QCOMPARE(w->DBImage1->picture().cacheKey(), windows[0]->DBImage1->picture().cacheKey());
    }
    QTest::keyClick(windows[1]->DBGrid1, Qt::Key_Down);
    // Moving to KODU 2 causes one more read for all three windows.
    QCOMPARE(cache.reads() - before, 2);
    for (Tpadisahf* w : windows)
        QCOMPARE(w->DBImage1->picture(), other);

    BoxAnswerer boxes;
    QTest::keyClick(windows[2]->DBGrid1, Qt::Key_Down);
    // The unreadable KODU 3 is read once too; the box is awaited, queued events are delivered, and
    // the count stays at one.
    QCOMPARE(cache.reads() - before, 3);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    testsupport::deliverPostedEvents();
    QCOMPARE(boxes.boxes.size(), 1);
    for (Tpadisahf* w : windows)
        QVERIFY(w->DBImage1->picture().isNull());

    // Rows shown a moment ago are not read again.
    QTest::keyClick(windows[0]->DBGrid1, Qt::Key_Up);
    QTest::keyClick(windows[0]->DBGrid1, Qt::Key_Up);
    QCOMPARE(cache.reads() - before, 3);
    QCOMPARE(windows[2]->DBImage1->picture(), testPicture());
}

// A picture larger than the box is kept at the size of its inner area; the
// clipboard gets it whole, from a copy and from a cut.
void SultanTest::largePortraitKeptReducedCopiedWhole()
{
    start(sultans(2) + QStringLiteral("UPDATE PADISAH SET FOTO = X'%1' WHERE KODU = 1;").arg(hex(portrait::write(largePicture()))));
    Tpadisahf* w = newWindow();
    activate(w);
    DBImage* box = w->DBImage1;
    // The box keeps the picture at its inner size in device pixels.
    QCOMPARE(box->picture().size(), innerPixels(box));
    const QRgb left = box->picture().pixel(0, 0);
    const QRgb right = box->picture().pixel(box->picture().width() - 1, 0);
    // Red stays on the left and blue on the right, so the reduction keeps the picture's
    // orientation.
    QCOMPARE(QList<int>({qRed(left), qBlue(left), qRed(right), qBlue(right)}), QList<int>({255, 0, 0, 255}));
    // fullPicture still gives the picture as stored.
    QCOMPARE(box->fullPicture(), largePicture());

    QApplication::clipboard()->clear();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image(), largePicture());
    QApplication::clipboard()->clear();
    // The cut also gives the whole picture and empties the box; Esc then brings back the stored
    // picture, shown reduced again.
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image(), largePicture());
    QVERIFY(box->picture().isNull());
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(box->picture().size(), innerPixels(box));
}

// A paste is shown at the size of the inner area but kept whole: a copy
// gives it whole, and the field gets it whole.
void SultanTest::largePasteKeptWholeUntilWritten()
{
    start(sultans(2));
    Tpadisahf* w = newWindow();
    activate(w);
    DBImage* box = w->DBImage1;
    QApplication::clipboard()->setImage(largePicture());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // The paste is shown reduced; the copy right after it still gives the whole picture.
    QCOMPARE(box->picture().size(), innerPixels(box));
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image(), largePicture());
    // Moving away writes the whole picture to the field, not the reduced one shown.
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    // Committed once the file's copy is done, if it was still going on.
    QTRY_VERIFY(portrait::read(db_->value(QStringLiteral("SELECT FOTO FROM PADISAH WHERE KODU = 1")).toByteArray())
                == largePicture());
}

// Without the sultans' table the window still opens, empty, and nothing moves.
void SultanTest::closedCursor()
{
    // Made before start, since the data module reports the tables it cannot open while it is
    // created.
    BoxAnswerer boxes;   // the data module reports the tables it cannot open
    // The schema has no PADISAH table, so the cursor stays closed.
    start(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"));
    Tpadisahf* w = newWindow();
    QVERIFY(!padisaht().active());
    QCOMPARE(w->DBGrid1->shownRowCount(), 0);
    QVERIFY(!w->DBGrid1->verticalScrollBar()->isVisible());
    QCOMPARE(w->DBText1->text(), QString());
    // Boxes from opening are counted here, so the checks below cover only what the keys and clicks
    // cause.
    const int before = boxes.boxes.size();
    // List keys, Ctrl+Delete and a press all act on a closed cursor.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Escape})
        QTest::keyClick(w->DBGrid1, key);
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    QTest::mousePress(w->DBGrid1, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::clipboard()->setImage(testPicture());
    QTest::keyClick(w->DBImage1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w->DBImage1, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(w->DBImage1, Qt::Key_C, Qt::ControlModifier);
    // Paste, cut and copy leave the clipboard's image as it was set, so none of them reached it.
    QCOMPARE(QApplication::clipboard()->image(), testPicture());
    testsupport::deliverPostedEvents();
    QCOMPARE(boxes.boxes.size(), before);
    QVERIFY(w->DBImage1->picture().isNull());
    const QImage shot = w->DBImage1->grab().toImage();
    bool text = false;
    // Inside the border only: dark text on the light box.
    for (int y = 4; y < shot.height() - 4 && !text; ++y)
        for (int x = 4; x < shot.width() - 4 && !text; ++x)
            text = shot.pixelColor(x, y).lightness() < 96;
    QVERIFY2(text, "the box's name is drawn");
}

// ---- the description memo ---------------------------------------------------

void SultanTest::memoTypingStoredByClickOnAnotherRow()
{
    start(sultans(3));
    Tpadisahf* w = newWindow();
    activate(w);
    w->DBMemo1->setFocus();
    w->DBMemo1->moveCursor(QTextCursor::End);
    // ş is sent with its text and no key code; together with the keyClicks on the next line it is
    // appended at the end of the text.
    QTest::sendKeyEvent(QTest::Click, w->DBMemo1, Qt::Key_unknown, QStringLiteral("ş"), Qt::NoModifier);
    QTest::keyClicks(w->DBMemo1, " yeni");
    QCOMPARE(padisaht().state(), Cursor::State::Edit);
    // A press on another row stores the typing for KODU 1 before the move.
    QTest::mousePress(w->DBGrid1, Qt::LeftButton, {}, w->DBGrid1->rowRect(1).center());
    QCOMPARE(current(), 1);
    // A store made while the file is still being copied is committed once
    // the copy is done.
    QTRY_COMPARE(db_->value(QStringLiteral("SELECT ACIKLAMA FROM PADISAH WHERE KODU = 1")).toString(),
                 QStringLiteral("Açıklama 1ş yeni"));
    // The memo now shows the description of KODU 2.
    QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("Açıklama 2"));
}

// A click on the current row hands the text over but stores nothing; Esc in
// the list then drops it.
void SultanTest::memoTypingDiscardedByEscInList()
{
    start(sultans(3));
    Tpadisahf* w = newWindow();
    // A second window on the same row, to show that discarding the typing reaches both.
    Tpadisahf* other = newWindow();
    activate(w);
    w->DBMemo1->setFocus();
    QTest::keyClicks(w->DBMemo1, "xyz");
    // The press on the current row hands the typing to the ACIKLAMA field but writes nothing to
    // the file.
    QTest::mousePress(w->DBGrid1, Qt::LeftButton, {}, w->DBGrid1->rowRect(0).center());
    QCOMPARE(current(), 0);
    QCOMPARE(padisaht().state(), Cursor::State::Edit);
    QVERIFY(padisaht().fieldByName(QStringLiteral("ACIKLAMA"))->asString().contains(QStringLiteral("xyz")));
    QCOMPARE(db_->value(QStringLiteral("SELECT ACIKLAMA FROM PADISAH WHERE KODU = 1")).toString(),
             QStringLiteral("Açıklama 1"));
    // Esc in the list drops the typing in both windows, and the move that follows stores nothing.
    QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
    QCOMPARE(padisaht().state(), Cursor::State::Browse);
    QCOMPARE(w->DBMemo1->toPlainText(), QStringLiteral("Açıklama 1"));
    QCOMPARE(other->DBMemo1->toPlainText(), QStringLiteral("Açıklama 1"));
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QCOMPARE(db_->value(QStringLiteral("SELECT ACIKLAMA FROM PADISAH WHERE KODU = 1")).toString(),
             QStringLiteral("Açıklama 1"));
}

// Creates the application and runs the slots of SultanTest.
KESTUVA_TEST_MAIN(SultanTest)
#include "tst_sultan.moc"

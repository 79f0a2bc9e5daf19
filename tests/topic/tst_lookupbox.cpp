// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The lookup box of the topic windows: choosing, typing, stepping, and its
// drop-down list opened, moved and closed by keys and mouse.
#include "topicfixture.h"

#include <QAbstractButton>
#include <QScreen>
#include <QScrollBar>

using testsupport::BoxAnswerer;

namespace {

// devlett is ordered by name in Turkish order:
// Anadolu, Ankara, Bursa, Çaldıran, Irak, İzmir, Mohaç, Sivas, Trabzon, Zigetvar.
const QStringList kTen{QStringLiteral("Mohaç"), QStringLiteral("Ankara"), QStringLiteral("Bursa"),
                       QStringLiteral("İzmir"), QStringLiteral("Çaldıran"), QStringLiteral("Anadolu"),
                       QStringLiteral("Irak"), QStringLiteral("Zigetvar"), QStringLiteral("Sivas"),
                       QStringLiteral("Trabzon")};

QStringList firstNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("Ad %1").arg(i + 1, 2, 10, QChar(u'0'));
    return names;
}

qint64 fakeNow = 0;

}   // namespace

class TestLookupBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        lookupsearch::setClock([] { return fakeNow; });
    }
    void cleanupTestCase() { lookupsearch::setClock({}); }
    void init()
    {
        fakeNow = 1'000'000;
        lookupsearch::resetLastKeystroke();
    }

    void typing_data();
    void typing();
    void searchTextHoldsAtMost32();
    void searchTextCountsCharacters_data();
    void searchTextCountsCharacters();
    void editingKeysOfTheClosedBox();
    void upDownStepFromTheChosenEntry();
    void openingAfterThreeIleri();
    void escFromTheOpenList();
    void closingWithAndWithoutAcceptance();
    void releaseOverALine();
    void dragBelowTheListScrolls();
    void typingInTheOpenList();
    void scrollBarLeavesTheHighlight();
    void listSize_data();
    void listSize();
    void listOpensAboveNearTheScreenBottom();
    void ampersands();
    void refusedStoreInTheBox();

private:
    static std::unique_ptr<TopicFixture> shown(const QStringList& names)
    {
        auto f = std::make_unique<TopicFixture>(topicRows("DEVLET", "DEVLET", names), topicMember("devletf"));
        if (!f->show())
            return nullptr;
        f->box()->setFocus();
        return f;
    }
};

void TestLookupBox::typing_data()
{
    // Keys typed into the closed box, each as "<ms since the previous key><character>".
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("searchText");

    QTest::newRow("two letters within 2000 ms") << QStringList{"0a", "1999n"} << "Anadolu"
                                                << "an";
    QTest::newRow("three letters") << QStringList{"0a", "10n", "10k"} << "Ankara"
                                   << "ank";
    QTest::newRow("exactly 2000 ms") << QStringList{"0a", "2000n"} << "Anadolu"
                                     << "an";
    QTest::newRow("after a pause") << QStringList{"0a", "2001b"} << "Bursa"
                                   << "b";
    QTest::newRow("upper case") << QStringList{"0A", "5N", "5K"} << "Ankara"
                                << "ANK";
    QTest::newRow("ç") << QStringList{"0ç"} << "Çaldıran"
                       << "ç";
    QTest::newRow("dotted i") << QStringList{"0i"} << "İzmir"
                              << "i";
    QTest::newRow("dotted capital İ") << QStringList{"0İ"} << "İzmir"
                                      << "İ";
    QTest::newRow("dotless ı") << QStringList{"0ı"} << "Irak"
                               << "ı";
    QTest::newRow("capital I") << QStringList{"0I"} << "Irak"
                               << "I";
    QTest::newRow("not found keeps the old text") << QStringList{"0a", "5x", "5n", "5k"} << "Ankara"
                                                  << "ank";
    QTest::newRow("nothing found at all") << QStringList{"0x", "5q"} << ""
                                          << "";
}

// Type-ahead in the closed box: the first row in name order beginning with
// the search text, case ignored by Turkish rules, becomes current and chosen.
void TestLookupBox::typing()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, chosen);
    QFETCH(QString, searchText);

    auto f = shown(kTen);
    QVERIFY(f);
    for (const QString& key : keys) {
        fakeNow += key.chopped(1).toLongLong();
        typeText(f->box(), key.right(1));
    }
    QCOMPARE(f->box()->text(), chosen);
    QCOMPARE(f->box()->searchText(), searchText);
    QCOMPARE(f->shownName(), chosen.isEmpty() ? QStringLiteral("Anadolu") : chosen);
}

// Once the search text holds 32 characters, characters are ignored until it is
// emptied.
void TestLookupBox::searchTextHoldsAtMost32()
{
    const QString longest = QString(40, u'a');
    const QString other = QString(32, u'a') + u'b';
    auto f = shown({other, longest, QStringLiteral("Bursa")});
    QVERIFY(f);
    typeText(f->box(), QString(32, u'a'));
    QCOMPARE(f->box()->text(), longest);
    typeText(f->box(), QStringLiteral("b"));
    QCOMPARE(f->box()->searchText(), QString(32, u'a'));
    QCOMPARE(f->box()->text(), longest);
    QTest::keyClick(f->box(), Qt::Key_Backspace);
    typeText(f->box(), QStringLiteral("b"));
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
}

void TestLookupBox::searchTextCountsCharacters_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("nextTaken");
    QTest::newRow("31 characters") << 31 << 31 << true;
    QTest::newRow("32 characters") << 32 << 32 << false;
    QTest::newRow("33 characters") << 33 << 32 << false;
}

// A character outside the Basic Multilingual Plane (two UTF-16 units) is one
// character of the search text, also for the cap of 32.
void TestLookupBox::searchTextCountsCharacters()
{
    QFETCH(int, typed);
    QFETCH(int, held);
    QFETCH(bool, nextTaken);
    const QString gothic = QString::fromUcs4(U"\U00010330");   // GOTHIC LETTER AHSA
    QCOMPARE(gothic.size(), 2);
    const QString longest = gothic.repeated(40);
    const QString other = gothic.repeated(31) + u'b';
    auto f = shown({other, longest, QStringLiteral("Bursa")});
    QVERIFY(f);

    typeText(f->box(), gothic.repeated(typed));
    QCOMPARE(f->box()->searchText(), gothic.repeated(held));
    if (typed >= 32)
        QCOMPARE(f->box()->text(), longest);

    typeText(f->box(), QStringLiteral("b"));
    QCOMPARE(f->box()->text(), nextTaken ? other : longest);
    QCOMPARE(f->box()->searchText(), nextTaken ? gothic.repeated(31) + u'b' : gothic.repeated(held));
}

// Backspace and Esc only empty the search text; Enter, Home, End, Page Up and
// Page Down do nothing while the list is closed.
void TestLookupBox::editingKeysOfTheClosedBox()
{
    auto f = shown(kTen);
    QVERIFY(f);
    typeText(f->box(), QStringLiteral("an"));
    QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(f->shownName(), QStringLiteral("Ankara"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(f->box(), key);
        QCOMPARE(f->shownName(), QStringLiteral("Ankara"));
        QCOMPARE(f->box()->searchText(), QStringLiteral("an"));
        QVERIFY(!f->box()->listVisible());
    }
    QTest::keyClick(f->box(), Qt::Key_Backspace);
    QCOMPARE(f->box()->searchText(), QString());
    QCOMPARE(f->box()->text(), QStringLiteral("Anadolu"));
    QCOMPARE(f->shownName(), QStringLiteral("Ankara"));
    typeText(f->box(), QStringLiteral("b"));
    QTest::keyClick(f->box(), Qt::Key_Escape);
    QCOMPARE(f->box()->searchText(), QString());
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));

    // The box receiving the focus empties the search text too.
    typeText(f->box(), QStringLiteral("s"));
    QTest::keyClick(f->box(), Qt::Key_Tab);
    QTest::keyClick(f->memo(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->box()));
    QCOMPARE(f->box()->searchText(), QString());
    typeText(f->box(), QStringLiteral("i"));
    QCOMPARE(f->box()->text(), QStringLiteral("İzmir"));
}

// Up and Down step from the chosen entry's row, not from the row on show;
// without a chosen entry they go to the first row.
void TestLookupBox::upDownStepFromTheChosenEntry()
{
    auto f = shown(kTen);
    QVERIFY(f);
    QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QTest::keyClick(f->box(), Qt::Key_Down);
    QCOMPARE(f->box()->text(), QStringLiteral("Anadolu"));
    QCOMPARE(f->recNo(), 1);

    typeText(f->box(), QStringLiteral("b"));
    QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(f->shownName(), QStringLiteral("Irak"));
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
    QTest::keyClick(f->box(), Qt::Key_Down);
    QCOMPARE(f->shownName(), QStringLiteral("Çaldıran"));
    QCOMPARE(f->box()->text(), QStringLiteral("Çaldıran"));
    QTest::keyClick(f->box(), Qt::Key_Up);
    QTest::keyClick(f->box(), Qt::Key_Up);
    QTest::keyClick(f->box(), Qt::Key_Up);
    QTest::keyClick(f->box(), Qt::Key_Up);
    QCOMPARE(f->box()->text(), QStringLiteral("Anadolu"));
    QCOMPARE(f->memo()->toPlainText(), QStringLiteral("Anadolu hakkında."));
}

// With no entry chosen the list opens on the first row with no highlighted
// line; the first Down highlights the first row without a step.
void TestLookupBox::openingAfterThreeIleri()
{
    auto f = shown(kTen);
    QVERIFY(f);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(f->recNo(), 4);
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QVERIFY(f->box()->listVisible());
    QVERIFY(f->list()->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->box()));
    QCOMPARE(f->recNo(), 1);
    QCOMPARE(f->shownName(), QStringLiteral("Anadolu"));
    QVERIFY(!f->list()->keyValue().isValid());

    QTest::keyClick(f->box(), Qt::Key_Down);
    QCOMPARE(f->recNo(), 1);
    QCOMPARE(f->list()->keyValue().toString(), QStringLiteral("Anadolu"));
    QTest::keyClick(f->box(), Qt::Key_Down);
    QCOMPARE(f->recNo(), 2);
    QCOMPARE(f->list()->keyValue().toString(), QStringLiteral("Ankara"));
    QCOMPARE(f->box()->text(), QString());
    QTest::keyClick(f->box(), Qt::Key_Up, Qt::AltModifier);
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(f->box()->text(), QStringLiteral("Ankara"));
}

// Esc closes the list without acceptance: the box keeps the chosen entry and
// the cursor stays where the list took it.
void TestLookupBox::escFromTheOpenList()
{
    auto f = shown(kTen);
    QVERIFY(f);
    typeText(f->box(), QStringLiteral("b"));
    QTest::mouseClick(f->window->SpeedButton2, Qt::LeftButton);
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f->shownName(), QStringLiteral("Bursa"));
    QCOMPARE(f->list()->keyValue().toString(), QStringLiteral("Bursa"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f->box(), Qt::Key_Down);
    QCOMPARE(f->list()->keyValue().toString(), QStringLiteral("İzmir"));
    QTest::keyClick(f->box(), Qt::Key_Escape);
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
    QCOMPARE(f->shownName(), QStringLiteral("İzmir"));
    QCOMPARE(f->memo()->toPlainText(), QStringLiteral("İzmir hakkında."));

    // The highlighted entry is kept for the next opening, which then takes
    // the chosen entry.
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f->shownName(), QStringLiteral("Bursa"));
    QTest::keyClick(f->box(), Qt::Key_End);
    QCOMPARE(f->shownName(), QStringLiteral("Zigetvar"));
    QTest::keyClick(f->box(), Qt::Key_Return);
    QCOMPARE(f->box()->text(), QStringLiteral("Zigetvar"));
    QCOMPARE(f->box()->searchText(), QString());
}

// A press on the box again, on "Geri" (which then acts) or on the memo closes
// the list without acceptance; so does the box losing the focus.
void TestLookupBox::closingWithAndWithoutAcceptance()
{
    auto f = shown(kTen);
    QVERIFY(f);
    typeText(f->box(), QStringLiteral("b"));
    QTest::mouseClick(f->box(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(f->list()->isVisible());
    QTest::keyClick(f->box(), Qt::Key_Down);
    QTest::mouseClick(f->box(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
    QCOMPARE(f->shownName(), QStringLiteral("Çaldıran"));

    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f->shownName(), QStringLiteral("Bursa"));
    QTest::keyClick(f->box(), Qt::Key_PageDown);   // six rows: seven lines less one
    QCOMPARE(f->shownName(), QStringLiteral("Trabzon"));
    QTest::mouseClick(f->window->SpeedButton1, Qt::LeftButton);
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
    QCOMPARE(f->shownName(), QStringLiteral("Sivas"));

    QTest::keyClick(f->box(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(f->box(), Qt::Key_Home);
    QCOMPARE(f->shownName(), QStringLiteral("Anadolu"));
    QTest::keyClick(f->box(), Qt::Key_Tab);
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->memo()));
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
    QCOMPARE(f->shownName(), QStringLiteral("Anadolu"));
}

// Pressing on the box and releasing over a line of the list, or clicking a
// line of the open list, chooses that line.
void TestLookupBox::releaseOverALine()
{
    auto f = shown(kTen);
    QVERIFY(f);
    DBLookupComboBox* box = f->box();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(30, 10));
    QVERIFY(f->list()->isVisible());
    const int line = f->list()->textHeight();   // the list takes the box's font when it opens
    QCOMPARE(f->list()->topRow(), 0);
    const QPoint overThirdLine(30, box->height() + 1 + 2 * line + line / 2);
    QTest::mouseMove(box, overThirdLine);
    QCOMPARE(f->shownName(), QStringLiteral("Bursa"));
    QTest::mouseRelease(box, Qt::LeftButton, {}, overThirdLine);
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Bursa"));

    // Released on the box itself the list stays open.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(30, 10));
    QVERIFY(f->list()->isVisible());
    const int top = f->list()->topRow();
    QTest::mouseClick(f->list(), Qt::LeftButton, {}, QPoint(30, 1 + 4 * line + line / 2));
    QVERIFY(!f->list()->isVisible());
    QCOMPARE(box->text(), kTen.isEmpty() ? QString() : f->cursor()->valueAt(top + 4, 0).toString());
    QCOMPARE(f->recNo(), top + 5);
}

// With the button held below the list, the list goes on stepping past its
// last line; releasing outside the list closes it without acceptance.
void TestLookupBox::dragBelowTheListScrolls()
{
    auto f = shown(kTen);
    QVERIFY(f);
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    DBLookupList* list = f->list();
    QCOMPARE(list->topRow(), 0);
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(30, 5));
    QCOMPARE(f->recNo(), 1);
    const QPoint below(30, list->height() + 40);
    QTest::mouseMove(list, below);
    QCOMPARE(f->recNo(), 8);   // the last line, then one row further
    QCOMPARE(list->topRow(), 1);
    QCOMPARE(list->keyValue().toString(), f->shownName());
    QTest::mouseRelease(list, Qt::LeftButton, {}, below);
    QVERIFY(!list->isVisible());
    QCOMPARE(f->box()->text(), QString());
    QCOMPARE(f->recNo(), 8);
}

// Characters typed while the list is open search with the list's own text
// and move the highlight; Enter then chooses.
void TestLookupBox::typingInTheOpenList()
{
    auto f = shown(kTen);
    QVERIFY(f);
    typeText(f->box(), QStringLiteral("b"));
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    fakeNow += 10;
    typeText(f->box(), QStringLiteral("si"));
    QCOMPARE(f->list()->searchText(), QStringLiteral("si"));
    QCOMPARE(f->list()->keyValue().toString(), QStringLiteral("Sivas"));
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
    QTest::keyClick(f->box(), Qt::Key_Return);
    QCOMPARE(f->box()->text(), QStringLiteral("Sivas"));
    QCOMPARE(f->list()->searchText(), QString());
}

// The scroll bar moves the current row but not the highlight; it shows only
// whether the current row is the first, the last or one between.
void TestLookupBox::scrollBarLeavesTheHighlight()
{
    auto f = shown(kTen);
    QVERIFY(f);
    typeText(f->box(), QStringLiteral("b"));
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QScrollBar* bar = f->list()->scrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(f->recNo(), 1);
    QCOMPARE(bar->value(), 0);
    const int top = f->list()->topRow();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f->recNo(), top + 8);   // the row below the last line
    QCOMPARE(bar->value(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(f->shownName(), QStringLiteral("Zigetvar"));
    QCOMPARE(bar->value(), 4);
    QCOMPARE(f->list()->keyValue().toString(), QStringLiteral("Bursa"));
    QTest::keyClick(f->box(), Qt::Key_Escape);
    QCOMPARE(f->box()->text(), QStringLiteral("Bursa"));
}

void TestLookupBox::listSize_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty table") << 0 << 7;
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("three rows") << 3 << 3;
    QTest::newRow("six rows") << 6 << 6;
    QTest::newRow("seven rows") << 7 << 7;
    QTest::newRow("twelve rows") << 12 << 7;
}

// The list is as wide as the box, one line per row up to seven, plus a
// 1-pixel border, directly below the box.
void TestLookupBox::listSize()
{
    QFETCH(int, rows);
    QFETCH(int, lines);
    auto f = shown(firstNames(rows));
    QVERIFY(f);
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    DBLookupList* list = f->list();
    QVERIFY(list->isVisible());
    QCOMPARE(list->rowCount(), lines);
    const QPoint boxAt = f->box()->mapToGlobal(QPoint(0, 0));
    QCOMPARE(list->geometry(), QRect(boxAt.x(), boxAt.y() + f->box()->height(), 188, lines * list->textHeight() + 2));
    QCOMPARE(list->scrollBar()->isVisible(), rows > 0);
    for (int line = 0; line < lines; ++line)
        QCOMPARE(list->lineText(line), line < rows ? firstNames(rows)[line] : QString());
}

void TestLookupBox::listOpensAboveNearTheScreenBottom()
{
    auto f = shown(kTen);
    QVERIFY(f);
    const QRect screen = f->window->screen()->geometry();
    f->window->move(f->window->x(), screen.bottom() - 100);
    QTRY_COMPARE(f->box()->mapToGlobal(QPoint(0, 0)).y() >= screen.bottom() - 100, true);
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    const QPoint boxAt = f->box()->mapToGlobal(QPoint(0, 0));
    QCOMPARE(f->list()->geometry().bottom(), boxAt.y() - 1);
    QCOMPARE(f->list()->x(), boxAt.x());
}

void TestLookupBox::ampersands()
{
    auto f = shown({QStringLiteral("Ali & Veli"), QStringLiteral("B&C")});
    QVERIFY(f);
    typeText(f->box(), QStringLiteral("b&"));
    QCOMPARE(f->box()->text(), QStringLiteral("B&C"));
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f->list()->lineText(0), QStringLiteral("Ali & Veli"));
    QTest::keyClick(f->box(), Qt::Key_Up);
    QTest::keyClick(f->box(), Qt::Key_Return);
    QCOMPARE(f->box()->text(), QStringLiteral("Ali & Veli"));
}

// A move of the box that has to store a refused edit shows the error box for
// Up, Down and opening the list, and nothing for a search; the cursor stays on
// the edited row with the edit open.
void TestLookupBox::refusedStoreInTheBox()
{
    auto f = shown(kTen);
    QVERIFY(f);
    f->memo()->setFocus();
    typeText(f->memo(), QStringLiteral("ş"));
    f->db.exec(QStringLiteral("UPDATE DEVLET SET ACIKLAMA = 'başka' WHERE DEVLET = 'Anadolu'"));
    f->box()->setFocus();
    BoxAnswerer boxes;
    QTest::keyClick(f->box(), Qt::Key_Down);
    QCOMPARE(boxes.boxes.size(), 1);
    QTest::keyClick(f->box(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(boxes.boxes.size(), 2);
    QVERIFY(!f->list()->isVisible());
    typeText(f->box(), QStringLiteral("b"));
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(f->box()->searchText(), QStringLiteral("b"));
    QCOMPARE(f->box()->text(), QString());
    QCOMPARE(f->recNo(), 1);
    QCOMPARE(f->cursor()->state(), Cursor::State::Edit);
    QCOMPARE(f->memo()->toPlainText(), QStringLiteral("şAnadolu hakkında."));
    QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Row cannot be located for updating")));
}

KESTUVA_TEST_MAIN(TestLookupBox)
#include "tst_lookupbox.moc"

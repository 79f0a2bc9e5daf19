// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The topic window family: each member's layout and behaviour, stepping,
// editing and storing the description, and the window's state between showings.
#include "topicfixture.h"

#include "layoutfont.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QScreen>

using testsupport::BoxAnswerer;

class TestTopicWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { lookupsearch::resetLastKeystroke(); }

    void member_data();
    void member();
    void stepsStopAtTheEnds();
    void firstShowingShowsTheCurrentRow();
    void editIsStoredByTheNextMove();
    void escPutsTheRowsTextBack();
    void closingKeepsTheEdit();
    void refusedStoreKeepsTheEdit();
    void memoKeys_data();
    void memoKeys();
    void memoCommands();
    void lineBreaks();
    void textBeyondCapacity();
    void ampersandInName();
    void closedCursorReportsOnStep();
    void unreadableDescription();
};

namespace {

const QStringList kNames{QStringLiteral("Mohaç"), QStringLiteral("Ankara"), QStringLiteral("Çaldıran")};

QString membersSql()
{
    QString sql = testsupport::contentSchema();
    for (const TopicMember& m : kTopicMembers)
        for (const QString& name : kNames)
            sql += QStringLiteral("INSERT INTO %1 (%2, ACIKLAMA) VALUES ('%3', '%3 hakkında.');")
                       .arg(QLatin1String(m.table), QLatin1String(m.nameField), name);
    return sql;
}

QString stored(const TopicFixture& f, const QString& name)
{
    const TopicMember& m = f.window->member();
    return f.db.value(QStringLiteral("SELECT ACIKLAMA FROM %1 WHERE %2 = '%3'")
                          .arg(QLatin1String(m.table), QLatin1String(m.nameField), name))
        .toString();
}

}   // namespace

void TestTopicWindow::member_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<QString>("label2");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("memoFirst");
    QTest::addColumn<QString>("firstName");

    // devlett is ordered by name; the others keep the stored order.
    QTest::newRow("devletf") << "devletf"
                             << "Devlet Teşkilatı" << QSize(520, 451) << "Dönem" << true << false << "Ankara";
    QTest::newRow("donemf") << "donemf"
                            << "Dönemler" << QSize(520, 451) << "Dönem" << false << true << "Mohaç";
    QTest::newRow("kronof") << "kronof"
                            << "Kronoloji" << QSize(520, 451) << "Dönem" << true << true << "Mohaç";
    QTest::newRow("olayf") << "olayf"
                           << "Olaylar" << QSize(520, 451) << "Açıklama" << false << true << "Mohaç";
    QTest::newRow("savasf") << "savasf"
                            << "Savaşlar" << QSize(520, 451) << "Açıklama" << true << false << "Mohaç";
    QTest::newRow("anlasmaf") << "anlasmaf"
                              << "Antlaşmalar" << QSize(526, 451) << "Dönem" << true << false << "Mohaç";
    QTest::newRow("kisilerf") << "kisilerf"
                              << "Önemli Kişiler" << QSize(520, 451) << "Dönem" << true << false << "Mohaç";
}

// Caption, size, first focus, centring at the first showing, the first row on
// show, and whether typing in the memo edits the row.
void TestTopicWindow::member()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, clientSize);
    QFETCH(QString, label2);
    QFETCH(bool, editable);
    QFETCH(bool, memoFirst);
    QFETCH(QString, firstName);

    TopicFixture f(membersSql(), topicMember(name.toLatin1().constData()));
    TopicWindow* w = f.window.get();
    QCOMPARE(w->objectName(), name);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->size(), clientSize);
    QCOMPARE(w->Label2->text(), label2);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));

    whileShownModally(w, [&] {
        QCOMPARE(w->Panel1->geometry(), QRect(0, 0, clientSize.width(), 72));
        QCOMPARE(w->DBMemo1()->geometry(), QRect(0, 72, clientSize.width(), 379));
        // Centred by the outer frame, whatever frame the window system gives
        // (placed again once it has framed the window).
        const QRect screen = w->screen()->geometry();
        const auto centred = [&] {
            const QRect outer = w->frameGeometry();
            return outer.topLeft()
                == QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
        };
        QTRY_VERIFY2(centred(), qPrintable(QStringLiteral("%1,%2").arg(w->frameGeometry().x()).arg(w->frameGeometry().y())));
        QWidget* first = memoFirst ? static_cast<QWidget*>(f.memo()) : f.box();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QCOMPARE(f.shownName(), firstName);
        QCOMPARE(f.memo()->toPlainText(), firstName + QStringLiteral(" hakkında."));
        QCOMPARE(f.box()->text(), QString());

        // Tab goes between the two tab stops only.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), memoFirst ? static_cast<QWidget*>(f.box()) : f.memo());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first);

        f.memo()->setFocus();
        f.memo()->moveCursor(QTextCursor::End);
        typeText(f.memo(), QStringLiteral("ş"));
        QCOMPARE(f.cursor()->state() == Cursor::State::Edit, editable);
        QCOMPARE(f.memo()->toPlainText().endsWith(QStringLiteral("ş")), editable);
    });
}

// "Geri" at the first row and "İleri" at the last change nothing; the lookup
// box's text stays.
void TestTopicWindow::stepsStopAtTheEnds()
{
    TopicFixture f(topicRows("SAVASLAR", "SAVAS", kNames), topicMember("savasf"));
    QVERIFY(f.show());
    QAbstractButton* geri = f.window->SpeedButton1;
    QAbstractButton* ileri = f.window->SpeedButton2;
    QCOMPARE(geri->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(geri, Qt::LeftButton);
    QCOMPARE(f.recNo(), 1);
    QTest::mouseClick(ileri, Qt::LeftButton);
    QCOMPARE(f.shownName(), QStringLiteral("Ankara"));
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Ankara hakkında."));
    QTest::mouseClick(ileri, Qt::LeftButton);
    QTest::mouseClick(ileri, Qt::LeftButton);
    QTest::mouseClick(ileri, Qt::LeftButton);
    QCOMPARE(f.recNo(), 3);
    QCOMPARE(f.shownName(), QStringLiteral("Çaldıran"));
    QTest::mouseClick(geri, Qt::LeftButton);
    QCOMPARE(f.recNo(), 2);
    QCOMPARE(f.box()->text(), QString());
}

// GIVEN a window made hidden WHEN its cursor moves before the window is first
// shown (as the search's locate does) THEN the first showing shows that row,
// description included, with the captions sized to their text.
void TestTopicWindow::firstShowingShowsTheCurrentRow()
{
    TopicFixture f(topicRows("SAVASLAR", "SAVAS", kNames), topicMember("savasf"));
    f.cursor()->next();
    QVERIFY(f.show());
    QCOMPARE(f.shownName(), QStringLiteral("Ankara"));
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Ankara hakkında."));
    for (const QLabel* label : {f.window->Label1, f.window->Label2}) {
        QCOMPARE(label->size(), textExtent(label->font(), label->text()));
        QVERIFY(label->isVisible());
    }
}

// GIVEN a changed description WHEN "İleri" is pressed THEN the row is stored
// with CR LF line breaks, and "Geri" shows the stored text again.
void TestTopicWindow::editIsStoredByTheNextMove()
{
    TopicFixture f(topicRows("KRONOLOJI", "KRONOLOJI", kNames), topicMember("kronof"));
    QVERIFY(f.show());
    f.memo()->setFocus();
    f.memo()->moveCursor(QTextCursor::End);
    QTest::keyClick(f.memo(), Qt::Key_Return);
    typeText(f.memo(), QStringLiteral("Şubat ayında."));
    QCOMPARE(stored(f, QStringLiteral("Mohaç")), QStringLiteral("Mohaç hakkında."));

    QTest::mouseClick(f.window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(f.shownName(), QStringLiteral("Ankara"));
    QCOMPARE(stored(f, QStringLiteral("Mohaç")), QStringLiteral("Mohaç hakkında.\r\nŞubat ayında."));
    QCOMPARE(f.cursor()->state(), Cursor::State::Browse);

    QTest::mouseClick(f.window->SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Mohaç hakkında.\nŞubat ayında."));
}

// Esc drops what was typed since the text was last handed to the row; the row
// stays in editing, and a move with nothing handed over writes nothing.
void TestTopicWindow::escPutsTheRowsTextBack()
{
    TopicFixture f(topicRows("DEVLET", "DEVLET", kNames), topicMember("devletf"));
    QVERIFY(f.show());
    f.memo()->setFocus();
    typeText(f.memo(), QStringLiteral("xyz"));
    QTest::keyClick(f.memo(), Qt::Key_Escape);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Ankara hakkında."));
    QCOMPARE(f.cursor()->state(), Cursor::State::Edit);

    // Text handed over when the focus leaves the memo is kept by Esc.
    typeText(f.memo(), QStringLiteral("1"));
    QTest::keyClick(f.memo(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.box());
    f.memo()->setFocus();
    typeText(f.memo(), QStringLiteral("2"));
    QTest::keyClick(f.memo(), Qt::Key_Escape);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("1Ankara hakkında."));

    TopicFixture g(topicRows("DEVLET", "DEVLET", kNames), topicMember("devletf"));
    QVERIFY(g.show());
    g.memo()->setFocus();
    typeText(g.memo(), QStringLiteral("xyz"));
    QTest::keyClick(g.memo(), Qt::Key_Escape);
    g.db.exec(QStringLiteral("UPDATE DEVLET SET ACIKLAMA = 'başka' WHERE DEVLET = 'Ankara'"));
    QTest::mouseClick(g.window->SpeedButton2, Qt::LeftButton);   // would be refused if it wrote
    QCOMPARE(g.shownName(), QStringLiteral("Çaldıran"));
    QCOMPARE(stored(g, QStringLiteral("Ankara")), QStringLiteral("başka"));
}

// Closing the window keeps the changed text in the memo and the edit open;
// the next showing has it, at the place and size and with the focus the
// window was left with, and the next move stores it.
void TestTopicWindow::closingKeepsTheEdit()
{
    TopicFixture f(topicRows("KISILER", "KISI", kNames), topicMember("kisilerf"));
    TopicWindow* w = f.window.get();
    QPoint movedTo;
    whileShownModally(w, [&] {
        f.memo()->setFocus();
        typeText(f.memo(), QStringLiteral("Ö"));
        w->move(w->pos() + QPoint(17, 9));
        w->resize(600, 500);
        movedTo = w->pos();
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!w->isVisible());
    QCOMPARE(f.cursor()->state(), Cursor::State::Edit);

    whileShownModally(w, [&] {
        QCOMPARE(w->pos(), movedTo);
        QCOMPARE(w->size(), QSize(600, 500));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo()));
        QCOMPARE(f.memo()->toPlainText(), QStringLiteral("ÖMohaç hakkında."));
        QCOMPARE(f.window->DBMemo1()->height(), 500 - 72);
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(stored(f, QStringLiteral("Mohaç")), QStringLiteral("ÖMohaç hakkında."));
}

// A store that the database refuses (another program changed the row) shows
// the standard error box; the cursor stays on the row, in editing, and the
// memo keeps the text.
void TestTopicWindow::refusedStoreKeepsTheEdit()
{
    TopicFixture f(topicRows("ANTLASMA", "ANLASMA", kNames), topicMember("anlasmaf"));
    QVERIFY(f.show());
    f.memo()->setFocus();
    typeText(f.memo(), QStringLiteral("ğ"));
    f.db.exec(QStringLiteral("UPDATE ANTLASMA SET ACIKLAMA = 'başka' WHERE ANLASMA = 'Mohaç'"));
    {
        BoxAnswerer boxes;
        QTest::mouseClick(f.window->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("Row cannot be located for updating")),
                 qPrintable(boxes.boxes[0].text));
    }
    QCOMPARE(f.recNo(), 1);
    QCOMPARE(f.cursor()->state(), Cursor::State::Edit);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("ğMohaç hakkında."));
    QCOMPARE(stored(f, QStringLiteral("Mohaç")), QStringLiteral("başka"));
}

void TestTopicWindow::memoKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("edits");

    QTest::newRow("letter") << int(Qt::Key_unknown) << 0 << "ı" << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "" << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "" << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "" << true;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << "" << true;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << "" << true;
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "" << true;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "" << false;
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << "" << false;
    QTest::newRow("Shift+End") << int(Qt::Key_End) << int(Qt::ShiftModifier) << "" << false;
}

// The keys that change the text start the edit and then act; the others only
// move, select or copy. A read-only memo never edits.
void TestTopicWindow::memoKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, edits);

    for (const char* name : {"savasf", "olayf"}) {
        TopicFixture f(membersSql(), topicMember(name));
        const bool readOnly = f.window->member().memoReadOnly;
        QVERIFY(f.show());
        QApplication::clipboard()->setText(QStringLiteral("yapıştır"));
        f.memo()->setFocus();
        f.memo()->moveCursor(QTextCursor::Start);
        f.memo()->moveCursor(QTextCursor::NextWord, QTextCursor::KeepAnchor);   // "Mohaç " selected
        const QString before = f.memo()->toPlainText();
        QTest::sendKeyEvent(QTest::Click, f.memo(), Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
        const bool edited = edits && !readOnly;
        QCOMPARE(f.cursor()->state() == Cursor::State::Edit, edited);
        QCOMPARE(f.memo()->toPlainText() != before, edited);
        QVERIFY(f.memo()->isTextModified() == edited);
    }
}

// The memo's own cut, paste and undo commands start the edit as keys do; in a
// read-only memo they change nothing.
void TestTopicWindow::memoCommands()
{
    for (const char* name : {"kisilerf", "donemf"}) {
        TopicFixture f(membersSql(), topicMember(name));
        const bool readOnly = f.window->member().memoReadOnly;
        QApplication::clipboard()->setText(QStringLiteral("yapıştır"));
        f.memo()->moveCursor(QTextCursor::End);
        f.memo()->paste();
        QCOMPARE(f.cursor()->state() == Cursor::State::Edit, !readOnly);
        QCOMPARE(f.memo()->toPlainText().endsWith(QStringLiteral("yapıştır")), !readOnly);
        f.memo()->undo();
        QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Mohaç hakkında."));
        f.memo()->selectAll();
        f.memo()->cut();
        QCOMPARE(f.memo()->toPlainText().isEmpty(), !readOnly);
    }
}

// Stored CR, LF and CR LF each break a line; an unchanged text is never
// written back.
void TestTopicWindow::lineBreaks()
{
    QString sql = testsupport::contentSchema();
    sql += QStringLiteral("INSERT INTO DONEM VALUES ('Kuruluş', 'bir' || char(13) || 'iki' || char(10) || "
                          "'üç' || char(13, 10) || 'dört');");
    TopicFixture f(sql, topicMember("donemf"));
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("bir\niki\nüç\ndört"));
    QCOMPARE(f.memo()->document()->blockCount(), 4);
}

// A description longer than the memo holds is replaced by a message, cannot
// be edited, and is loaded again by Enter.
void TestTopicWindow::textBeyondCapacity()
{
    TopicFixture f(topicRows("SAVASLAR", "SAVAS", kNames), topicMember("savasf"));
    QVERIFY(f.show());
    f.memo()->setCapacity(10);
    QTest::mouseClick(f.window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("(Text exceeds memo capacity)"));
    QVERIFY(!f.memo()->isMemoLoaded());
    f.memo()->setFocus();
    typeText(f.memo(), QStringLiteral("a"));
    QTest::keyClick(f.memo(), Qt::Key_Delete);
    QCOMPARE(f.cursor()->state(), Cursor::State::Browse);

    f.memo()->setCapacity(DBMemo::kDefaultCapacity);
    QTest::keyClick(f.memo(), Qt::Key_Return);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Ankara hakkında."));
    QCOMPARE(f.cursor()->state(), Cursor::State::Browse);
    typeText(f.memo(), QStringLiteral("a"));
    QCOMPARE(f.cursor()->state(), Cursor::State::Edit);
}

// An ampersand is shown as itself, and the name text takes its text's width.
void TestTopicWindow::ampersandInName()
{
    TopicFixture f(topicRows("ONEMLIOLAY", "OLAY", {QStringLiteral("Ali & Veli")}), topicMember("olayf"));
    DBText* text = f.window->DBText1;
    QCOMPARE(text->text(), QStringLiteral("Ali & Veli"));
    QCOMPARE(text->width(), textExtent(text->font(), QStringLiteral("Ali & Veli")).width());
    QCOMPARE(text->pos(), QPoint(85, 45));
}

// A step on a cursor that could not open reports the cursor's error.
void TestTopicWindow::closedCursorReportsOnStep()
{
    BoxAnswerer boxes;
    TopicFixture f(QStringLiteral("CREATE TABLE KRONOLOJI (KRONOLOJI VARCHAR(50), ACIKLAMA LONGTEXT);"),
                   topicMember("donemf"));
    boxes.boxes.clear();
    QVERIFY(f.show());
    QTest::mouseClick(f.window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("donemt: Cannot perform this operation on a closed dataset."));
    QCOMPARE(f.memo()->toPlainText(), QString());
    typeText(f.memo(), QStringLiteral("a"));
    QCOMPARE(f.memo()->toPlainText(), QString());
}

// A description that the file cannot give (a damaged page) is not shown as
// an empty one that could be typed over: the standard error box gives the
// engine's text once for every reading of the row, however often the memo
// is drawn or given keys; the memo takes no change for that row and nothing
// reaches the file. On a readable row the memo edits again.
void TestTopicWindow::unreadableDescription()
{
    const QString sql = QStringLiteral("PRAGMA page_size = 4096;") + testsupport::contentSchema()
        + QStringLiteral("INSERT INTO KRONOLOJI VALUES ('Bir', 'Bir hakkında.'), "
                         "('İki', printf('%.20000c', 'x')), ('Üç', 'Üç hakkında.');");
    auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray damaged;
    BoxAnswerer boxes;
    TopicFixture f(sql, topicMember("kronof"), [&](const QString& path) {
        const testsupport::RowPlace place = testsupport::rowPlace(path, QStringLiteral("KRONOLOJI"), 2);
        testsupport::damage(path, place.overflow[1], place.pageSize);
        damaged = content(path);
    });
    QVERIFY(f.show());
    QTest::mouseClick(f.window->SpeedButton2, Qt::LeftButton);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("database disk image is malformed."));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(f.shownName(), QStringLiteral("İki"));
    QCOMPARE(f.memo()->toPlainText(), QString());
    QVERIFY(!f.memo()->isMemoLoaded());

    f.memo()->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("yapıştır"));
    for (int i = 0; i < 5; ++i) {
        f.window->repaint();
        typeText(f.memo(), QStringLiteral("a"));
        QTest::keyClick(f.memo(), Qt::Key_Return);
        QTest::keyClick(f.memo(), Qt::Key_V, Qt::ControlModifier);
        f.memo()->paste();
    }
    testsupport::deliverPostedEvents();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(f.cursor()->state(), Cursor::State::Browse);
    QCOMPARE(f.memo()->toPlainText(), QString());

    QTest::mouseClick(f.window->SpeedButton2, Qt::LeftButton);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Üç hakkında."));
    typeText(f.memo(), QStringLiteral("a"));
    QCOMPARE(f.cursor()->state(), Cursor::State::Edit);
    f.cursor()->cancel();

    // Back on the damaged row, read anew: said again, once.
    QTest::mouseClick(f.window->SpeedButton1, Qt::LeftButton);
    QTRY_COMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, QStringLiteral("database disk image is malformed."));
    QTest::mouseClick(f.window->SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.memo()->toPlainText(), QStringLiteral("Bir hakkında."));
    testsupport::deliverPostedEvents();
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(content(f.db.path()), damaged);
}

KESTUVA_TEST_MAIN(TestTopicWindow)
#include "tst_topicwindow.moc"

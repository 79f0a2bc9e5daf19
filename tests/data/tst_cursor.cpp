// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Shared cursor operations through the data module: moves, locate, editing,
// inserting, deleting, notices.

#include "datatest.h"

#include <QScopeGuard>
#include <QTest>

using namespace datatest;

// Each slot with a _data partner runs once for every row that partner adds, and each run builds
// its own database and module, so no row sees another row's edits.
class TestCursor : public QObject {
    Q_OBJECT

private slots:
    void moves_data();
    void moves();
    void emptyTable_data();
    void emptyTable();
    void closedCursor_data();
    void closedCursor();
    void locate_data();
    void locate();
    void locateEndsPendingEdit_data();
    void locateEndsPendingEdit();
    void editing_data();
    void editing();
    void insertIntoEmptyTable_data();
    void insertIntoEmptyTable();
    void noticesReachEveryObserverInOrder();
    void pendingInputIsHandedOver_data();
    void pendingInputIsHandedOver();
};

namespace {
// The tests expect each of these rows to carry the description of its name followed by "
// hakkında", as in "Ankara|Ankara hakkında".
const QStringList threeRows{QStringLiteral("Ankara"), QStringLiteral("Bursa"), QStringLiteral("Edirne")};

// Returns the OP entries of the LOG table in rowid order, so a test can compare exactly which
// writes were made and in what order. group_concat over no rows gives NULL, which becomes an empty
// string here. That string is mapped to an empty list rather than split into one empty entry,
// while "U DONEM Ankara;D DONEM Bursa" becomes two entries.
QStringList writes(const testsupport::TestDatabase& db)
{
    const QString log = db.value(QStringLiteral("SELECT group_concat(OP, ';') FROM (SELECT OP FROM LOG ORDER BY rowid)")).toString();
    return log.isEmpty() ? QStringList() : log.split(u';');
}
}

// Each row is a sequence of steps on the three-row DONEM cursor, which starts on record 1, and
// result is what the last step returns. For moveBy the expected result is the distance actually
// moved: moveBy 5 from record 1 of 3 returns "2", lands on record 3 with eof set, and sends
// DataSetScrolled(2) with the same distance.
void TestCursor::moves_data()
{
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<QStringList>("notices");   // of the last step

    // In these rows first, last and recNo jumps are expected to report DataSetChanged, while next
    // and moveBy report DataSetScrolled with their distance. Each step, even one that moves
    // nothing, first sends CheckBrowseMode.
    const QString check = QStringLiteral("CheckBrowseMode");
    const QString changed = QStringLiteral("DataSetChanged");
    QTest::newRow("next") << QStringList{"next"} << "" << 2 << false << false
                          << QStringList{check, "DataSetScrolled(1)"};
    QTest::newRow("prior right after opening does nothing") << QStringList{"moveBy -1"} << "0" << 1 << true << false
                                                            << QStringList{check};
    // After next, next the cursor is on record 3. The further moveBy 1 cannot move, so it returns
    // 0 and sets eof, yet it still sends DataSetScrolled(0). Only once eof is already set does a
    // forward step send nothing but CheckBrowseMode, as the next two rows show.
    QTest::newRow("next at the last row sets the end flag")
        << QStringList{"next", "next", "moveBy 1"} << "0" << 3 << false << true
        << QStringList{check, "DataSetScrolled(0)"};
    QTest::newRow("next again at the end: not even a notice")
        << QStringList{"next", "next", "next", "moveBy 1"} << "0" << 3 << false << true << QStringList{check};
    QTest::newRow("next after last: not even a notice") << QStringList{"last", "moveBy 1"} << "0" << 3 << false
                                                        << true << QStringList{check};
    // last then next leaves record 3 with eof set. moveBy -1 then steps back to record 2 and
    // clears eof, so reaching the end costs no extra step back.
    QTest::newRow("prior after the end") << QStringList{"last", "next", "moveBy -1"} << "-1" << 2 << false << false
                                         << QStringList{check, "DataSetScrolled(-1)"};
    QTest::newRow("move by past the end stops at the last row") << QStringList{"moveBy 5"} << "2" << 3 << false << true
                                                                << QStringList{check, "DataSetScrolled(2)"};
    QTest::newRow("move by past the beginning stops at the first row") << QStringList{"last", "moveBy -7"} << "-2" << 1
                                                                       << true << false
                                                                       << QStringList{check, "DataSetScrolled(-2)"};
    // moveBy 0 returns "0" and sends only CheckBrowseMode, as a step that cannot move does.
    QTest::newRow("move by 0") << QStringList{"next", "moveBy 0"} << "0" << 2 << false << false << QStringList{check};
    QTest::newRow("first") << QStringList{"last", "first"} << "" << 1 << true << false << QStringList{check, changed};
    QTest::newRow("last") << QStringList{"last"} << "" << 3 << false << true << QStringList{check, changed};
    QTest::newRow("go to record number") << QStringList{"recNo 3"} << "" << 3 << false << false
                                         << QStringList{check, changed};
    QTest::newRow("go to the current record number") << QStringList{"next", "recNo 2"} << "" << 2 << false << false
                                                     << QStringList{check};
    // A recNo past the record count is ignored: the cursor stays on record 1 and only
    // CheckBrowseMode is sent, just as for a jump to the current record.
    QTest::newRow("go to a number past the count") << QStringList{"recNo 9"} << "" << 1 << true << false
                                                   << QStringList{check};
}

void TestCursor::moves()
{
    QFETCH(QStringList, ops);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    // The log is cleared before each step, so only the notices of the last step are compared. The
    // observer watches the donemd data source, not the cursor itself.
    QStringList log;
    Recorder observer(QString(), &log);
    observer.watch(&dm->donemd);

    // This is the start state that every row's expectations build on: record 1 with bof set and
    // eof clear.
    QVERIFY(c.bof());
    QVERIFY(!c.eof());
    QCOMPARE(c.recNo(), 1);
    QString result;
    for (const QString& op : ops) {
        log.clear();
        result = step(c, op);
    }
    QTEST(result, "result");
    QTEST(c.recNo(), "recNo");
    QTEST(c.bof(), "bof");
    QTEST(c.eof(), "eof");
    QTEST(log, "notices");
    // Moving alone must never write to the file.
    QCOMPARE(writes(db), QStringList());
}

// Every movement, search and cancel on a table with no rows is expected to pass without an error;
// only delete raises one.
void TestCursor::emptyTable_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("error");
    for (const char* op : {"next", "prior", "first", "last", "moveBy 3", "moveBy -3", "recNo 1", "prefix a",
                           "locate a", "cancel"})
        QTest::newRow(op) << op << "";
    QTest::newRow("delete") << "delete"
                            << "donemt: Cannot perform this operation on an empty dataset";
}

// Whatever the step, the empty cursor must still report both bof and eof, record number -1, zero
// records, browse state and an invalid value for its first field.
void TestCursor::emptyTable()
{
    QFETCH(QString, op);
    testsupport::TestDatabase db(schemaWithTopicRows({}));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    QTEST(steps(c, {op}), "error");
    QVERIFY(c.isEmpty());
    QVERIFY(c.bof());
    QVERIFY(c.eof());
    QCOMPARE(c.recNo(), -1);
    QCOMPARE(c.recordCount(), 0);
    QCOMPARE(c.state(), Cursor::State::Browse);
    QVERIFY(!c.fieldValue(0).isValid());
}

// Every navigation, count, search, edit and delete on the closed cursor must fail with the
// closed-dataset message. cancel does nothing, and set and post fail on the missing edit mode
// instead.
void TestCursor::closedCursor_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("error");
    const QString closed = QStringLiteral("donemt: Cannot perform this operation on a closed dataset");
    for (const char* op : {"next", "prior", "first", "last", "moveBy 2", "recNo 1", "recNo?", "count",
                           "locate Ankara", "prefix a", "edit", "delete"})
        QTest::newRow(op) << op << closed;
    QTest::newRow("cancel does nothing") << "cancel"
                                         << "";
    QTest::newRow("set") << "set x"
                         << "donemt: Dataset not in edit or insert mode";
    QTest::newRow("post") << "post"
                          << "donemt: Dataset not in edit or insert mode";
}

void TestCursor::closedCursor()
{
    QFETCH(QString, op);
    // The script drops DONEM after its rows are made, so buildModule must report exactly one
    // message, for DONEM, and donemt stays closed.
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows) + QStringLiteral("DROP TABLE DONEM;"));
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList{"no such table: DONEM"});
    Cursor& c = dm->donemt;
    QStringList log;
    Recorder observer(QString(), &log);
    observer.watch(&dm->donemd);

    QTEST(steps(c, {op}), "error");
    QCOMPARE(c.state(), Cursor::State::Inactive);
    QVERIFY(!c.fieldValue(0).isValid());
    QVERIFY(!c.canModify());
    // A closed cursor must send no notices at all, and its data source must refuse to start an
    // edit.
    QCOMPARE(log, QStringList());
    QVERIFY(!dm->donemd.edit());
}

// Each row fills DONEM in table order, and the search runs after the cursor has moved to record 2.
// found is where the search landed, so a failed search must leave the second row's "name@2".
void TestCursor::locate_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("found");   // the current row's name and record number after the locate

    // In the Turkish casing tested here, i and İ match each other, as do ı and I. So "prefix i"
    // reaches İstanbul at record 2 and "prefix ı" reaches Ilgaz at record 1.
    const QStringList cities{"Ilgaz", "İstanbul", "Ankara"};
    QTest::newRow("i finds İstanbul") << cities << "prefix i"
                                      << "found"
                                      << "İstanbul@2";
    QTest::newRow("İ finds İstanbul") << cities << "prefix İ"
                                      << "found"
                                      << "İstanbul@2";
    QTest::newRow("ı finds Ilgaz") << cities << "prefix ı"
                                   << "found"
                                   << "Ilgaz@1";
    QTest::newRow("I finds Ilgaz") << cities << "prefix I"
                                   << "found"
                                   << "Ilgaz@1";
    QTest::newRow("İST finds İstanbul") << cities << "prefix İST"
                                        << "found"
                                        << "İstanbul@2";
    // With the rows "Mohaç 2", "Mohaç 1" and "Ankara", prefix moh must pick "Mohaç 1" at record 2.
    // It is the first match in name order, even though "Mohaç 2" comes first in the table.
    QTest::newRow("first in name order, not in table order")
        << QStringList{"Mohaç 2", "Mohaç 1", "Ankara"} << "prefix moh"
        << "found"
        << "Mohaç 1@2";
    // Çeşme is the first table row, yet prefix c must go to Cezayir, while prefix ç must reach
    // Çeşme when it is the second row.
    QTest::newRow("c comes before ç") << QStringList{"Çeşme", "Cezayir"} << "prefix c"
                                      << "found"
                                      << "Cezayir@2";
    QTest::newRow("ç") << QStringList{"Cezayir", "Çeşme"} << "prefix ç"
                       << "found"
                       << "Çeşme@2";
    QTest::newRow("o comes before ö") << QStringList{"Özü", "Oltu"} << "prefix o"
                                      << "found"
                                      << "Oltu@2";
    // The op "prefix " carries an empty text, which matches every name. The expected pick is the
    // first in name order, Belgrad at record 2.
    QTest::newRow("empty text: first in name order") << QStringList{"Zigetvar", "Belgrad"} << "prefix "
                                                     << "found"
                                                     << "Belgrad@2";
    // prefix kanuni, typed with a plain i, must match the î of Kanunî rather than Kanunlar.
    QTest::newRow("circumflex letters go with their base letter")
        << QStringList{"Kanunlar", "Kanunî"} << "prefix kanuni"
        << "found"
        << "Kanunî@2";
    QTest::newRow("apostrophe, exact") << QStringList{"Ankara", "Hürrem Sultan'ın Vakfı"}
                                       << "locate Hürrem Sultan'ın Vakfı"
                                       << "found"
                                       << "Hürrem Sultan'ın Vakfı@2";
    QTest::newRow("apostrophe, prefix") << QStringList{"Ankara", "Hürrem Sultan'ın Vakfı"} << "prefix hürrem sultan'"
                                        << "found"
                                        << "Hürrem Sultan'ın Vakfı@2";
    QTest::newRow("double quotes") << QStringList{"Ankara", "Kanunî \"Muhteşem\" Süleyman"}
                                   << "locate Kanunî \"Muhteşem\" Süleyman"
                                   << "found"
                                   << "Kanunî \"Muhteşem\" Süleyman@2";
    QTest::newRow("percent sign") << QStringList{"Aşar", "%10 öşür"} << "prefix %"
                                  << "found"
                                  << "%10 öşür@2";
    QTest::newRow("percent sign is no wildcard") << QStringList{"Aşar", "Öşür"} << "prefix %"
                                                 << "not found"
                                                 << "Öşür@2";
    QTest::newRow("underscore is no wildcard") << QStringList{"ab", "a_b"} << "prefix a_"
                                               << "found"
                                               << "a_b@2";
    QTest::newRow("backslash") << QStringList{"Ceza", "C:\\Eski\\Yol"} << "prefix c:\\e"
                               << "found"
                               << "C:\\Eski\\Yol@2";
    QTest::newRow("not found: the row stays") << threeRows << "prefix z"
                                              << "not found"
                                              << "Bursa@2";
    // locate compares whole names, so "Ank" finds nothing. For equal names, both locate and prefix
    // must land on the first one in table order, record 2 rather than 3.
    QTest::newRow("exact needs the whole name") << threeRows << "locate Ank"
                                                << "not found"
                                                << "Bursa@2";
    QTest::newRow("exact, first of equal names in table order")
        << QStringList{"Bursa", "Ankara", "Ankara"} << "locate Ankara"
        << "found"
        << "Ankara@2";
    QTest::newRow("prefix, first of equal names in table order")
        << QStringList{"Bursa", "Ankara", "Ankara", "Amasya"} << "prefix an"
        << "found"
        << "Ankara@2";
}

void TestCursor::locate()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, op);
    testsupport::TestDatabase db(schemaWithTopicRows(rows));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    c.next();   // a not-found locate must leave the cursor here
    QStringList log;
    Recorder observer(QString(), &log);
    observer.watch(&dm->donemd);

    QTEST(step(c, op), "result");
    QTEST(QStringLiteral("%1@%2").arg(c.fieldValue(0).toString()).arg(c.recNo()), "found");
    QFETCH(QString, result);
    // DataSetChanged must be sent exactly when the search succeeds, and never after a failed one.
    QCOMPARE(log.contains(QStringLiteral("DataSetChanged")), result == u"found");
    // The search does not change the cursor's order.
    QCOMPARE(rowNames(c), rows);
}

// Each row edits Bursa and then searches. A pending change must be stored before the search runs,
// whether or not the search finds a row, while an edit with no set is dropped without a write.
void TestCursor::locateEndsPendingEdit_data()
{
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("bursaInFile");

    QTest::newRow("changed row stored, name not found")
        << QStringList{"next", "edit", "set yeni", "locate Zeytin"} << "not found"
        << "Bursa|yeni"
        << QStringList{"U DONEM Bursa"} << "yeni";
    QTest::newRow("changed row stored, prefix not found")
        << QStringList{"next", "edit", "set yeni", "prefix zz"} << "not found"
        << "Bursa|yeni"
        << QStringList{"U DONEM Bursa"} << "yeni";
    // In this case the cursor moves on to Ankara, yet the file keeps Bursa's new description
    // "yeni" and the log holds the one update.
    QTest::newRow("changed row stored, then found")
        << QStringList{"next", "edit", "set yeni", "locate Ankara"} << "found"
        << "Ankara|Ankara hakkında"
        << QStringList{"U DONEM Bursa"} << "yeni";
    QTest::newRow("unchanged edit dropped") << QStringList{"next", "edit", "prefix zz"} << "not found"
                                            << "Bursa|Bursa hakkında" << QStringList() << "Bursa hakkında";
}

void TestCursor::locateEndsPendingEdit()
{
    QFETCH(QStringList, ops);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    QString result;
    // steps must report no error, and the outcome of the final search comes back through result.
    QCOMPARE(steps(c, ops, &result), QString());
    QTEST(result, "result");
    QTEST(current(c), "current");
    QCOMPARE(c.state(), Cursor::State::Browse);
    QTEST(writes(db), "writes");
    // This reads Bursa's description straight from the file, so a value held only in the cursor
    // would not pass.
    QTEST(db.value(QStringLiteral("SELECT ACIKLAMA FROM DONEM WHERE DONEM = 'Bursa'")).toString(), "bursaInFile");
}

// Each row runs ops on a fresh table. It then checks the state, the current row as
// name|description, the record number, the write log and every row of the file.
void TestCursor::editing_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("inFile");   // name|description of every row, in table order

    const QStringList original{"Ankara|Ankara hakkında", "Bursa|Bursa hakkında", "Edirne|Edirne hakkında"};
    // with(row, text) copies the original file rows and replaces one row's description: with(0,
    // "yeni") gives "Ankara|yeni", "Bursa|Bursa hakkında", "Edirne|Edirne hakkında". without(row)
    // drops that row instead.
    auto with = [&](int row, const QString& text) {
        QStringList r = original;
        r[row] = r[row].section(u'|', 0, 0) + u'|' + text;
        return r;
    };
    auto without = [&](int row) {
        QStringList r = original;
        r.removeAt(row);
        return r;
    };
    const QString notEditing = QStringLiteral("donemt: Dataset not in edit or insert mode");

    QTest::newRow("edit, set, post") << threeRows << QStringList{"edit", "set yeni", "post"} << ""
                                     << "browse"
                                     << "Ankara|yeni" << 1 << QStringList{"U DONEM Ankara"} << with(0, "yeni");
    QTest::newRow("edit, set, cancel") << threeRows << QStringList{"edit", "set yeni", "cancel"} << ""
                                       << "browse"
                                       << "Ankara|Ankara hakkında" << 1 << QStringList() << original;
    // Without a post or a move, the new value shows in the cursor, but the file keeps the original
    // rows and nothing is written.
    QTest::newRow("while editing the pending value is read")
        << threeRows << QStringList{"edit", "set yeni"} << ""
        << "edit"
        << "Ankara|yeni" << 1 << QStringList()
        << original;
    // An edit with no set leaves nothing to store, so next writes nothing. Compare the same-value
    // row below, where a set of the unchanged text is still stored by post.
    QTest::newRow("edit without a change, next: nothing written")
        << threeRows << QStringList{"edit", "next"} << ""
        << "browse"
        << "Bursa|Bursa hakkında" << 2 << QStringList()
        << original;
    QTest::newRow("edit, set, next: stored, then moved")
        << threeRows << QStringList{"edit", "set yeni", "next"} << ""
        << "browse"
        << "Bursa|Bursa hakkında" << 2
        << QStringList{"U DONEM Ankara"} << with(0, "yeni");
    // At the last row next cannot move, but the edit is still stored: the cursor stays on Edirne,
    // which now holds "yeni".
    QTest::newRow("edit, set, next at the last row: stored, stays")
        << threeRows << QStringList{"last", "edit", "set yeni", "next"} << ""
        << "browse"
        << "Edirne|yeni" << 3
        << QStringList{"U DONEM Edirne"} << with(2, "yeni");
    QTest::newRow("edit, set, go to record number: stored first")
        << threeRows << QStringList{"edit", "set yeni", "recNo 3"} << ""
        << "browse"
        << "Edirne|Edirne hakkında"
        << 3 << QStringList{"U DONEM Ankara"} << with(0, "yeni");
    // first at the first row does not move either, yet it still stores the pending edit.
    QTest::newRow("edit, set, first at the first row: stored")
        << threeRows << QStringList{"edit", "set yeni", "first"} << ""
        << "browse"
        << "Ankara|yeni" << 1
        << QStringList{"U DONEM Ankara"} << with(0, "yeni");
    // A second edit while editing continues the same edit, so only one update, with the last value
    // b, reaches the file.
    QTest::newRow("edit twice is one edit") << threeRows << QStringList{"edit", "set a", "edit", "set b", "post"}
                                            << ""
                                            << "browse"
                                            << "Ankara|b" << 1 << QStringList{"U DONEM Ankara"}
                                            << with(0, "b");
    QTest::newRow("the same value is stored too")
        << threeRows << QStringList{"edit", "set Ankara hakkında", "post"} << ""
        << "browse"
        << "Ankara|Ankara hakkında" << 1 << QStringList{"U DONEM Ankara"} << original;
    // clear stores NULL. The cursor shows an empty description ("Ankara|"), while the file query's
    // ifnull turns it into "<null>", keeping NULL apart from empty text.
    QTest::newRow("a null value") << threeRows << QStringList{"edit", "clear", "post"} << ""
                                  << "browse"
                                  << "Ankara|" << 1 << QStringList{"U DONEM Ankara"} << with(0, "<null>");
    // Quotes, percent signs and backslashes must reach the file unchanged.
    QTest::newRow("text with quotes and backslashes")
        << threeRows << QStringList{"edit", "set O'nun \"sözü\" %100 \\ doğru", "post"} << ""
        << "browse"
        << "Ankara|O'nun \"sözü\" %100 \\ doğru" << 1 << QStringList{"U DONEM Ankara"}
        << with(0, "O'nun \"sözü\" %100 \\ doğru");
    // After deleting record 2 of 3, the following row (Edirne) takes record number 2. Deleting the
    // last row moves back to the row before, and deleting the only row leaves record -1 with
    // current shown as "-".
    QTest::newRow("delete a middle row: the next row follows")
        << threeRows << QStringList{"next", "delete"} << ""
        << "browse"
        << "Edirne|Edirne hakkında" << 2
        << QStringList{"D DONEM Bursa"} << without(1);
    QTest::newRow("delete the last row: the row before follows")
        << threeRows << QStringList{"last", "delete"} << ""
        << "browse"
        << "Bursa|Bursa hakkında" << 2
        << QStringList{"D DONEM Edirne"} << without(2);
    QTest::newRow("delete the only row: empty") << QStringList{"Ankara"} << QStringList{"delete"} << ""
                                                << "browse"
                                                << "-" << -1 << QStringList{"D DONEM Ankara"} << QStringList();
    // A delete during an edit discards the pending value and deletes the row, so Bursa becomes
    // record 1.
    QTest::newRow("delete while editing drops the edit")
        << threeRows << QStringList{"edit", "set yeni", "delete"} << ""
        << "browse"
        << "Bursa|Bursa hakkında" << 1
        << QStringList{"D DONEM Ankara"} << without(0);
    QTest::newRow("set while browsing") << threeRows << QStringList{"set yeni"} << notEditing << "browse"
                                        << "Ankara|Ankara hakkında" << 1 << QStringList() << original;
    QTest::newRow("post while browsing") << threeRows << QStringList{"post"} << notEditing << "browse"
                                         << "Ankara|Ankara hakkında" << 1 << QStringList() << original;
    // Once post has ended the edit, set fails, and the posted value a stays in the file.
    QTest::newRow("set after post") << threeRows << QStringList{"edit", "set a", "post", "set b"} << notEditing
                                    << "browse"
                                    << "Ankara|a" << 1 << QStringList{"U DONEM Ankara"} << with(0, "a");
    QTest::newRow("cancel while browsing") << threeRows << QStringList{"cancel"} << ""
                                           << "browse"
                                           << "Ankara|Ankara hakkında" << 1 << QStringList() << original;
}

void TestCursor::editing()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, ops);
    testsupport::TestDatabase db(schemaWithTopicRows(rows));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;

    QTEST(steps(c, ops), "error");
    QTEST(stateName(c.state()), "state");
    QTEST(current(c), "current");
    QTEST(c.recNo(), "recNo");
    QTEST(writes(db), "writes");
    // ifnull marks NULL descriptions as "<null>". An empty table yields NULL from group_concat,
    // which becomes an empty string and then an empty list.
    const QString inFile = db.value(QStringLiteral(
                                        "SELECT group_concat(R, ';') FROM (SELECT DONEM || '|' || ifnull(ACIKLAMA, '<null>') AS R "
                                        "FROM DONEM ORDER BY rowid)"))
                               .toString();
    QTEST(inFile.isEmpty() ? QStringList() : inFile.split(u';'), "inFile");
    // The snapshot agrees with the file once nothing is pending.
    if (c.state() == Cursor::State::Browse)
        QCOMPARE(c.recordCount(), db.value(QStringLiteral("SELECT count(*) FROM DONEM")).toInt());
    // A browsing cursor must never be left marked modified; only the edit or insert state may
    // carry a change.
    QVERIFY(!c.modified() || c.state() != Cursor::State::Browse);
}

// An edit on an empty DONEM starts a new row in insert state, with record number -1 and an empty
// name and description ("|"). The row reaches the file only at the next move or post.
void TestCursor::insertIntoEmptyTable_data()
{
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QStringList>("inFile");

    QTest::newRow("edit begins a new row") << QStringList{"edit"} << "insert"
                                           << "|" << -1 << QStringList();
    QTest::newRow("values of the new row") << QStringList{"edit", "set yeni"} << "insert"
                                           << "|yeni" << -1
                                           << QStringList();
    // Only the description was set, so the file row's name is NULL, which the query shows as
    // "<null>|yeni", and the cursor then stands on record 1.
    QTest::newRow("added at the next move") << QStringList{"edit", "set yeni", "next"} << "browse"
                                            << "|yeni" << 1
                                            << QStringList{"<null>|yeni"};
    QTest::newRow("added by post") << QStringList{"edit", "setName Kuruluş", "set yeni", "post"} << "browse"
                                   << "Kuruluş|yeni" << 1 << QStringList{"Kuruluş|yeni"};
    // A new row with no set is dropped at the next move, leaving the table empty.
    QTest::newRow("unchanged new row dropped at the next move") << QStringList{"edit", "next"} << "browse"
                                                                << "-"
                                                                << -1 << QStringList();
    QTest::newRow("cancel drops the new row") << QStringList{"edit", "set yeni", "cancel"} << "browse"
                                              << "-" << -1
                                              << QStringList();
    QTest::newRow("delete drops the new row") << QStringList{"edit", "set yeni", "delete"} << "browse"
                                              << "-" << -1
                                              << QStringList();
    // A second edit during an insert does not start another row, so post stores the one row with
    // a.
    QTest::newRow("edit again while inserting") << QStringList{"edit", "set a", "edit", "post"} << "browse"
                                                << "|a"
                                                << 1 << QStringList{"<null>|a"};
}

void TestCursor::insertIntoEmptyTable()
{
    QFETCH(QStringList, ops);
    testsupport::TestDatabase db(schemaWithTopicRows({}));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    QCOMPARE(steps(c, ops), QString());
    QTEST(stateName(c.state()), "state");
    QTEST(current(c), "current");
    QTEST(c.recNo(), "recNo");
    // Unlike in editing, the name column is wrapped in ifnull too, because an inserted row can
    // leave it NULL.
    const QString inFile = db.value(QStringLiteral(
                                        "SELECT group_concat(R, ';') FROM (SELECT ifnull(DONEM, '<null>') || '|' || ifnull(ACIKLAMA, '<null>') AS R "
                                        "FROM DONEM ORDER BY rowid)"))
                               .toString();
    QTEST(inFile.isEmpty() ? QStringList() : inFile.split(u';'), "inFile");
    // The count must match the file even while a row is still being inserted ("edit begins a new
    // row" expects 0), so a pending new row is not counted.
    QCOMPARE(c.recordCount(), db.value(QStringLiteral("SELECT count(*) FROM DONEM")).toInt());
    // isEmpty must be true only when there are no records and no row is being inserted.
    QCOMPARE(c.isEmpty(), c.recordCount() == 0 && c.state() != Cursor::State::Insert);
}

void TestCursor::noticesReachEveryObserverInOrder()
{
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    auto dm = buildModule(db.path());
    // second is a further data source on devlett, so the observers of devletd (a1 and a2) and of
    // second (b) must all hear the cursor's notices.
    DataSource second(QStringLiteral("ikinci"), &dm->devlett);
    QStringList log;
    Recorder a1(QStringLiteral("a1"), &log), a2(QStringLiteral("a2"), &log), b(QStringLiteral("b"), &log);
    a1.watch(&dm->devletd);
    a2.watch(&dm->devletd);
    b.watch(&second);

    // expand lists each event for a1, a2 and b before the next event, the order the test demands:
    // expand({"X", "Y"}) gives a1:X, a2:X, b:X, a1:Y, a2:Y, b:Y.
    auto expand = [](const QStringList& events) {
        QStringList all;
        for (const QString& e : events)
            for (const char* tag : {"a1", "a2", "b"})
                all.append(QLatin1String(tag) + u':' + e);
        return all;
    };

    QVERIFY(dm->devletd.edit());   // automatic editing
    QCOMPARE(log, expand({"UpdateState", "RecordChanged"}));
    log.clear();
    dm->field(QStringLiteral("devlettACIKLAMA"))->setValue(QStringLiteral("yeni"));
    QCOMPARE(log, expand({"FieldChanged(1)"}));
    log.clear();
    // A move that stores tells each of the two once, before the store.
    dm->devlett.next();
    QCOMPARE(log, expand({"CheckBrowseMode", "UpdateRecord", "UpdateState", "DataSetChanged", "DataSetScrolled(1)"}));
    log.clear();
    // cancel and remove both end the edit with CheckBrowseMode, UpdateState and DataSetChanged.
    // remove here deletes Bursa, the row the earlier next reached, and Edirne becomes current.
    dm->devlett.edit();
    dm->devlett.cancel();
    QCOMPARE(log, expand({"UpdateState", "RecordChanged", "CheckBrowseMode", "UpdateState", "DataSetChanged"}));
    log.clear();
    dm->devlett.edit();
    dm->devlett.remove();
    QCOMPARE(log, expand({"UpdateState", "RecordChanged", "CheckBrowseMode", "UpdateState", "DataSetChanged"}));
    log.clear();
    dm->devlett.edit();
    dm->field(QStringLiteral("devlettACIKLAMA"))->setValue(QStringLiteral("bir daha"));
    dm->devlett.post();
    // post sends UpdateRecord before the browse-mode notices, and this update of Edirne is the
    // third write checked below, after the update of Ankara and the delete of Bursa.
    QCOMPARE(log, expand({"UpdateState", "RecordChanged", "FieldChanged(1)", "UpdateRecord", "CheckBrowseMode", "UpdateState", "DataSetChanged"}));
    log.clear();
    // The search for "a" lands on Ankara and reports only CheckBrowseMode and DataSetChanged, with
    // no write.
    QVERIFY(dm->devlett.locatePrefix(QStringLiteral("DEVLET"), QStringLiteral("a")));
    QCOMPARE(log, expand({"CheckBrowseMode", "DataSetChanged"}));

    // An observer that goes away hears nothing more; the others still do.
    log.clear();
    dm->devletd.removeObserver(&a2);
    dm->devlett.last();
    // After a2 is removed, only a1 and b receive the notices of last(), still each event in turn.
    QCOMPARE(log, (QStringList{"a1:CheckBrowseMode", "b:CheckBrowseMode", "a1:DataSetChanged", "b:DataSetChanged"}));
    QCOMPARE(writes(db), (QStringList{"U DEVLET Ankara", "D DEVLET Bursa", "U DEVLET Edirne"}));

    // Insert into an empty cursor.
    testsupport::TestDatabase empty(schemaWithTopicRows({}));
    auto dm2 = buildModule(empty.path());
    QStringList log2;
    Recorder c(QString(), &log2);
    c.watch(&dm2->devletd);
    // On an empty cursor, edit starts an insert, whose notices differ from those of an edit on an
    // existing row: there is no RecordChanged, but there is a DataSetChanged.
    QVERIFY(dm2->devletd.edit());
    QCOMPARE(log2, (QStringList{"CheckBrowseMode", "UpdateState", "DataSetChanged"}));
}

// Each op runs while a control still holds unsent text. Every op that keeps the row must store
// that text. cancel keeps the original description, and delete removes Ankara, so the query finds
// no row and the expected text is empty.
void TestCursor::pendingInputIsHandedOver_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("inFile");
    QTest::newRow("next") << "next"
                          << "elle yazıldı";
    QTest::newRow("post") << "post"
                          << "elle yazıldı";
    QTest::newRow("locate") << "prefix zz"
                            << "elle yazıldı";
    QTest::newRow("last") << "last"
                          << "elle yazıldı";
    QTest::newRow("cancel drops it") << "cancel"
                                     << "Ankara hakkında";
    QTest::newRow("delete drops it") << "delete"
                                     << "";
}

void TestCursor::pendingInputIsHandedOver()
{
    // A control starts the edit when its text changes and hands the text to
    // its field only when told to.
    QFETCH(QString, op);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    auto dm = buildModule(db.path());
    // The recorder plays that control: it has no log and a field to write to, and hasPending and
    // pendingText are set only after the edit has begun.
    Recorder memo(QString(), nullptr);
    memo.pendingField = dm->field(QStringLiteral("devlettACIKLAMA"));
    memo.watch(&dm->devletd);
    QVERIFY(dm->devletd.edit());
    memo.hasPending = true;
    memo.pendingText = QStringLiteral("elle yazıldı");
    // Before the op nothing has been handed over, so the cursor is not modified; any change the
    // file shows must come from text taken during the op.
    QVERIFY(!dm->devlett.modified());

    QCOMPARE(steps(dm->devlett, {op}), QString());
    QCOMPARE(dm->devlett.state(), Cursor::State::Browse);
    // Ankara is the row being edited, the first record of the sorted DEVLET cursor.
    QTEST(db.value(QStringLiteral("SELECT ACIKLAMA FROM DEVLET WHERE DEVLET = 'Ankara'")).toString(), "inFile");
}

KESTUVA_DATA_TEST_MAIN(TestCursor)
#include "tst_cursor.moc"

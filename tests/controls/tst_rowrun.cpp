// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The run of rows a list or grid shows, as the cursor under it moves, stores,
// cancels and deletes.

#include "datatest.h"
#include "rowrun.h"

#include <QScopeGuard>
#include <QTest>

using namespace datatest;

// Each data row of rowRun_data gives one scenario, run by rowRun with fresh data.
class TestRowRun : public QObject {
    Q_OBJECT

private slots:
    void rowRun_data();
    void rowRun();
};

// The columns are: the table's row count, the rows the view can show, the steps applied to the
// cursor, and the expected run. The expected run is given as top, the first row shown; place, the
// current row's position within the run, or -1 for none; and size.
void TestRowRun::rowRun_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("viewRows");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("size");

    QTest::newRow("at open") << 10 << 3 << QStringList() << 0 << 0 << 3;
    QTest::newRow("steps inside the run") << 10 << 3 << QStringList{"next", "next"} << 0 << 2 << 3;
    QTest::newRow("a step past the last row of the run shifts it by one")
        << 10 << 3 << QStringList{"next", "next", "next"} << 1 << 2 << 3;
    // moveBy 5 lands on row 5 with top 3 and place 2. Two priors bring place to 0, and the third
    // steps above the run, so top drops to 2 while place stays 0.
    QTest::newRow("a step past the first row of the run shifts it by one")
        << 10 << 3 << QStringList{"moveBy 5", "prior", "prior", "prior"} << 2 << 0 << 3;
    QTest::newRow("move by several rows") << 10 << 3 << QStringList{"moveBy 5"} << 3 << 2 << 3;
    QTest::newRow("last: the run ends at the last row") << 10 << 3 << QStringList{"last"} << 7 << 2 << 3;
    QTest::newRow("prior from the last row") << 10 << 3 << QStringList{"last", "prior"} << 7 << 1 << 3;
    QTest::newRow("first: the run starts at the first row") << 10 << 3 << QStringList{"moveBy 5", "first"} << 0 << 0
                                                            << 3;
    QTest::newRow("jump out of the run") << 10 << 3 << QStringList{"recNo 6"} << 4 << 1 << 3;
    QTest::newRow("jump inside the run") << 10 << 3 << QStringList{"next", "recNo 3"} << 0 << 2 << 3;
    // Names are numbered from 01, so "Satır 09" is the ninth row. Near the end the run still holds
    // three rows: top 7, place 1.
    QTest::newRow("locate near the end") << 10 << 3 << QStringList{"prefix Satır 09"} << 7 << 1 << 3;
    QTest::newRow("store keeps the run") << 10 << 3 << QStringList{"moveBy 3", "edit", "set x", "post"} << 1 << 2
                                         << 3;
    QTest::newRow("cancel keeps the run") << 10 << 3 << QStringList{"moveBy 3", "edit", "set x", "cancel"} << 1 << 2
                                          << 3;
    // After last the run is top 7, place 2. Deleting leaves nine rows, so top moves back to 6 to
    // keep three rows shown.
    QTest::newRow("delete at the end keeps the run full") << 10 << 3 << QStringList{"last", "delete"} << 6 << 2 << 3;
    QTest::newRow("delete in the run") << 10 << 3 << QStringList{"next", "delete"} << 0 << 1 << 3;
    // The run shrinks to the table's ten rows, so last sits at place 9.
    QTest::newRow("view taller than the table") << 10 << 20 << QStringList{"last"} << 0 << 9 << 10;
    QTest::newRow("one-row view") << 10 << 1 << QStringList{"next", "next"} << 2 << 0 << 1;
    QTest::newRow("empty table") << 0 << 3 << QStringList{"next"} << 0 << -1 << 0;
    // Editing an empty table is expected to give a one-row run holding the new row.
    QTest::newRow("new row in an empty table") << 0 << 3 << QStringList{"edit"} << 0 << 0 << 1;
    QTest::newRow("new row stored") << 0 << 3 << QStringList{"edit", "set x", "post"} << 0 << 0 << 1;
}

void TestRowRun::rowRun()
{
    QFETCH(int, rows);
    QFETCH(int, viewRows);
    QFETCH(QStringList, ops);
    QStringList names;
    // Rows are named "Satır 01", "Satır 02", and so on: the number is zero-padded to two digits in
    // base 10.
    for (int i = 1; i <= rows; ++i)
        names.append(QStringLiteral("Satır %1").arg(i, 2, 10, QLatin1Char('0')));
    testsupport::TestDatabase db(schemaWithTopicRows(names));
    auto dm = buildModule(db.path());

    // A list feeds its run with the notices it gets, then paints.
    struct List : DataObserver {
        RowRun run;
        QList<int> sizes;
        void dataEvent(DataEvent event, int info) override
        {
            run.dataEvent(event, info);
            QVERIFY(run.size() == 0 || (run.currentPlace() >= 0 && run.currentPlace() < run.size()));
        }
    } list;
    // The run gets its cursor and height before it starts receiving notices.
    list.run.setCursor(&dm->donemt);
    list.run.setViewRows(viewRows);
    dm->donemd.addObserver(&list);
    // The guard is destroyed before list and dm, so the observer is removed even when a check
    // returns early.
    const auto detach = qScopeGuard([&] { dm->donemd.removeObserver(&list); });

    // An empty string means no step raised an error.
    QCOMPARE(steps(dm->donemt, ops), QString());
    QTEST(list.run.top(), "top");
    QTEST(list.run.currentPlace(), "place");
    QTEST(list.run.size(), "size");
    // Only checked in Browse state with a current row: the row at the current place must hold the
    // cursor's current field 0 value.
    if (list.run.currentPlace() >= 0 && dm->donemt.state() == Cursor::State::Browse)
        QCOMPARE(dm->donemt.valueAt(list.run.rowAt(list.run.currentPlace()), 0), dm->donemt.fieldValue(0));
}

KESTUVA_DATA_TEST_MAIN(TestRowRun)
#include "tst_rowrun.moc"

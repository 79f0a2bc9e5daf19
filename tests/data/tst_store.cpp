// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// What reaches the file, against other programs and bad files: optimistic
// refusal of rows changed or removed behind the cursor's back, a busy file, a
// read-only file, files that are not databases, and the store at program end.

#include "datatest.h"
#include "engine.h"
#include "sqlitedb.h"
#include "sqliterows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace datatest;

class TestStore : public QObject {
    Q_OBJECT

private slots:
    void valueAroundLengthLimit();
    void changesBehindStayUnseen_data();
    void changesBehindStayUnseen();
    void refusedBehindTheCursorsBack_data();
    void refusedBehindTheCursorsBack();
    void refusedNewRowStoredOnce_data();
    void refusedNewRowStoredOnce();
    void nothingChangedWritesNothing_data();
    void nothingChangedWritesNothing();
    void engineTextsCleaned_data();
    void engineTextsCleaned();
    void busyFile_data();
    void busyFile();
    void readOnlyFile();
    void locksKeptWhileImageTaken();
    void copiedWhileShown();
    void copyOfACutFile();
    void unreadableDescription_data();
    void unreadableDescription();
    void unreadablePortrait();
    void imageAroundCopyPiece_data();
    void imageAroundCopyPiece();
    void oneImageWhileAnotherProgramWrites_data();
    void oneImageWhileAnotherProgramWrites();
    void storedWhileCopied_data();
    void storedWhileCopied();
    void wholeWaitingWriteUndone();
    void commitAfterCopyWaitsForReaders_data();
    void commitAfterCopyWaitsForReaders();
    void fileReplacedBehind_data();
    void fileReplacedBehind();
    void badFiles_data();
    void badFiles();
    void storePendingEditsAtEnd_data();
    void storePendingEditsAtEnd();
    void unstoredEditsAfterRefusals();
};

namespace {
const QStringList threeRows{QStringLiteral("Ankara"), QStringLiteral("Bursa"), QStringLiteral("Edirne")};
const QString refusedUpdate = QStringLiteral(
    "Row cannot be located for updating. Some values may have been changed since it was last read");
const QString refusedDelete = QStringLiteral(
    "Row cannot be located for deleting. Some values may have been changed since it was last read");
const QString busy = QStringLiteral("The database file is in use by another program (database is locked)");

QString fileRows(const testsupport::TestDatabase& db, const QString& table)
{
    return db.value(QStringLiteral("SELECT group_concat(R, ';') FROM (SELECT %1 || '|' || ifnull(ACIKLAMA, '<null>') "
                                   "AS R FROM %1 ORDER BY rowid)")
                        .arg(table))
        .toString();
}

// Another program's connection to the same file.
sqlite::Connection otherConnection(const QString& path)
{
    return sqlite::Connection(QFile::encodeName(path).toStdString(), SQLITE_OPEN_READWRITE);
}

// Another program's write: the statements in a transaction of their own;
// whether it was committed (a lock held elsewhere refuses it).
bool otherProgramWrote(const sqlite::Connection& other, const QByteArray& statements)
{
    try {
        sqlite::Transaction transaction(other, "BEGIN IMMEDIATE");
        other.exec(statements.toStdString());
        transaction.commit();
        return true;
    } catch (const sqlite::Error&) {
        return false;
    }
}

// Another program's connection to the same file, holding a lock while it lives.
class OtherProgram {
public:
    OtherProgram(const QString& path, const char* begin) : db_(otherConnection(path)), lock_(db_, begin) {}

private:
    sqlite::Connection db_;
    sqlite::Transaction lock_;
};
}

// Another program changes, renames, deletes and adds rows after the start:
// the cursor shows the table as it was when it opened, descriptions included,
// though it reads them only now; a store goes to the file; a cursor opened
// afterwards shows the file as it is then. For files of both journal modes
// and of the smallest and largest page size, with descriptions long enough
// to lie on pages of their own.
void TestStore::changesBehindStayUnseen_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("rollback journal") << "delete" << 4096;
    QTest::newRow("WAL") << "wal" << 4096;
    QTest::newRow("smallest pages") << "delete" << 512;
    QTest::newRow("largest pages") << "delete" << 65536;
    QTest::newRow("WAL, smallest pages") << "wal" << 512;
}

void TestStore::changesBehindStayUnseen()
{
    QFETCH(QString, journal);
    QFETCH(int, pageSize);
    QStringList names;
    for (int i = 1; i <= 40; ++i)
        names << QStringLiteral("Ad %1").arg(i, 2, 10, QLatin1Char('0'));
    auto description = [](const QString& name) { return name + u' ' + QString(2000, u'ş'); };
    QString sql = QStringLiteral("PRAGMA page_size = %1; BEGIN;").arg(pageSize) + testsupport::contentSchema();
    for (const QString& n : names)
        sql += QStringLiteral("INSERT INTO DONEM VALUES ('%1', '%2');").arg(n, description(n));
    testsupport::TestDatabase db(sql + QStringLiteral("COMMIT;"));
    db.exec(QStringLiteral("PRAGMA journal_mode = ") + journal);
    QCOMPARE(db.value(QStringLiteral("PRAGMA page_size")).toInt(), pageSize);

    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    Cursor& c = dm->donemt;
    db.exec(QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başkası' WHERE DONEM <> 'Ad 01';"
                           "UPDATE DONEM SET DONEM = 'Yeni' WHERE DONEM = 'Ad 02';"
                           "DELETE FROM DONEM WHERE DONEM = 'Ad 03';"
                           "INSERT INTO DONEM VALUES ('Ad 00', 'eklenen');"));

    QCOMPARE(rowNames(c), names);
    for (int i = names.size(); i >= 1; --i) {
        c.setRecNo(i);
        QCOMPARE(current(c), names[i - 1] + u'|' + description(names[i - 1]));
    }
    QVERIFY(!c.locate(QStringLiteral("DONEM"), QStringLiteral("Yeni")));
    QVERIFY(c.locate(QStringLiteral("DONEM"), QStringLiteral("Ad 03")));
    QCOMPARE(current(c), QStringLiteral("Ad 03|") + description(QStringLiteral("Ad 03")));

    QCOMPARE(steps(c, {"first", "edit", "set benim", "post", "next"}), QString());
    QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM DONEM WHERE DONEM = 'Ad 01'")).toString(),
             QStringLiteral("benim"));
    QCOMPARE(current(c), QStringLiteral("Ad 02|") + description(QStringLiteral("Ad 02")));
    QCOMPARE(c.recordCount(), 40);

    c.close();
    c.open(dm->os, db.path());
    QStringList now = names;
    now.replace(1, QStringLiteral("Yeni"));
    now.removeAt(2);
    now.append(QStringLiteral("Ad 00"));
    QCOMPARE(rowNames(c), now);
    QCOMPARE(current(c), QStringLiteral("Ad 01|benim"));
    QCOMPARE(steps(c, {"next"}), QString());
    QCOMPARE(current(c), QStringLiteral("Yeni|başkası"));
    QCOMPARE(steps(c, {"last"}), QString());
    QCOMPARE(current(c), QStringLiteral("Ad 00|eklenen"));
    dm.reset();
    QCOMPARE(db.value(QStringLiteral("PRAGMA journal_mode")).toString(), journal);
}

void TestStore::refusedBehindTheCursorsBack_data()
{
    QTest::addColumn<QString>("behind");   // what another program does after the start
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("inFile");

    const QString changed = QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başkası' WHERE DONEM = 'Bursa'");
    const QString renamed = QStringLiteral("UPDATE DONEM SET DONEM = 'Prusa' WHERE DONEM = 'Bursa'");
    const QString removed = QStringLiteral("DELETE FROM DONEM WHERE DONEM = 'Bursa'");
    const QString otherRow = QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başkası' WHERE DONEM = 'Ankara'");
    const QString added = QStringLiteral("INSERT INTO DONEM VALUES ('Bursa', 'Bursa hakkında')");
    const QString theirs = QStringLiteral("Ankara|Ankara hakkında;Bursa|başkası;Edirne|Edirne hakkında");
    const QString gone = QStringLiteral("Ankara|Ankara hakkında;Edirne|Edirne hakkında");

    QTest::newRow("store a row changed behind") << changed << QStringList{"next", "edit", "set benim", "post"}
                                                << refusedUpdate << "edit"
                                                << "Bursa|benim" << 2 << theirs;
    QTest::newRow("store by a move: the move does not go on")
        << changed << QStringList{"next", "edit", "set benim", "next"} << refusedUpdate << "edit"
        << "Bursa|benim"
        << 2 << theirs;
    QTest::newRow("store a row renamed behind")
        << renamed << QStringList{"next", "edit", "set benim", "last"} << refusedUpdate << "edit"
        << "Bursa|benim"
        << 2 << "Ankara|Ankara hakkında;Prusa|Bursa hakkında;Edirne|Edirne hakkında";
    QTest::newRow("store a row removed behind") << removed << QStringList{"next", "edit", "set benim", "post"}
                                                << refusedUpdate << "edit"
                                                << "Bursa|benim" << 2 << gone;
    QTest::newRow("delete a row changed behind") << changed << QStringList{"next", "delete"} << refusedDelete
                                                 << "browse"
                                                 << "Bursa|Bursa hakkında" << 2 << theirs;
    QTest::newRow("delete a row removed behind") << removed << QStringList{"next", "delete"} << refusedDelete
                                                 << "browse"
                                                 << "Bursa|Bursa hakkında" << 2 << gone;
    QTest::newRow("delete while editing, refused: the edit stays")
        << changed << QStringList{"next", "edit", "set benim", "delete"} << refusedDelete << "edit"
        << "Bursa|benim"
        << 2 << theirs;
    QTest::newRow("another row changed: the store goes through")
        << otherRow << QStringList{"next", "edit", "set benim", "post"} << ""
        << "browse"
        << "Bursa|benim" << 2
        << "Ankara|başkası;Bursa|benim;Edirne|Edirne hakkında";
    QTest::newRow("a row added: the store goes through")
        << added << QStringList{"next", "edit", "set benim", "post"} << ""
        << "browse"
        << "Bursa|benim" << 2
        << "Ankara|Ankara hakkında;Bursa|benim;Edirne|Edirne hakkında;Bursa|Bursa hakkında";
}

void TestStore::refusedBehindTheCursorsBack()
{
    QFETCH(QString, behind);
    QFETCH(QStringList, ops);
    QFETCH(QString, state);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    db.exec(behind);

    QTEST(steps(c, ops), "error");
    QTEST(stateName(c.state()), "state");
    QTEST(current(c), "current");
    QTEST(c.recNo(), "recNo");
    QTEST(fileRows(db, QStringLiteral("DONEM")), "inFile");
    QCOMPARE(rowNames(c), threeRows);   // the snapshot is not read again
    if (state == u"edit") {
        QVERIFY(c.modified());
        QCOMPARE(c.changedFields(), QList<int>{1});
        // Dropping the edit shows the row as it was read.
        c.cancel();
        QCOMPARE(current(c), QStringLiteral("Bursa|Bursa hakkında"));
    }
}

void TestStore::refusedNewRowStoredOnce_data()
{
    QTest::addColumn<QString>("cause");   // what refuses the first store
    QTest::addColumn<QString>("store");   // the step that stores: post, or a move
    QTest::addColumn<QString>("error");

    const QString refusal = QStringLiteral("Dönem eklenemez");
    for (const char* store : {"post", "next", "locate Ankara"}) {
        QTest::newRow(qPrintable(QStringLiteral("the file refuses, %1").arg(QLatin1String(store))))
            << "trigger" << store << refusal;
        QTest::newRow(qPrintable(QStringLiteral("another program writing, %1").arg(QLatin1String(store))))
            << "writing" << store << busy;
    }
    // The row is written, then the commit finds the file read by another
    // program: the write is undone, so that the retry adds the row once.
    QTest::newRow("another program reading, post") << "reading"
                                                   << "post" << busy;
    QTest::newRow("another program reading, next") << "reading"
                                                   << "next" << busy;
}

void TestStore::refusedNewRowStoredOnce()
{
    QFETCH(QString, cause);
    QFETCH(QString, store);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows)
                                 + QStringLiteral("DELETE FROM DONEM; DELETE FROM LOG;"
                                                  "CREATE TABLE KILIT (K INTEGER);"
                                                  "CREATE TRIGGER DONEM_KILIT BEFORE INSERT ON DONEM "
                                                  "WHEN EXISTS (SELECT 1 FROM KILIT) "
                                                  "BEGIN SELECT RAISE(ABORT, 'Dönem eklenemez.'); END;"));
    if (cause == u"trigger")
        db.exec(QStringLiteral("INSERT INTO KILIT VALUES (1)"));
    auto dm = buildModule(db.path(), nullptr, 100);
    Cursor& c = dm->donemt;
    const QByteArray before = fileBytes(db.path());
    {
        std::unique_ptr<OtherProgram> other;
        if (cause == u"writing")
            other = std::make_unique<OtherProgram>(db.path(), "BEGIN IMMEDIATE");
        else if (cause == u"reading")
            other = std::make_unique<OtherProgram>(db.path(), "BEGIN; SELECT count(*) FROM DONEM");
        QTEST(steps(c, {"edit", "set yeni", store}), "error");
        QCOMPARE(c.state(), Cursor::State::Insert);
        QVERIFY(c.modified());
        QCOMPARE(current(c), QStringLiteral("|yeni"));
        QCOMPARE(c.recordCount(), 0);
    }
    QCOMPARE(fileBytes(db.path()), before);

    // Once the cause is gone, the same step stores the row, once.
    db.exec(QStringLiteral("DELETE FROM KILIT"));
    QCOMPARE(steps(c, {store}), QString());
    QCOMPARE(c.state(), Cursor::State::Browse);
    QCOMPARE(current(c), QStringLiteral("|yeni"));
    QCOMPARE(steps(c, {"next", "first", "edit", "post", "last"}), QString());
    QCOMPARE(c.recordCount(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT group_concat(OP, ';') FROM LOG")).toString(), QStringLiteral("I DONEM "));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DONEM WHERE DONEM IS NULL AND ACIKLAMA = 'yeni'")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DONEM")).toInt(), 1);
}

void TestStore::nothingChangedWritesNothing_data()
{
    QTest::addColumn<bool>("empty");   // DONEM has no rows: editing begins a new row
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("current");

    QTest::newRow("edit, post") << false << QStringList{"edit", "post"} << "Ankara|Ankara hakkında";
    QTest::newRow("edit, next") << false << QStringList{"edit", "next"} << "Bursa|Bursa hakkında";
    QTest::newRow("edit, last row, next") << false << QStringList{"last", "edit", "next", "next"}
                                          << "Edirne|Edirne hakkında";
    QTest::newRow("edit, locate") << false << QStringList{"edit", "locate Edirne"} << "Edirne|Edirne hakkında";
    QTest::newRow("edit, record number") << false << QStringList{"edit", "recNo 2"} << "Bursa|Bursa hakkında";
    QTest::newRow("edit, cancel") << false << QStringList{"edit", "cancel"} << "Ankara|Ankara hakkında";
    QTest::newRow("set, cancel") << false << QStringList{"edit", "set benim", "cancel", "next"}
                                 << "Bursa|Bursa hakkında";
    QTest::newRow("a new row, next") << true << QStringList{"edit", "next"} << "-";
    QTest::newRow("a new row set, then cancelled") << true << QStringList{"edit", "set yeni", "cancel", "first"} << "-";
    QTest::newRow("a new row set, then deleted") << true << QStringList{"edit", "set yeni", "delete", "last"} << "-";
}

void TestStore::nothingChangedWritesNothing()
{
    QFETCH(bool, empty);
    QFETCH(QStringList, ops);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows) + (empty ? QStringLiteral("DELETE FROM DONEM;") : QString())
                                 + QStringLiteral("DELETE FROM LOG;"));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    const QByteArray before = fileBytes(db.path());
    QCOMPARE(steps(c, ops), QString());
    QCOMPARE(c.state(), Cursor::State::Browse);
    QTEST(current(c), "current");
    QCOMPARE(c.recordCount(), empty ? 0 : 3);
    QCOMPARE(fileBytes(db.path()), before);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM LOG")).toInt(), 0);
}

void TestStore::engineTextsCleaned_data()
{
    QTest::addColumn<QString>("raised");   // the text a trigger raises
    QTest::addColumn<QString>("shown");    // the error's message

    QTest::newRow("a full stop") << "Yazılamaz."
                                 << "Yazılamaz";
    QTest::newRow("full stops and spaces") << "Yazılamaz. . .  "
                                           << "Yazılamaz";
    QTest::newRow("control characters") << "Yazılamaz.\t\r\n"
                                        << "Yazılamaz";
    QTest::newRow("a control character past ASCII") << QStringLiteral("Yazılamaz\u0085") << "Yazılamaz";
    QTest::newRow("stops inside kept") << "Kayıt kilitli. Sonra deneyin..."
                                       << "Kayıt kilitli. Sonra deneyin";
    QTest::newRow("spaces before kept") << "  Yazılamaz"
                                        << "  Yazılamaz";
    QTest::newRow("nothing left: the code's text") << ". . ."
                                                   << "constraint failed";
    QTest::newRow("no text: the code's text") << ""
                                              << "constraint failed";
}

void TestStore::engineTextsCleaned()
{
    QFETCH(QString, raised);
    QString literal = raised;
    literal.replace(u'\'', QStringLiteral("''"));
    QString sql = schemaWithTopicRows(threeRows) + QStringLiteral("DELETE FROM KISILER;");
    const char* const triggers[][2] = {{"GUNCELLEME", "BEFORE UPDATE ON DONEM"}, {"SILME", "BEFORE DELETE ON DONEM"}, {"EKLEME", "BEFORE INSERT ON KISILER"}};
    for (const auto& [name, when] : triggers)
        sql += QStringLiteral("CREATE TRIGGER %1 %2 BEGIN SELECT RAISE(ABORT, '%3'); END;")
                   .arg(QLatin1String(name), QLatin1String(when), literal);
    testsupport::TestDatabase db(sql);
    auto dm = buildModule(db.path());
    // A store, a delete and a new row, each refused with the engine's text
    // alone, the pending values kept.
    QTEST(steps(dm->donemt, {"edit", "set benim", "next"}), "shown");
    QCOMPARE(current(dm->donemt), QStringLiteral("Ankara|benim"));
    QTEST(steps(dm->donemt, {"cancel", "delete"}), "shown");
    QCOMPARE(dm->donemt.recordCount(), 3);
    QTEST(steps(dm->kisilert, {"edit", "set yeni", "post"}), "shown");
    QCOMPARE(dm->kisilert.state(), Cursor::State::Insert);
    QCOMPARE(current(dm->kisilert), QStringLiteral("|yeni"));
}

void TestStore::busyFile_data()
{
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("after");   // file content once the other program let go and the step is repeated

    const QStringList store{"edit", "set benim", "post"};
    QTest::newRow("store, other program writing") << QByteArray("BEGIN IMMEDIATE") << store << "edit"
                                                  << "Ankara|benim;Bursa|Bursa hakkında";
    QTest::newRow("store, other program holding the file") << QByteArray("BEGIN EXCLUSIVE") << store << "edit"
                                                           << "Ankara|benim;Bursa|Bursa hakkında";
    QTest::newRow("delete") << QByteArray("BEGIN IMMEDIATE") << QStringList{"delete"} << "browse"
                            << "Bursa|Bursa hakkında";
}

void TestStore::busyFile()
{
    QFETCH(QByteArray, lock);
    QFETCH(QStringList, ops);
    testsupport::TestDatabase db(schemaWithTopicRows({QStringLiteral("Ankara"), QStringLiteral("Bursa")}));
    auto dm = buildModule(db.path(), nullptr, 100);
    Cursor& c = dm->donemt;
    const QByteArray before = fileBytes(db.path());
    {
        OtherProgram other(db.path(), lock.constData());
        QCOMPARE(steps(c, ops), busy);
        QTEST(stateName(c.state()), "state");
        QCOMPARE(c.recNo(), 1);
        QCOMPARE(c.recordCount(), 2);
    }
    QCOMPARE(fileBytes(db.path()), before);
    // Once the other program lets go, the same step goes through.
    QCOMPARE(steps(c, {ops.last()}), QString());
    QCOMPARE(c.state(), Cursor::State::Browse);
    QTEST(fileRows(db, QStringLiteral("DONEM")), "after");
}

// Taking the image of the file leaves the locks of the process alone: a
// reading connection of the same process still keeps another process from
// writing afterwards (closing a second descriptor of the file would drop that
// lock with it).
void TestStore::locksKeptWhileImageTaken()
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("the sqlite3 shell is not installed");
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    const QByteArray before = fileBytes(db.path());
    Engine engine;
    engine.open(db.path());
    OtherProgram reader(db.path(), "BEGIN; SELECT count(*) FROM DONEM");
    const TableSnapshot snapshot = engine.readSnapshot(engine.layout(QStringLiteral("DONEM"), {QStringLiteral("DONEM")}),
                                                       {true});
    QCOMPARE(snapshot.rowids.size(), size_t(3));
    QProcess writer;
    writer.start(shell, {db.path(), QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'yeni'")});
    QVERIFY(writer.waitForFinished());
    QVERIFY2(writer.exitCode() != 0, "another process wrote while this one held a read lock");
    QVERIFY(writer.readAllStandardError().contains("locked"));
    QCOMPARE(fileBytes(db.path()), before);
}

// A file's image is copied after its tables were read, while the
// windows already show. Until it is complete another program cannot write,
// the descriptions read meanwhile come from the file as it was, and a store
// reaches the file with it; then the program waits no longer, and what another
// program changes stays unseen. Also when the image is completed by the
// event loop, or left unfinished when the module goes.
void TestStore::copiedWhileShown()
{
    QStringList names;
    for (int i = 1; i <= 30; ++i)
        names << QStringLiteral("Ad %1").arg(i, 2, 10, QLatin1Char('0'));
    auto description = [](const QString& name) { return name + u' ' + QString(2000, u'ş'); };
    QString sql = QStringLiteral("BEGIN;") + testsupport::contentSchema();
    for (const QString& n : names)
        sql += QStringLiteral("INSERT INTO DONEM VALUES ('%1', '%2');").arg(n, description(n));
    testsupport::TestDatabase db(sql + QStringLiteral("COMMIT;"));
    const QString change = QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başkası'; DELETE FROM DONEM WHERE DONEM = 'Ad 30';");
    auto otherWrites = [&] {
        return otherProgramWrote(otherConnection(db.path()), change.toUtf8());
    };
    auto shownAsAtStart = [&](Cursor& c, int stored) {
        QCOMPARE(rowNames(c), names);
        for (int i = 1; i <= names.size(); ++i) {
            c.setRecNo(i);
            QCOMPARE(current(c), names[i - 1] + u'|' + (i == stored ? QStringLiteral("benim") : description(names[i - 1])));
        }
    };
    const QByteArray atStart = fileBytes(db.path());

    {
        // Left unfinished: the module goes while the copy may still run.
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors, 0, false);
        QCOMPARE(errors.messages, QStringList());
    }
    {
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors, 0, false);
        QCOMPARE(errors.messages, QStringList());
        Cursor& c = dm->donemt;
        QVERIFY(!otherWrites());
        c.setRecNo(5);
        QCOMPARE(current(c), names[4] + u'|' + description(names[4]));
        QCOMPARE(steps(c, {"edit", "set benim", "post"}), QString());
        dm->os.settle();   // the store reaches the file with the image complete
        QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM DONEM WHERE DONEM = 'Ad 05'")).toString(),
                 QStringLiteral("benim"));
        QVERIFY(otherWrites());
        shownAsAtStart(c, 5);
    }
    {
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(atStart), atStart.size());
    }
    {
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors, 0, false);
        Cursor& c = dm->donemt;
        QVERIFY(!otherWrites());
        QTRY_VERIFY(otherWrites());
        shownAsAtStart(c, 0);
        c.close();
        c.open(dm->os, db.path());
        QCOMPARE(c.recordCount(), names.size() - 1);
        QCOMPARE(current(c), names[0] + QStringLiteral("|başkası"));
        QCOMPARE(errors.messages, QStringList());
    }
}

// A program that ignores SQLite's locks cuts the file before its image is
// copied: the copy fails and says so, the rows read from the file stay, and
// what was not read yet reads as missing rather than as the cut file.
void TestStore::copyOfACutFile()
{
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    const qint64 size = QFileInfo(db.path()).size();
    ErrorLog errors;
    Engine engine;
    engine.open(db.path());
    const RowLayout layout = engine.layout(QStringLiteral("DONEM"), {QStringLiteral("DONEM"), QStringLiteral("ACIKLAMA")});
    const std::shared_ptr<const FileImage> image = engine.image();
    TableSnapshot snapshot = engine.readTable(image, layout, {true, false}, false);
    QCOMPARE(snapshot.rowids.size(), size_t(3));
    QVERIFY(QFile::resize(db.path(), size / 2));
    engine.imageRead();
    engine.settle();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages[0].contains(QStringLiteral("the file was cut while it was read")),
             qPrintable(errors.messages[0]));
    QCOMPARE(snapshot.columns[0][0].toString(), QStringLiteral("Ankara"));
    const auto reader = Engine::reader(image, layout);
    QVERIFY_THROWS_EXCEPTION(Error, reader->row(snapshot.rowids[0]));
}

// A description that the file cannot give (a page of its overflow chain
// damaged, the leaf's pointer to the chain damaged, the file cut while its
// image was copied) reads as null but says why, once for every reading of
// the row; that row is not to be changed: no edit starts, a delete is
// refused, and nothing reaches the file. The other rows read as usual. A
// damaged last page of a chain is beyond what the engine can tell: it reads
// what the page now holds.
void TestStore::unreadableDescription_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("error");   // "" where the engine cannot tell
    QTest::addColumn<bool>("othersReadable");
    const QString malformed = QStringLiteral("database disk image is malformed");
    QTest::newRow("first page of the chain") << "first" << malformed << true;
    QTest::newRow("a page in the middle of the chain") << "middle" << malformed << true;
    QTest::newRow("last page of the chain") << "last" << QString() << true;
    QTest::newRow("the leaf's pointer to the chain") << "leaf" << malformed << true;
    QTest::newRow("the file cut while its image is copied")
        << "cut" << QStringLiteral("The row is not in the snapshot") << false;
}

void TestStore::unreadableDescription()
{
    QFETCH(QString, where);
    QFETCH(QString, error);
    QFETCH(bool, othersReadable);
    testsupport::TestDatabase db(QStringLiteral("PRAGMA page_size = 4096;") + testsupport::contentSchema()
                                 + QStringLiteral("INSERT INTO DONEM VALUES ('Bir', 'Bir hakkında'), "
                                                  "('İki', printf('%.20000c', 'x')), ('Üç', 'Üç hakkında');"));
    const QString path = db.path();
    const testsupport::RowPlace place = testsupport::rowPlace(path, QStringLiteral("DONEM"), 2);
    QCOMPARE(place.overflow.size(), 4);
    ErrorLog errors;
    Engine engine;
    std::shared_ptr<const FileImage> image;
    if (where == u"cut") {
        // Cut after the table's rows were read and before the image is
        // copied (which waits for them): at the chain's first page.
        engine.open(path);
        image = engine.image();
        QVERIFY(QFile::resize(path, place.overflow.first()));
    } else {
        const qint64 at = where == u"first" ? place.overflow.first()
            : where == u"middle"            ? place.overflow[2]
            : where == u"last"              ? place.overflow.last()
                                            : place.overflowPointer;
        testsupport::damage(path, at, where == u"leaf" ? 4 : place.pageSize);
    }
    const QByteArray before = fileBytes(path);

    Cursor c(QStringLiteral("donemt"), QStringLiteral("DONEM"),
             {{QStringLiteral("DONEM"), FieldKind::WideString}, {QStringLiteral("ACIKLAMA"), FieldKind::Memo}});
    c.open(engine, path);
    engine.settle();
    if (where == u"cut")
        QCOMPARE(errors.messages.size(), 1);   // the copy's failure
    else
        QCOMPARE(errors.messages, QStringList());
    QCOMPARE(rowNames(c), (QStringList{QStringLiteral("Bir"), QStringLiteral("İki"), QStringLiteral("Üç")}));
    const Field* description = c.fieldByName(QStringLiteral("ACIKLAMA"));

    c.setRecNo(2);
    if (error.isEmpty()) {
        QVERIFY(!description->readError());
        QVERIFY(!description->isNull());
        QVERIFY(c.canModify());
    } else {
        QVERIFY(description->readError());
        QCOMPARE(description->readError()->message(), error);
        QVERIFY(description->isNull());
        QVERIFY(!c.canModify());
        const std::optional<Error> told = description->takeReadError();
        QVERIFY(told);
        QCOMPARE(told->message(), error);
        QVERIFY(!description->takeReadError());   // once for this reading
        QVERIFY(description->readError());
        QCOMPARE(steps(c, {"edit"}), error);
        QCOMPARE(c.state(), Cursor::State::Browse);
        QCOMPARE(steps(c, {"delete"}), error);
        QCOMPARE(c.recordCount(), 3);
        // Read anew after another row was read (as a memo reads the row it
        // moves to): told again.
        QCOMPARE(steps(c, {"next"}), QString());
        description->asString();
        QCOMPARE(steps(c, {"prior"}), QString());
        QVERIFY(description->takeReadError());
    }
    for (int n : {1, 3}) {
        c.setRecNo(n);
        QCOMPARE(!description->readError(), othersReadable);
        QCOMPARE(c.canModify(), othersReadable);
        if (othersReadable)
            QCOMPARE(description->asString(), rowNames(c)[n - 1] + QStringLiteral(" hakkında"));
    }
    c.close();
    image.reset();
    engine.close();
    QCOMPARE(fileBytes(path), before);
}

// A portrait that the file cannot give leaves the row's other values
// readable, each read alone; the row is not to be changed, so neither the
// portrait nor the description can be stored over what the file holds.
void TestStore::unreadablePortrait()
{
    testsupport::TestDatabase db(
        QStringLiteral("PRAGMA page_size = 4096;") + testsupport::contentSchema()
        + QStringLiteral("INSERT INTO PADISAH (KODU, ADI, ACIKLAMA, FOTO) VALUES "
                         "(1, 'Osman', 'Kurucu', zeroblob(20000)), (2, 'Orhan', 'İkinci', NULL);"));
    const testsupport::RowPlace place = testsupport::rowPlace(db.path(), QStringLiteral("PADISAH"), 1);
    QVERIFY(place.overflow.size() >= 3);
    testsupport::damage(db.path(), place.overflow[1], place.pageSize);
    const QByteArray before = fileBytes(db.path());
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    Cursor& c = dm->padisaht;
    const Field* portrait = c.fieldByName(QStringLiteral("FOTO"));
    const Field* description = c.fieldByName(QStringLiteral("ACIKLAMA"));
    QCOMPARE(description->asString(), QStringLiteral("Kurucu"));
    QVERIFY(!description->readError());
    QVERIFY(portrait->isNull());
    QVERIFY(portrait->readError());
    QCOMPARE(portrait->readError()->message(), QStringLiteral("database disk image is malformed"));
    QVERIFY(!c.canModify());
    QVERIFY(portrait->takeReadError());
    QVERIFY(!portrait->takeReadError());
    QVERIFY(!description->takeReadError());
    QCOMPARE(steps(c, {"edit"}), QStringLiteral("database disk image is malformed"));
    QCOMPARE(steps(c, {"next"}), QString());
    QVERIFY(c.canModify());
    QCOMPARE(description->asString(), QStringLiteral("İkinci"));
    dm.reset();
    QCOMPARE(fileBytes(db.path()), before);
}

// The image is copied from the file a piece of 1 MiB at a time, into memory
// backed 8 MiB at a time: files just below, at and above one piece and one
// stretch, with descriptions on every page up to the last, read back whole
// from the image (also one copied on a thread of its own). And the data
// module, which reads the tables of a file from 4 MiB on on several threads,
// on files just below, at and above that size.
void TestStore::imageAroundCopyPiece_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("apart");
    QTest::addColumn<bool>("module");
    QTest::newRow("one page short of a piece") << 255 << false << false;
    QTest::newRow("one piece") << 256 << false << false;
    QTest::newRow("one page over a piece") << 257 << false << false;
    QTest::newRow("one page short of a stretch, copied apart") << 2047 << true << false;
    QTest::newRow("one stretch, copied apart") << 2048 << true << false;
    QTest::newRow("one page over a stretch") << 2049 << false << false;
    QTest::newRow("module, one page short of 4 MiB") << 1023 << true << true;
    QTest::newRow("module, 4 MiB") << 1024 << true << true;
    QTest::newRow("module, one page over 4 MiB") << 1025 << true << true;
}

void TestStore::imageAroundCopyPiece()
{
    QFETCH(int, pages);
    QFETCH(bool, apart);
    QFETCH(bool, module);
    testsupport::TestDatabase db(QStringLiteral("PRAGMA page_size = 4096; PRAGMA auto_vacuum = INCREMENTAL;")
                                 + testsupport::contentSchema());
    // Rows of about a page each until the file passes the size, then the
    // last row out again and the free pages cut off: the file ends on a page
    // of live rows at exactly that size.
    auto description = [](int i) { return QString(3000, QChar(u'a' + i % 26)) + QString::number(i); };
    int rows = std::max(0, pages - 16);
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                           "INSERT INTO DONEM SELECT 'Ad ' || i, replace(hex(zeroblob(3000)), '00', char(97 + i %% 26)) || i "
                           "FROM n WHERE %1 > 0")
                .arg(rows)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
    while (db.value(QStringLiteral("PRAGMA page_count")).toInt() <= pages) {
        db.exec(QStringLiteral("INSERT INTO DONEM VALUES ('Ad %1', '%2')").arg(rows).arg(description(rows)));
        ++rows;
    }
    --rows;
    db.exec(QStringLiteral("DELETE FROM DONEM WHERE DONEM = 'Ad %1'").arg(rows));
    const int extra = db.value(QStringLiteral("PRAGMA page_count")).toInt() - pages;
    db.exec(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(extra));
    QCOMPARE(QFileInfo(db.path()).size(), qint64(pages) * 4096);

    if (module) {
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors);
        QCOMPARE(errors.messages, QStringList());
        Cursor& c = dm->donemt;
        QCOMPARE(c.recordCount(), rows);
        for (int i = 1; i <= rows; ++i) {
            c.setRecNo(i);
            QCOMPARE(current(c), QStringLiteral("Ad %1|").arg(i - 1) + description(i - 1));
        }
        return;
    }
    Engine engine;
    engine.setCopyApart(apart);
    engine.open(db.path());
    const TableSnapshot snapshot = engine.readSnapshot(
        engine.layout(QStringLiteral("DONEM"), {QStringLiteral("DONEM"), QStringLiteral("ACIKLAMA")}), {true, false});
    engine.settle();
    QCOMPARE(int(snapshot.rowids.size()), rows);
    for (int i = 0; i < rows; ++i) {
        const SnapshotRow row = snapshot.reader->row(snapshot.rowids[size_t(i)]);
        QCOMPARE(row.values[1].toString(), description(row.values[0].toString().mid(3).toInt()));
    }
}

void TestStore::readOnlyFile()
{
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows) + QStringLiteral("DELETE FROM KISILER;"));
    QVERIFY(QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto writable = qScopeGuard([&] { QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner); });
    const QByteArray before = fileBytes(db.path());
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    for (Cursor* c : dm->cursors()) {
        QVERIFY2(c->active(), qPrintable(c->name()));
        QVERIFY2(!c->canModify(), qPrintable(c->name()));
    }
    Cursor& c = dm->devlett;
    QCOMPARE(steps(c, {"next", "edit"}), QStringLiteral("devlett: Cannot modify a read-only dataset"));
    QCOMPARE(c.state(), Cursor::State::Browse);
    QVERIFY_THROWS_EXCEPTION(Error, dm->devletd.edit());
    QCOMPARE(steps(c, {"set x"}), QStringLiteral("devlett: Dataset not in edit or insert mode"));
    // An empty table cannot be given a new row either.
    QCOMPARE(steps(dm->kisilert, {"edit"}), QStringLiteral("kisilert: Cannot modify a read-only dataset"));
    QCOMPARE(dm->kisilert.state(), Cursor::State::Browse);
    // Deleting is refused by the engine and the row stays.
    QVERIFY(!steps(c, {"delete"}).isEmpty());
    QCOMPARE(current(c), QStringLiteral("Bursa|Bursa hakkında"));
    QCOMPARE(c.recordCount(), 3);
    // Reading goes on as usual.
    QCOMPARE(steps(c, {"prefix ed", "prior", "last"}), QString());
    QCOMPARE(current(c), QStringLiteral("Edirne|Edirne hakkında"));
    dm.reset();
    QCOMPARE(fileBytes(db.path()), before);
}

void TestStore::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("message");   // every reported message; %1 is the file's full path

    const QString notDatabase = QStringLiteral("The file '%1' is not a database");
    const QString damaged = QStringLiteral("The file '%1' is damaged (database disk image is malformed)");
    QTest::newRow("empty") << "empty" << 9 << "The file '%1' is empty: it is not a database";
    QTest::newRow("random bytes") << "random" << 9 << notDatabase;
    QTest::newRow("text") << "text" << 9 << notDatabase;
    QTest::newRow("database header, then random bytes") << "header" << 9 << notDatabase;
    QTest::newRow("cut inside the header") << "cut 60" << 9 << damaged;
    QTest::newRow("cut to its first page") << "cut 4096" << 9 << damaged;
    QTest::newRow("cut in half") << "cut half" << 9 << damaged;
    QTest::newRow("a folder") << "folder" << 9 << "'%1' is a folder, not a database file";
    QTest::newRow("locked by another program") << "locked" << 9 << busy;
    QTest::newRow("a Jet database")
        << "jet" << 9
        << "The file '%1' is a Microsoft Jet database, which this program does not read. "
           "Convert it with the command \"kestuva-import kestuva.dat\"";
}

void TestStore::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    testsupport::TestDatabase db(QStringLiteral("BEGIN;") + testsupport::contentSchemaWithRows() + QStringLiteral("COMMIT;"));
    const QString path = db.path();
    // Enough rows for the tables to lie on pages past the first.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                           "INSERT INTO KISILER SELECT 'Kişi ' || i, printf('%.900c', 'y') FROM n;"));
    QByteArray content = fileBytes(path);
    QVERIFY(content.size() > 8192);

    std::unique_ptr<OtherProgram> locker;
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    if (kind == u"empty") {
        write({});
    } else if (kind == u"random" || kind == u"header") {
        QByteArray bytes(16384, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        if (kind == u"header")
            bytes.replace(0, 16, QByteArray("SQLite format 3\0", 16));
        write(bytes);
    } else if (kind == u"text") {
        write("DONEM;ACIKLAMA\nKuruluş;Beylikten devlete\n");
    } else if (kind.startsWith(u"cut")) {
        const QString at = kind.section(u' ', 1);
        write(content.left(at == u"half" ? content.size() / 2 : at.toInt()));
    } else if (kind == u"folder") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else if (kind == u"locked") {
        locker = std::make_unique<OtherProgram>(path, "BEGIN EXCLUSIVE");
    } else if (kind == u"jet") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(QStringLiteral(KESTUVA_FIXTURES "/jet/TestData.mdb"), path));
    }
    const QByteArray before = fileBytes(path);

    ErrorLog errors;
    auto dm = buildModule(path, &errors, 50);
    for (const QString& m : errors.messages)
        QCOMPARE(m, QString(message).replace(QStringLiteral("%1"), QFileInfo(path).absoluteFilePath()));
    QTEST(int(errors.messages.size()), "errors");
    if (kind == u"jet") {
        // The error box's full stop is not glued to the command a user copies.
        QVERIFY(withFullStop(errors.messages.value(0)).endsWith(u"\"kestuva-import kestuva.dat\""));
    }
    int inactive = 0;
    for (Cursor* c : dm->cursors()) {
        if (c->active())
            continue;
        ++inactive;
        QCOMPARE(steps(*c, {"next"}), c->name() + QStringLiteral(": Cannot perform this operation on a closed dataset"));
    }
    // The connection's failure is reported once, then once for each cursor.
    QCOMPARE(inactive, 8);
    dm.reset();
    locker.reset();
    QCOMPARE(fileBytes(path), before);
}

void TestStore::storePendingEditsAtEnd_data()
{
    QTest::addColumn<bool>("typed");           // a control holds typed input for DEVLET's description
    QTest::addColumn<bool>("changedBehind");   // another program changed that row after the start
    QTest::addColumn<QString>("donem");        // what is pending on DONEM: "", "new row", "edit" (unchanged)
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("typed input is stored") << true << false << "" << QStringList{"U DEVLET Ankara"} << QStringList();
    QTest::newRow("an unchanged edit writes nothing") << false << false << "edit" << QStringList() << QStringList();
    QTest::newRow("a new row is added") << false << false << "new row" << QStringList{"I DONEM "} << QStringList();
    QTest::newRow("a refused store is reported, the others still stored")
        << true << true << "new row" << QStringList{"I DONEM "} << QStringList{refusedUpdate};
}

void TestStore::storePendingEditsAtEnd()
{
    QFETCH(bool, typed);
    QFETCH(bool, changedBehind);
    QFETCH(QString, donem);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows) + QStringLiteral("DELETE FROM DONEM;"));
    db.exec(QStringLiteral("DELETE FROM LOG"));
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    Recorder memo(QString(), nullptr);
    memo.pendingField = dm->field(QStringLiteral("devlettACIKLAMA"));
    memo.watch(&dm->devletd);
    if (typed) {
        QVERIFY(dm->devletd.edit());
        memo.hasPending = true;
        memo.pendingText = QStringLiteral("yazıldı ama kaydedilmedi");
    }
    if (donem == u"new row")
        QCOMPARE(steps(dm->donemt, {"edit", "set yeni"}), QString());
    else if (donem == u"edit")
        QCOMPARE(steps(dm->donemt, {"edit"}), QString());
    if (changedBehind)
        db.exec(QStringLiteral("UPDATE DEVLET SET ACIKLAMA = 'başkası' WHERE DEVLET = 'Ankara'; DELETE FROM LOG;"));

    dm->storePendingEdits();
    QTEST(errors.messages, "errors");
    const QString log = db.value(QStringLiteral("SELECT group_concat(OP, ';') FROM (SELECT OP FROM LOG ORDER BY rowid)")).toString();
    QTEST(log.isEmpty() ? QStringList() : log.split(u';'), "writes");
    if (typed && !changedBehind)
        QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM DEVLET WHERE DEVLET = 'Ankara'")).toString(),
                 memo.pendingText);
    for (Cursor* c : dm->cursors())
        if (c != &dm->devlett || !changedBehind)
            QCOMPARE(c->state(), Cursor::State::Browse);

    // The cursors then close without writing anything more.
    const QByteArray before = fileBytes(db.path());
    memo.unwatch();
    dm.reset();
    QCOMPARE(fileBytes(db.path()), before);
}

// What the end writes to standard error when the file refuses the stores:
// each changed field of each edit or new row left pending, bytes by count.
void TestStore::unstoredEditsAfterRefusals()
{
    testsupport::TestDatabase db(testsupport::contentSchemaWithRows() + QStringLiteral("DELETE FROM DONEM;"));
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors, 0);
    QCOMPARE(steps(dm->kronot, {"next", "edit", "set iki\nsatır"}), QString());
    QCOMPARE(steps(dm->donemt, {"edit", "setName Yeni dönem"}), QString());
    Cursor& sultans = dm->padisaht;
    sultans.edit();
    sultans.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Yeni"));
    sultans.fieldByName(QStringLiteral("FOTO"))->setValue(QByteArray(3, 'x'));
    {
        OtherProgram other(db.path(), "BEGIN EXCLUSIVE");
        dm->storePendingEdits();
    }
    QCOMPARE(errors.messages, QStringList(3, busy));
    QCOMPARE(dm->unstoredEdits(), (QStringList{"padisaht (KODU 1): ACIKLAMA = Yeni", "padisaht (KODU 1): FOTO = 3 bytes", "donemt (new row): DONEM = Yeni dönem", "kronot (KRONOLOJI Ankara): ACIKLAMA = iki\nsatır"}));
    // Stored once the file lets them through: nothing is left over.
    dm->storePendingEdits();
    QCOMPARE(dm->unstoredEdits(), QStringList());
    QCOMPARE(db.value(QStringLiteral("SELECT DONEM FROM DONEM")).toString(), QStringLiteral("Yeni dönem"));
}

namespace {
const char* const kTables[] = {"PADISAH", "DONEM", "KRONOLOJI", "ONEMLIOLAY", "SAVASLAR", "ANTLASMA", "KISILER", "DEVLET"};

// Holds the copy of a file's image until let go (or until it goes).
class CopyGate {
public:
    explicit CopyGate(Engine& engine)
    {
        engine.setBeforeCopy([this] {
            std::unique_lock lock(mutex_);
            started_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        });
    }
    ~CopyGate() { letGo(); }
    void letGo()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool open_ = false;
};
}

// Another program commits in a loop while the data module opens (a file
// another tool keeps open): every cursor reads one image, taken once under
// one read lock, and shows one moment of the file, the values read at once
// and those read later alike. In WAL mode the other program goes on
// committing all along; with a rollback journal it waits while the lock is
// held.
void TestStore::oneImageWhileAnotherProgramWrites_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("WAL") << "wal";
    QTest::newRow("rollback journal") << "delete";
}

void TestStore::oneImageWhileAnotherProgramWrites()
{
    QFETCH(QString, journal);
    testsupport::TestDatabase db(testsupport::contentSchemaWithRows());
    db.exec(QStringLiteral("PRAGMA journal_mode = ") + journal);
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::mutex paused;
    std::thread writer([&] {
        const sqlite::Connection other = otherConnection(db.path());
        other.setBusyTimeout(5000);
        // Not waiting for the disk, which on a busy machine can take longer
        // than any reader waits.
        other.exec("PRAGMA synchronous = OFF");
        for (int k = 1; !stop; ++k) {
            std::lock_guard pause(paused);
            // Every table's every description, and two tables' names, to k.
            QByteArray sql;
            for (const char* table : kTables)
                sql += QByteArray("UPDATE ") + table + " SET ACIKLAMA = '" + QByteArray::number(k) + "';";
            sql += "UPDATE DONEM SET DONEM = '" + QByteArray::number(k) + "' WHERE rowid = 1;";
            sql += "UPDATE PADISAH SET ADI = '" + QByteArray::number(k) + "' WHERE rowid = 1;";
            if (otherProgramWrote(other, sql))
                ++commits;
        }
    });
    const auto joinWriter = qScopeGuard([&] {
        stop = true;
        writer.join();
    });
    QTRY_VERIFY(commits > 0);
    for (int round = 0; round < 30; ++round) {
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors, 5000, round % 2 == 0);
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(dynamic_cast<Engine&>(dm->os).imagesTaken(), 1);
        const QString moment = dm->donemt.valueAt(0, 0).toString();
        QVERIFY(moment.toInt() > 0);
        QCOMPARE(dm->padisaht.fieldByName(QStringLiteral("ADI"))->asString(), moment);
        for (Cursor* c : dm->cursors()) {
            QVERIFY2(c->recordCount() > 0, qPrintable(c->name()));
            for (int i = 1; i <= c->recordCount(); ++i) {
                c->setRecNo(i);
                QCOMPARE(c->fieldByName(QStringLiteral("ACIKLAMA"))->asString(), moment);
            }
        }
        // Nothing left locked once the module is gone.
        dm.reset();
        {
            std::lock_guard pause(paused);
            const sqlite::Connection other = otherConnection(db.path());
            int rc = SQLITE_OK;
            try {
                sqlite::Transaction exclusive(other, "BEGIN EXCLUSIVE");
            } catch (const sqlite::Error& e) {
                rc = e.code;
            }
            QCOMPARE(rc, SQLITE_OK);
        }
    }
    const int before = commits;
    QTRY_VERIFY(commits > before);   // nothing left locked
}

// A store, a new row and a delete made while the file's image is still being
// copied go through at once, with their checks and triggers; the file gets
// them when the copy is complete (until then no program can write to it),
// or when the program ends first. A refused write is undone alone, the
// others stay. The values shown stay those of the start throughout.
void TestStore::storedWhileCopied_data()
{
    QTest::addColumn<QStringList>("ops");   // on DONEM, each line a step list for steps()
    QTest::addColumn<QString>("end");       // "copied": the copy completes; "closed": the module goes first
    QTest::addColumn<QString>("rows");      // DONEM afterwards, in the file
    QTest::addColumn<QString>("refused");   // the error of the last step list, if any

    QTest::newRow("store") << QStringList{"recNo 2|edit|set yeni|post"} << "copied"
                           << "Ankara|Ankara hakkında;Bursa|yeni;Edirne|Edirne hakkında"
                           << "";
    QTest::newRow("store, at the end") << QStringList{"recNo 2|edit|set yeni|post"} << "closed"
                                       << "Ankara|Ankara hakkında;Bursa|yeni;Edirne|Edirne hakkında"
                                       << "";
    QTest::newRow("two stores and a delete")
        << QStringList{"edit|set bir|post", "recNo 3|edit|set iki|post", "recNo 2|delete"} << "copied"
        << "Ankara|bir;Edirne|iki"
        << "";
    QTest::newRow("delete, at the end") << QStringList{"delete"} << "closed"
                                        << "Bursa|Bursa hakkında;Edirne|Edirne hakkında"
                                        << "";
    QTest::newRow("a refused store, the one before kept")
        << QStringList{"edit|set bir|post", "recNo 3|edit|set hayır|post"} << "copied"
        << "Ankara|bir;Bursa|Bursa hakkında;Edirne|Edirne hakkında"
        << "hayır";
    QTest::newRow("a refused store, then a store") << QStringList{"recNo 3|edit|set hayır|post", "cancel|recNo 2|edit|set iki|post"}
                                                   << "closed"
                                                   << "Ankara|Ankara hakkında;Bursa|iki;Edirne|Edirne hakkında"
                                                   << "";
}

void TestStore::storedWhileCopied()
{
    QFETCH(QStringList, ops);
    QFETCH(QString, end);
    QFETCH(QString, refused);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows)
                                 + QStringLiteral("CREATE TRIGGER NO BEFORE UPDATE ON DONEM WHEN new.ACIKLAMA = 'hayır' "
                                                  "BEGIN SELECT RAISE(ABORT, 'hayır'); END;"));
    auto otherWrites = [&] {
        return otherProgramWrote(otherConnection(db.path()), "UPDATE KISILER SET ACIKLAMA = 'x'");
    };
    const QString atStart = fileRows(db, QStringLiteral("DONEM"));
    for (int round = 0; round < 30; ++round) {
        QFile file(db.path());
        ErrorLog errors;
        auto dm = std::make_unique<TDataModule2>(db.path());
        dm->os.setBusyTimeout(0);
        auto gate = std::make_unique<CopyGate>(dynamic_cast<Engine&>(dm->os));
        dm->build();
        Cursor& c = dm->donemt;
        QString error;
        for (const QString& op : ops)
            error = steps(c, op.split(u'|'));
        QCOMPARE(error, refused);
        if (!refused.isEmpty()) {
            QCOMPARE(c.state(), Cursor::State::Edit);
            QCOMPARE(current(c), QStringLiteral("Edirne|hayır"));
        }
        // Not in the file yet, and nobody else can write to it meanwhile;
        // readers still read it as it was.
        QCOMPARE(fileRows(db, QStringLiteral("DONEM")), atStart);
        QVERIFY(!otherWrites());
        QCOMPARE(dm->os.commitPending(), true);
        if (end == u"copied") {
            gate->letGo();
            QTRY_VERIFY(!dm->os.commitPending());
            QTEST(fileRows(db, QStringLiteral("DONEM")), "rows");
            QVERIFY(otherWrites());
            c.cancel();
            dm.reset();
        } else {
            // The copy under way or complete as the module goes.
            std::thread later([&gate, round] {
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 10));
                gate->letGo();
            });
            c.cancel();
            dm.reset();
            later.join();
            QTEST(fileRows(db, QStringLiteral("DONEM")), "rows");
        }
        QCOMPARE(errors.messages, QStringList());
        gate.reset();
        db.exec(QStringLiteral("DELETE FROM DONEM; INSERT INTO DONEM VALUES ('Ankara', 'Ankara hakkında'), "
                               "('Bursa', 'Bursa hakkında'), ('Edirne', 'Edirne hakkında'); DELETE FROM LOG;"));
    }
}

// A trigger's RAISE(ROLLBACK) undoes the whole transaction that waits for
// the copy, not only its own store: the user is told of that store's error
// and of the earlier ones that are lost, which stay listed as unwritten;
// nothing of them reaches the file, and the next store goes in as usual.
void TestStore::wholeWaitingWriteUndone()
{
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows)
                                 + QStringLiteral("CREATE TRIGGER GERI BEFORE UPDATE ON DONEM WHEN new.ACIKLAMA = 'geri' "
                                                  "BEGIN SELECT RAISE(ROLLBACK, 'geri'); END;"));
    const QString atStart = fileRows(db, QStringLiteral("DONEM"));
    ErrorLog errors;
    auto dm = std::make_unique<TDataModule2>(db.path());
    auto gate = std::make_unique<CopyGate>(dynamic_cast<Engine&>(dm->os));
    dm->build();
    Cursor& c = dm->donemt;
    QCOMPARE(steps(c, {"edit", "set bir", "post"}), QString());
    QCOMPARE(dm->os.commitPending(), true);
    QCOMPARE(steps(c, {"recNo 3", "edit", "set geri", "post"}), QStringLiteral("geri"));
    QCOMPARE(dm->os.commitPending(), false);
    QCOMPARE(errors.messages,
             QStringList{QStringLiteral("The changes stored in DONEM while the file '%1' was being read could not be "
                                        "written to it; they are still shown, but not in the file")
                             .arg(QFileInfo(db.path()).absoluteFilePath())});
    QCOMPARE(dm->os.unwrittenChanges().size(), 1);
    QVERIFY(dm->os.unwrittenChanges().first().endsWith(QStringLiteral("ACIKLAMA = bir")));
    gate->letGo();
    dm->os.settle();
    QCOMPARE(fileRows(db, QStringLiteral("DONEM")), atStart);
    QCOMPARE(steps(c, {"cancel", "recNo 2", "edit", "set iki", "post"}), QString());
    QCOMPARE(dm->os.commitPending(), false);
    QCOMPARE(fileRows(db, QStringLiteral("DONEM")),
             QStringLiteral("Ankara|Ankara hakkında;Bursa|iki;Edirne|Edirne hakkında"));
}

// Another program still reads when the copy completes: the stores made
// meanwhile go in as soon as it lets go. When it does not let go before the
// program ends, the user is told what was not written.
void TestStore::commitAfterCopyWaitsForReaders_data()
{
    QTest::addColumn<bool>("letGoFirst");
    QTest::newRow("the reader lets go") << true;
    QTest::newRow("the program ends first") << false;
}

void TestStore::commitAfterCopyWaitsForReaders()
{
    QFETCH(bool, letGoFirst);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    const QString atStart = fileRows(db, QStringLiteral("DONEM"));
    ErrorLog errors;
    auto dm = std::make_unique<TDataModule2>(db.path());
    dm->os.setBusyTimeout(0);
    auto gate = std::make_unique<CopyGate>(dynamic_cast<Engine&>(dm->os));
    dm->build();
    // Whoever follows the writes (the search index) hears of the store once
    // it is in the file, and never when it could not be written.
    int told = 0;
    dm->donemt.setWriteListener([&told](const Cursor&, std::optional<qint64>) { ++told; });
    QCOMPARE(steps(dm->donemt, {"recNo 2", "edit", "set yeni", "post"}), QString());
    auto reader = std::make_unique<OtherProgram>(db.path(), "BEGIN; SELECT count(*) FROM DONEM");
    gate->letGo();
    QTest::qWait(300);   // the copy completes; its commit waits meanwhile
    QVERIFY(dm->os.commitPending());
    QCOMPARE(told, 0);
    if (letGoFirst) {
        reader.reset();
        QTRY_VERIFY(!dm->os.commitPending());
        QCOMPARE(told, 1);
        QCOMPARE(errors.messages, QStringList());
        dm.reset();
        QCOMPARE(fileRows(db, QStringLiteral("DONEM")),
                 QStringLiteral("Ankara|Ankara hakkında;Bursa|yeni;Edirne|Edirne hakkında"));
    } else {
        // The end: the commit is tried once more, and what it could not
        // write is given back as a refused store's values are.
        dm->storePendingEdits();
        QVERIFY(!dm->os.commitPending());
        QCOMPARE(dm->unstoredEdits(), QStringList(QStringLiteral("DONEM (DONEM Bursa): ACIKLAMA = yeni")));
        QCOMPARE(told, 0);
        dm.reset();
        reader.reset();
        QCOMPARE(errors.messages,
                 QStringList(QStringLiteral("The changes stored in DONEM while the file '%1' was being read could not "
                                            "be written to it (database is locked); they are still shown, but not in "
                                            "the file")
                                 .arg(QFileInfo(db.path()).absoluteFilePath())));
        QCOMPARE(fileRows(db, QStringLiteral("DONEM")), atStart);
    }
}

// The file was replaced by another, moved or deleted while the program ran:
// a store or a delete is refused with a text that names the file and says
// so; the typed values stay pending, the row stays, and nothing reaches
// either file.
void TestStore::fileReplacedBehind_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("op");
    for (const char* journal : {"delete", "wal"})
        for (const char* how : {"replaced", "moved", "deleted"})
            for (const char* op : {"post", "delete"})
                QTest::addRow("%s, %s, %s", journal, how, op) << journal << how << op;
}

void TestStore::fileReplacedBehind()
{
    QFETCH(QString, journal);
    QFETCH(QString, how);
    QFETCH(QString, op);
    testsupport::TestDatabase db(schemaWithTopicRows(threeRows));
    db.exec(QStringLiteral("PRAGMA journal_mode = ") + journal);
    const QString path = QFileInfo(db.path()).absoluteFilePath();
    const QString other = db.folder() + QStringLiteral("/other.dat");
    QVERIFY(QFile::copy(db.path(), other));
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    Cursor& c = dm->donemt;
    QCOMPARE(steps(c, {"recNo 2", "edit", "set yazdığım"}), QString());
    const QString moved = db.folder() + QStringLiteral("/elsewhere.dat");
    if (how == u"replaced")
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    else if (how == u"moved")
        QVERIFY(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()) == 0);
    else
        QVERIFY(QFile::remove(path));
    const QString expected = how == u"replaced"
        ? QStringLiteral("The file '%1' was replaced by another file since the program started; nothing was written to it")
        : QStringLiteral("The file '%1' was moved or deleted since the program started; nothing was written to it");
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (op == u"post") {
            QCOMPARE(steps(c, {"post"}), expected.arg(path));
            QCOMPARE(c.state(), Cursor::State::Edit);
            QCOMPARE(current(c), QStringLiteral("Bursa|yazdığım"));
        } else {
            QCOMPARE(steps(c, {"delete"}), expected.arg(path));
            QCOMPARE(rowNames(c), threeRows);
            QCOMPARE(c.recNo(), 2);
        }
    }
    QCOMPARE(errors.messages, QStringList());
    c.cancel();
    dm.reset();
    auto rowsOf = [](const QString& file) {
        const sqlite::Connection reader(QFile::encodeName(file).toStdString(), SQLITE_OPEN_READONLY);
        sqlite::Statement rows(reader, "SELECT group_concat(DONEM || '|' || ACIKLAMA, ';') FROM DONEM");
        return rows.step() ? rows.text<QString>(0) : QString();
    };
    const QString unchanged = QStringLiteral("Ankara|Ankara hakkında;Bursa|Bursa hakkında;Edirne|Edirne hakkında");
    if (how != u"deleted")
        QCOMPARE(rowsOf(how == u"moved" ? moved : path), unchanged);
}

KESTUVA_DATA_TEST_MAIN(TestStore)
// A text or bytes value one byte over the connection's length limit is
// refused when bound, never written as NULL; at the limit it is bound whole.
void TestStore::valueAroundLengthLimit()
{
    const sqlite::Connection db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int limit = 100;
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, limit);
    for (const bool bytes : {false, true}) {
        for (const int size : {limit - 1, limit, limit + 1}) {
            const QByteArray data(size, 'a');
            const Value value = bytes ? Value::bytes(data) : Value::text(data);
            sqlite::Statement echo(db, "SELECT length(?1)");
            if (size > limit) {
                QVERIFY_THROWS_EXCEPTION(sqlite::Error, sqliterows::bindValue(echo, 1, value));
                continue;
            }
            sqliterows::bindValue(echo, 1, value);
            QVERIFY(echo.step());
            QCOMPARE(echo.integer(0), qint64(size));
        }
    }
}

#include "tst_store.moc"

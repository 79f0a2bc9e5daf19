// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The data module: which files, tables and columns open, the messages of those
// that do not, the order of rows, and the kinds of column the program takes.

#include "columnkinds.h"
#include "datatest.h"
#include "engine.h"
#include "turkish.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace datatest;

class TestDataModule : public QObject {
    Q_OBJECT

private slots:
    void columnKinds_data();
    void columnKinds();
    void missingFile();
    void openedAhead_data();
    void openedAhead();
    void rowOrder_data();
    void rowOrder();
    void longNamesOrderedAndFound_data();
    void longNamesOrderedAndFound();
    void fieldObjects();
    void tablesReadAtOnce_data();
    void tablesReadAtOnce();
    void kindForDeclaredType_data();
    void kindForDeclaredType();
};

// Each row is a schema script together with the exact list of messages buildModule must report. A
// cursor whose table or columns fail is expected to stay closed.
void TestDataModule::columnKinds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("errors");

    // padisah is a PADISAH table with one row, whose KODU, ACIKLAMA and FOTO types are left open
    // as %1 to %3. withPadisah fills them, with LONGTEXT and LONGBLOB as defaults, and hands the
    // table name with that script to schemaWith.
    const QString padisah = QStringLiteral(
        "CREATE TABLE PADISAH (KODU %1, ADI VARCHAR(50), BABASI VARCHAR(50), ANNESI VARCHAR(50), "
        "DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), ACIKLAMA %2, FOTO %3);"
        "INSERT INTO PADISAH (ADI, ACIKLAMA) VALUES ('Osman Gazi', 'Kurucu');");
    auto withPadisah = [&](const char* kodu, const char* aciklama = "LONGTEXT", const char* foto = "LONGBLOB") {
        return schemaWith(QStringLiteral("PADISAH"), padisah.arg(QLatin1String(kodu), QLatin1String(aciklama), QLatin1String(foto)));
    };
    // withDonem appends the same Kuruluş row to any DONEM create statement, so the value checks in
    // columnKinds find it whatever the column layout.
    const QString donemRow = QStringLiteral("INSERT INTO DONEM (DONEM, ACIKLAMA) VALUES ('Kuruluş', 'Beylikten devlete');");
    auto withDonem = [&](const QString& create) { return schemaWith(QStringLiteral("DONEM"), create + donemRow); };

    QTest::newRow("the content schema") << testsupport::contentSchema() << QStringList();
    // KODU is accepted as BYTE, SMALLINT, TINYINT, an autoincrement key or COUNTER, but rejected
    // as text or BIGINT. ACIKLAMA and FOTO may swap their memo and blob types, yet a short
    // VARBINARY FOTO fails.
    QTest::newRow("KODU as Byte") << withPadisah("BYTE") << QStringList();
    QTest::newRow("KODU as Integer (16 bits)") << withPadisah("SMALLINT") << QStringList();
    QTest::newRow("KODU as TINYINT") << withPadisah("TINYINT") << QStringList();
    QTest::newRow("KODU as AutoNumber") << withPadisah("INTEGER PRIMARY KEY AUTOINCREMENT") << QStringList();
    QTest::newRow("KODU as COUNTER") << withPadisah("COUNTER") << QStringList();
    QTest::newRow("FOTO as Memo, ACIKLAMA as OLE Object") << withPadisah("INTEGER", "OLEOBJECT", "LONGTEXT")
                                                          << QStringList();
    QTest::newRow("lower-case names") << withDonem(QStringLiteral("create table donem (donem varchar(50), aciklama longtext);"))
                                      << QStringList();
    QTest::newRow("columns in another order, extra columns")
        << withDonem(QStringLiteral("CREATE TABLE DONEM (ID INTEGER PRIMARY KEY, ACIKLAMA LONGTEXT, YIL INTEGER, "
                                    "DONEM VARCHAR(50), RESIM BLOB);"))
        << QStringList();
    QTest::newRow("an extra table") << testsupport::contentSchema() + QStringLiteral("CREATE TABLE NOTLAR (NOT_ TEXT);")
                                    << QStringList();
    QTest::newRow("plain text types") << withDonem(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR, ACIKLAMA TEXT);"))
                                      << QStringList();
    QTest::newRow("FOTO missing")
        << schemaWith(QStringLiteral("PADISAH"),
                      QStringLiteral("CREATE TABLE PADISAH (KODU INTEGER, ADI VARCHAR(50), BABASI VARCHAR(50), "
                                     "ANNESI VARCHAR(50), DOGUMU VARCHAR(30), OLUMU VARCHAR(30), "
                                     "SALTANATI VARCHAR(40), ACIKLAMA LONGTEXT);"))
        << QStringList{"padisaht: Field 'FOTO' not found"};
    // The messages name the cursor, the column and both kinds, and a column with no declared type
    // is reported as Variant.
    QTest::newRow("DONEM as Memo") << withDonem(QStringLiteral("CREATE TABLE DONEM (DONEM LONGTEXT, ACIKLAMA LONGTEXT);"))
                                   << QStringList{"donemt: Type mismatch for field 'DONEM', expecting: WideString actual: Memo"};
    QTest::newRow("DONEM without a type")
        << withDonem(QStringLiteral("CREATE TABLE DONEM (DONEM, ACIKLAMA LONGTEXT);"))
        << QStringList{"donemt: Type mismatch for field 'DONEM', expecting: WideString actual: Variant"};
    QTest::newRow("KODU as text") << withPadisah("VARCHAR(10)")
                                  << QStringList{"padisaht: Type mismatch for field 'KODU', expecting: Integer actual: WideString"};
    QTest::newRow("KODU as 64-bit integer") << withPadisah("BIGINT")
                                            << QStringList{"padisaht: Type mismatch for field 'KODU', expecting: Integer actual: LargeInt"};
    QTest::newRow("ACIKLAMA as integer") << withPadisah("INTEGER", "INTEGER")
                                         << QStringList{"padisaht: Type mismatch for field 'ACIKLAMA', expecting: Memo actual: Integer"};
    QTest::newRow("FOTO as short bytes") << withPadisah("INTEGER", "LONGTEXT", "VARBINARY(100)")
                                         << QStringList{"padisaht: Type mismatch for field 'FOTO', expecting: Blob actual: VarBytes"};
    QTest::newRow("a missing table") << testsupport::contentSchema() + QStringLiteral("DROP TABLE KISILER;")
                                     << QStringList{"no such table: KISILER"};
    // A view is no content table, even one that would give every column.
    QTest::newRow("a view in place of a table")
        << withDonem(QStringLiteral("CREATE TABLE D (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"
                                    "CREATE VIEW donem (rowid, DONEM, ACIKLAMA) AS SELECT rowid, DONEM, ACIKLAMA FROM D;"))
               .replace(QStringLiteral("INSERT INTO DONEM"), QStringLiteral("INSERT INTO D"))
        << QStringList{"no such table: DONEM"};
    // The recursive CTE has no end condition, so reading this view would never finish. The test
    // expects it refused with the same message as a missing table.
    QTest::newRow("a view without end in place of a table")
        << schemaWith(QStringLiteral("DONEM"),
                      QStringLiteral("CREATE VIEW DONEM (rowid, DONEM, ACIKLAMA) AS "
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                     "SELECT i, 'Dönem ' || i, 'Açıklama' FROM n;"))
        << QStringList{"no such table: DONEM"};
    // With none of the content tables present every cursor fails, and the messages must come in
    // cursor order, from PADISAH first to DEVLET last.
    QTest::newRow("no tables at all: the cursors open in their order")
        << QStringLiteral("CREATE TABLE BASKA (A TEXT);")
        << QStringList{"no such table: PADISAH", "no such table: DONEM", "no such table: KRONOLOJI",
                       "no such table: ONEMLIOLAY", "no such table: SAVASLAR", "no such table: ANTLASMA",
                       "no such table: KISILER", "no such table: DEVLET"};
}

void TestDataModule::columnKinds()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, errors);
    testsupport::TestDatabase db(QStringLiteral("BEGIN;") + sql + QStringLiteral("COMMIT;"));
    ErrorLog log;
    auto dm = buildModule(db.path(), &log);
    QCOMPARE(log.messages, errors);
    int active = 0;
    for (Cursor* c : dm->cursors())
        active += c->active();
    // Each expected message must account for exactly one closed cursor, so eight cursors are open
    // when there are no messages.
    QCOMPARE(active, 8 - int(errors.size()));
    // Fields are bound by name: the values come from their own columns.
    if (dm->donemt.active() && dm->donemt.recordCount() > 0) {
        QCOMPARE(dm->field(QStringLiteral("donemtDONEM"))->asString(), QStringLiteral("Kuruluş"));
        QCOMPARE(dm->field(QStringLiteral("donemtACIKLAMA"))->asString(), QStringLiteral("Beylikten devlete"));
    }
    if (dm->padisaht.active() && dm->padisaht.recordCount() > 0) {
        QCOMPARE(dm->field(QStringLiteral("padisahtADI"))->asString(), QStringLiteral("Osman Gazi"));
        QCOMPARE(dm->field(QStringLiteral("padisahtACIKLAMA"))->asString(), QStringLiteral("Kurucu"));
    }
}

void TestDataModule::tablesReadAtOnce_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("errors");

    // The added names mix letter case and Turkish letters, so the sort and the first-letter
    // searches in tablesReadAtOnce have Turkish casing to get right.
    QString rows = testsupport::contentSchemaWithRows();
    for (const char* name : {"Zigetvar", "ılgaz", "İzmir", "Belgrad", "çorum", "Ağrı", "ankara"})
        rows += QStringLiteral("INSERT INTO DEVLET (DEVLET, ACIKLAMA) VALUES ('%1', '%1 açıklaması');"
                               "INSERT INTO KISILER (KISI, ACIKLAMA) VALUES ('%1', NULL);")
                    .arg(QString::fromUtf8(name));
    QTest::newRow("every table") << rows << 0;
    // Three failures are expected among working tables: KISILER is missing, DONEM is replaced by a
    // view, and PADISAH has only a text KODU.
    QTest::newRow("tables missing or wrong between others")
        << rows + QStringLiteral("DROP TABLE KISILER; DROP TABLE DONEM; CREATE VIEW DONEM AS SELECT * FROM DEVLET;"
                                 "DROP TABLE PADISAH; CREATE TABLE PADISAH (KODU TEXT);")
        << 3;
    // Without a rowid the rows are read whole, the sorted one's too.
    QTest::newRow("tables without rowid")
        << rows
            + QStringLiteral("CREATE TABLE D2 (DEVLET VARCHAR(50) PRIMARY KEY, ACIKLAMA LONGTEXT) WITHOUT ROWID;"
                             "INSERT INTO D2 SELECT DEVLET, ACIKLAMA FROM DEVLET; DROP TABLE DEVLET;"
                             "ALTER TABLE D2 RENAME TO DEVLET;")
        << 0;
    QTest::newRow("no content tables") << QStringLiteral("CREATE TABLE BASKA (A TEXT);") << 8;
}

// Opening the cursors on several threads gives what opening them one by one
// gives: the same failures in the same order, the same rows in the same
// order, values read later included, and the same search results.
void TestDataModule::tablesReadAtOnce()
{
    QFETCH(QString, sql);
    QFETCH(int, errors);
    testsupport::TestDatabase db(QStringLiteral("BEGIN;") + sql + QStringLiteral("COMMIT;"));
    // For each cursor, shown records either "<name> closed" or every value of every row joined by
    // '|'. It then adds, for each row, the record number that a prefix search on the lowercased
    // first letter of its name lands on, such as "Z -> 3". PADISAH searches on field 1, ADI,
    // because its field 0 is KODU.
    auto shown = [](TDataModule2& dm) {
        QStringList all;
        for (Cursor* c : dm.cursors()) {
            if (!c->active()) {
                all << c->name() + QStringLiteral(" closed");
                continue;
            }
            for (int i = 0; i < c->recordCount(); ++i) {
                QStringList values;
                for (int f = 0; f < int(c->fields().size()); ++f)
                    values << c->valueAt(i, f).toString();
                all << values.join(u'|');
            }
            const int nameField = c == &dm.padisaht ? 1 : 0;
            for (int i = 0; i < c->recordCount(); ++i) {
                const QString name = c->valueAt(i, nameField).toString();
                c->locatePrefix(c->fields()[size_t(nameField)]->fieldName(), name.left(1).toLower());
                all << name.left(1) + QStringLiteral(" -> ") + QString::number(c->recNo());
            }
        }
        return all;
    };
    // The expected messages and view come from a module made by buildModule, and every threaded
    // round below must reproduce both exactly.
    ErrorLog oneByOne;
    auto built = buildModule(db.path(), &oneByOne);
    QCOMPARE(oneByOne.messages.size(), errors);
    const QStringList expected = shown(*built);

    // Also while the file's image is still being copied, when the tables are
    // read from the file itself.
    ErrorLog atOnce;
    TDataModule2 dm(db.path());
    // Each pair is a thread count and the setCopyApart flag. Counts 2, 3 and 8 run without the
    // flag, then counts 1, 3 and 8 with it, the case the comment above ties to reading the tables
    // from the file itself.
    for (const auto& [threads, copyApart] : {std::pair{2, false}, {3, false}, {8, false}, {1, true}, {3, true}, {8, true}}) {
        atOnce.messages.clear();
        for (Cursor* c : dm.cursors())
            c->close();
        dm.os.close();
        dynamic_cast<Engine&>(dm.os).setCopyApart(copyApart);
        dm.os.open(db.path());
        // openAll hands failures to the callback as exception pointers. Rethrowing and catching
        // Error passes each one to reportError, so its messages can be compared, order included,
        // with those of the one-by-one build.
        Cursor::openAll(dm.os, db.path(), dm.cursors(), threads, [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Error& e) {
                reportError(e);
            }
        });
        QCOMPARE(atOnce.messages, oneByOne.messages);
        QCOMPARE(shown(dm), expected);
        // The view is compared again after settle(), so values read after openAll returns must
        // match as well.
        dm.os.settle();
        QCOMPARE(shown(dm), expected);
    }
}

void TestDataModule::missingFile()
{
    QTemporaryDir dir;
    // The path names a file in a fresh temporary directory, so the file is missing from the start.
    const QString path = dir.filePath(QStringLiteral("kestuva.dat"));
    ErrorLog log;
    auto dm = buildModule(path, &log);
    const QString missing = QStringLiteral("Could not find file '%1'").arg(QFileInfo(path).absoluteFilePath());
    // The test expects nine identical messages naming the absolute path, every cursor closed, and
    // the first step on donemt failing as on a closed dataset.
    QCOMPARE(log.messages, QStringList(9, missing));
    for (Cursor* c : dm->cursors())
        QVERIFY(!c->active());
    QCOMPARE(steps(dm->donemt, {"next"}), QStringLiteral("donemt: Cannot perform this operation on a closed dataset"));
    QVERIFY(!dm->os.isOpen());
    QVERIFY(!QFile::exists(path));   // never created
}

// What a module sees of a file: its messages, and each cursor's rows' first
// values, or that it is closed; whether it may write.
static QStringList seen(TDataModule2& dm, const ErrorLog& log)
{
    // The messages come first, then one line per cursor such as "donemt: Kuruluş" or "donemt:
    // closed", so whole module states can be compared with one QCOMPARE.
    QStringList out = log.messages;
    for (Cursor* c : dm.cursors()) {
        QString rows = c->name() + u':';
        if (!c->active())
            rows += QStringLiteral(" closed");
        for (int row = 0; c->active() && row < c->recordCount(); ++row)
            rows += u' ' + c->valueAt(row, 0).toString();
        out << rows;
    }
    out << (dm.os.isReadOnly() ? QStringLiteral("read-only") : QStringLiteral("writable"));
    return out;
}

// The rows cover a readable database, the same database without write permission, a database
// without the content tables, no file, a file of plain text and an empty file.
void TestDataModule::openedAhead_data()
{
    QTest::addColumn<QString>("content");   // SQL, or the file's bytes after "bytes:", or "missing"
    QTest::addColumn<bool>("writeProtected");
    QTest::newRow("content") << testsupport::contentSchemaWithRows() << false;
    QTest::newRow("write-protected content") << testsupport::contentSchemaWithRows() << true;
    QTest::newRow("no content tables") << QStringLiteral("CREATE TABLE BASKA (A TEXT);") << false;
    QTest::newRow("no file") << QStringLiteral("missing") << false;
    QTest::newRow("not a database") << QStringLiteral("bytes:This is a letter, not a database.") << false;
    QTest::newRow("an empty file") << QStringLiteral("bytes:") << false;
}

// A file opened ahead (at the program's start, while its windows are made)
// gives the module the same content, the same messages and the same rights as
// one opened when the module is built, and a module built on another file
// takes nothing of it.
void TestDataModule::openedAhead()
{
    QFETCH(QString, content);
    QFETCH(bool, writeProtected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestuva.dat"));
    // After the six characters of "bytes:", the rest is written raw, so "bytes:" alone gives an
    // empty file. Other content except "missing" is built as SQL in a temporary database and
    // copied to the path.
    if (content.startsWith(QLatin1String("bytes:"))) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.mid(6).toUtf8());
    } else if (content != QLatin1String("missing")) {
        testsupport::TestDatabase db(QStringLiteral("BEGIN;") + content + QStringLiteral("COMMIT;"));
        QVERIFY(QFile::copy(db.path(), path));
    }
    // Write protection leaves only read permission, for owner, group and others.
    if (writeProtected)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // whenBuilt is taken in its own scope, so that module is destroyed before the first openAhead.
    QStringList whenBuilt;
    {
        ErrorLog log;
        auto dm = buildModule(path, &log);
        whenBuilt = seen(*dm, log);
    }
    // Each of twenty rounds of openAhead followed by a build must see exactly what the plain build
    // saw.
    for (int round = 0; round < 20; ++round) {
        Engine::openAhead(path);
        ErrorLog log;
        auto dm = buildModule(path, &log);
        QCOMPARE(seen(*dm, log), whenBuilt);
    }

    // Opened ahead, but another file is built: that one is read.
    testsupport::TestDatabase other(QStringLiteral("BEGIN;") + testsupport::contentSchema()
                                    + QStringLiteral("INSERT INTO DONEM (DONEM) VALUES ('Başka');COMMIT;"));
    // With the open made ahead for path, a module built on another file must read that file: one
    // DONEM row, Başka, and no messages.
    Engine::openAhead(path);
    {
        ErrorLog log;
        auto dm = buildModule(other.path(), &log);
        QVERIFY2(log.messages.isEmpty(), qPrintable(log.messages.join(u'\n')));
        QCOMPARE(dm->donemt.recordCount(), 1);
        QCOMPARE(dm->field(QStringLiteral("donemtDONEM"))->asString(), QStringLiteral("Başka"));
    }
    // ... and the open made ahead is still there for its own file.
    ErrorLog log;
    auto dm = buildModule(path, &log);
    QCOMPARE(seen(*dm, log), whenBuilt);
}

// Each row's values go into both DEVLET and DONEM with the given rowid, and a NULL rowid is
// assigned in entry order. DEVLET is expected in Turkish name order, DONEM in rowid order.
void TestDataModule::rowOrder_data()
{
    QTest::addColumn<QString>("rows");         // SQL values for (name) rows, in the order entered
    QTest::addColumn<QStringList>("devlet");   // DEVLET as the cursor shows it
    QTest::addColumn<QStringList>("donem");    // DONEM as the cursor shows it

    QTest::newRow("C, A, B") << "(NULL, 'C'), (NULL, 'A'), (NULL, 'B')" << QStringList{"A", "B", "C"}
                             << QStringList{"C", "A", "B"};
    QTest::newRow("Turkish letters")
        << "(NULL, 'İç Hazine'), (NULL, 'Çavuş'), (NULL, 'Ilgaz'), (NULL, 'Hazine'), (NULL, 'Cebeci')"
        << QStringList{"Cebeci", "Çavuş", "Hazine", "Ilgaz", "İç Hazine"}
        << QStringList{"İç Hazine", "Çavuş", "Ilgaz", "Hazine", "Cebeci"};
    QTest::newRow("o, ö, s, ş, u, ü")
        << "(NULL, 'Ülke'), (NULL, 'Şeyhülislam'), (NULL, 'Öşür'), (NULL, 'Uç'), (NULL, 'Sadrazam'), (NULL, 'Ordu')"
        << QStringList{"Ordu", "Öşür", "Sadrazam", "Şeyhülislam", "Uç", "Ülke"}
        << QStringList{"Ülke", "Şeyhülislam", "Öşür", "Uç", "Sadrazam", "Ordu"};
    QTest::newRow("letter case ignored") << "(NULL, 'kadı'), (NULL, 'Ağa'), (NULL, 'beylerbeyi')"
                                         << QStringList{"Ağa", "beylerbeyi", "kadı"}
                                         << QStringList{"kadı", "Ağa", "beylerbeyi"};
    // Characters at the ends of the first blocks of the order's table
    // (U+00FF, U+0100, U+01FF, U+0200): marked letters with their base letter,
    // others after every letter.
    QTest::newRow("ends of the order's blocks")
        << QString::fromUtf8("(NULL, '\u01FF'), (NULL, '\u00FFd'), (NULL, '\u0100c'), (NULL, '\u0200b')")
        << QStringList{QString::fromUtf8("\u0200b"), QString::fromUtf8("\u0100c"), QString::fromUtf8("\u00FFd"),
                       QString::fromUtf8("\u01FF")}
        << QStringList{QString::fromUtf8("\u01FF"), QString::fromUtf8("\u00FFd"), QString::fromUtf8("\u0100c"),
                       QString::fromUtf8("\u0200b")};
    // With rowids 5, 2 and 9, DONEM shows İki, Beş and Dokuz, its rowid order, while DEVLET sorts
    // them by name as Beş, Dokuz and İki.
    QTest::newRow("the store's own row order, not the order entered")
        << "(5, 'Beş'), (2, 'İki'), (9, 'Dokuz')" << QStringList{"Beş", "Dokuz", "İki"}
        << QStringList{"İki", "Beş", "Dokuz"};
}

void TestDataModule::rowOrder()
{
    QFETCH(QString, rows);
    testsupport::TestDatabase db(testsupport::contentSchema()
                                 + QStringLiteral("INSERT INTO DEVLET (rowid, DEVLET) VALUES %1;"
                                                  "INSERT INTO DONEM (rowid, DONEM) VALUES %1;")
                                       .arg(rows));
    auto dm = buildModule(db.path());
    QTEST(rowNames(dm->devlett), "devlet");
    QTEST(rowNames(dm->donemt), "donem");
    // A freshly built module must start the sorted cursor on its first record with bof set.
    QCOMPARE(dm->devlett.recNo(), 1);
    QVERIFY(dm->devlett.bof());
}

// Sorting and searching compare the first characters of names packed into
// numbers first (9 to a number, 36 in all; a character other than letters,
// digits, spaces, apostrophes, hyphens and full stops ends what they tell).
// Names that differ just before, at and after each of those places, in a
// shuffled file, come in Turkish order, and each is found whole and by its
// beginnings, the first in that order.
void TestDataModule::longNamesOrderedAndFound_data()
{
    QTest::addColumn<QStringList>("names");
    QStringList around;
    // The lengths sit one below, at and one above 9, 18, 27 and 36, with 45 beyond the last. Each
    // base is cut from the repeated phrase, and each ending gives two names: the base with its
    // last character replaced, and the base with the ending added. For length 9 and "a" these are
    // "Kara Musa" and "Kara Musta"; the empty ending gives the base and the base one character
    // shorter.
    for (int length : {8, 9, 10, 17, 18, 19, 26, 27, 28, 35, 36, 37, 45}) {
        const QString base = QString(QStringLiteral("Kara Mustafa Paşa'nın Merzifon-Köprülü. ")).repeated(2).left(length);
        for (const QString& last : {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ı"), QStringLiteral("İ"),
                                    QStringLiteral("z"), QStringLiteral("1"), QString()})
            around << base.left(length - 1) + last << base + last;
    }
    QTest::newRow("differing around each place") << around;
    QStringList marked;
    // A base of 40 b's gets one mark at each position in three forms: whole, cut after the mark
    // and one more b, and with an a after the mark. For position 9 and "&" these are nine b's, &
    // and 30 b's; then "bbbbbbbbb&b"; then nine b's, "&a" and 30 b's. The emoji is two UTF-16
    // units, and the cut keeps both.
    for (int at : {0, 1, 8, 9, 10, 17, 18, 35, 36, 37}) {
        const QString base = QString(40, u'b');
        for (const QString& mark : {QStringLiteral("â"), QStringLiteral("&"), QStringLiteral("Ω"), QStringLiteral("\u00A0"),
                                    QStringLiteral("😀"), QStringLiteral("a"), QStringLiteral("c")})
            marked << QString(base).replace(at, 1, mark) << QString(base).replace(at, 1, mark).left(at + mark.size() + 1)
                   << QString(base).replace(at, 1, mark + u'a');
    }
    QTest::newRow("other characters at each place") << marked;
}

void TestDataModule::longNamesOrderedAndFound()
{
    QFETCH(QStringList, names);
    QStringList shuffled = names;
    // The fixed seed makes the shuffle the same on every run, so a failing order can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), QRandomGenerator(11));
    QString sql = QStringLiteral("BEGIN;") + testsupport::contentSchema();
    for (const QString& n : shuffled) {
        QString quoted = n;
        // Doubling apostrophes keeps names such as "Paşa'nın" intact inside the single-quoted SQL
        // literal.
        quoted.replace(u'\'', QStringLiteral("''"));
        sql += QStringLiteral("INSERT INTO DEVLET VALUES ('%1', NULL); INSERT INTO DONEM VALUES ('%1', NULL);").arg(quoted);
    }
    testsupport::TestDatabase db(sql + QStringLiteral("COMMIT;"));
    auto dm = buildModule(db.path());

    // stable_sort keeps names that compare equal in their shuffled file order, which is the order
    // DEVLET must show.
    QStringList expected = shuffled;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return turkish::compare(a, b) < 0; });
    QCOMPARE(rowNames(dm->devlett), expected);

    // DONEM keeps the file's order; its searches go by the names' order all the same.
    Cursor& c = dm->donemt;
    QCOMPARE(rowNames(c), shuffled);
    // firstWith returns the first name in the expected order whose key starts with the prefix's
    // key, which is where the prefix search should land, or an empty string when no name matches.
    auto firstWith = [&](const QString& prefix) {
        const std::u32string key = turkish::key(prefix);
        for (const QString& n : expected)
            if (turkish::key(n).starts_with(key))
                return n;
        return QString();
    };
    // Each name must be found whole by locate on DONEM, whose rows keep the shuffled file order.
    for (const QString& n : names) {
        QVERIFY2(c.locate(QStringLiteral("DONEM"), n), qPrintable(n));
        QCOMPARE(c.fieldValue(0).toString(), n);
        // Prefix lengths 1, 9, 18 and 36 cut at the packing places before the whole name is tried,
        // and for shorter names left() returns the whole name. If a cut would split a surrogate
        // pair, the prefix takes the second half too.
        for (qsizetype length : {qsizetype(1), qsizetype(9), qsizetype(18), qsizetype(36), n.size()}) {
            if (length < n.size() && n.at(length - 1).isHighSurrogate())
                ++length;   // whole characters only
            // turkish::fold is applied to the prefix, so the searches are tried with folded text
            // rather than with the name's own letters.
            const QString prefix = turkish::fold(n.left(length));
            QVERIFY2(c.locatePrefix(QStringLiteral("DONEM"), prefix), qPrintable(prefix));
            // Names equal but for letter case may come in either order.
            QVERIFY2(turkish::key(c.fieldValue(0).toString()) == turkish::key(firstWith(prefix)), qPrintable(prefix));
        }
    }
}

void TestDataModule::fieldObjects()
{
    testsupport::TestDatabase db(testsupport::contentSchema());
    auto dm = buildModule(db.path());
    // Field object names are the cursor name followed by the column name, listed in cursor order,
    // and each must be found again through field() by that name.
    const QStringList names{"padisahtKODU", "padisahtADI", "padisahtBABASI", "padisahtANNESI", "padisahtDOGUMU",
                            "padisahtOLUMU", "padisahtSALTANATI", "padisahtACIKLAMA", "padisahtFOTO",
                            "donemtDONEM", "donemtACIKLAMA", "kronotKRONOLOJI", "kronotACIKLAMA", "olaytOLAY",
                            "olaytACIKLAMA", "savastSAVAS", "savastACIKLAMA", "antlasmatANLASMA",
                            "antlasmatACIKLAMA", "kisilertKISI", "kisilertACIKLAMA", "devlettDEVLET",
                            "devlettACIKLAMA"};
    QStringList all;
    for (Cursor* c : dm->cursors())
        for (const auto& f : c->fields())
            all.append(f->objectName());
    QCOMPARE(all, names);
    for (const QString& n : names)
        QVERIFY2(dm->field(n) && dm->field(n)->objectName() == n, qPrintable(n));
    // Name columns are expected as WideString, descriptions as Memo, KODU as Integer and FOTO as
    // Blob.
    QCOMPARE(dm->field(QStringLiteral("padisahtKODU"))->kind(), FieldKind::Integer);
    QCOMPARE(dm->field(QStringLiteral("padisahtFOTO"))->kind(), FieldKind::Blob);
    QCOMPARE(dm->field(QStringLiteral("devlettACIKLAMA"))->kind(), FieldKind::Memo);
    QCOMPARE(dm->field(QStringLiteral("kronotKRONOLOJI"))->kind(), FieldKind::WideString);
    // Each data source must have autoEdit on and must belong to the cursor whose name differs only
    // in the last letter, as "kronod" and "kronot" share "krono".
    for (const char* d : {"padisahd", "donemd", "kronod", "olayd", "savasd", "antlasmad", "kisilerd", "devletd"}) {
        DataSource* source = dm->dataSource(QLatin1String(d));
        QVERIFY2(source && source->autoEdit(), d);
        QCOMPARE(source->cursor()->name().chopped(1), QString::fromLatin1(d).chopped(1));
    }
}

void TestDataModule::kindForDeclaredType_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<bool>("autoIncrement");
    QTest::addColumn<QString>("kind");

    // The last four entries lie outside the usual list. BIGTEXTINT holds both TEXT and INT and is
    // expected as Integer, LONG VARCHAR as Memo, MYBLOBTYPE as Blob, and JSON, which contains none
    // of the other names, as BCD.
    const struct {
        const char* declared;
        const char* kind;
    } table[] = {
        {"INTEGER", "Integer"},
        {"INT", "Integer"},
        {"LONG", "Integer"},
        {"MEDIUMINT", "Integer"},
        {"UNSIGNED INTEGER", "Integer"},
        {"SMALLINT", "SmallInt"},
        {"SHORT", "SmallInt"},
        {"TINYINT", "SmallInt"},
        {"BYTE", "Word"},
        {"WORD", "Word"},
        {"UNSIGNED SMALLINT", "Word"},
        {"COUNTER", "AutoInc"},
        {"AUTOINCREMENT", "AutoInc"},
        {"BIGINT", "LargeInt"},
        {"UNSIGNED BIG INT", "LargeInt"},
        {"REAL", "Float"},
        {"DOUBLE", "Float"},
        {"FLOAT", "Float"},
        {"DECIMAL(10,2)", "BCD"},
        {"NUMERIC", "BCD"},
        {"CURRENCY", "BCD"},
        {"BOOLEAN", "Boolean"},
        {"BIT", "Boolean"},
        {"YESNO", "Boolean"},
        {"DATE", "Date"},
        {"TIME", "Time"},
        {"DATETIME", "DateTime"},
        {"TIMESTAMP", "DateTime"},
        {"VARCHAR(50)", "WideString"},
        {"varchar ( 50 )", "WideString"},
        {"NVARCHAR(50)", "WideString"},
        {"TEXT(50)", "WideString"},
        {"CHAR(10)", "WideString"},
        {"NCHAR(10)", "WideString"},
        {"VARCHAR", "WideString"},
        {"NATIONAL CHARACTER VARYING(20)", "WideString"},
        {"TEXT", "Memo"},
        {"NTEXT", "Memo"},
        {"LONGTEXT", "Memo"},
        {"MEMO", "Memo"},
        {"NOTE", "Memo"},
        {"CLOB", "Memo"},
        {"LONGCHAR", "Memo"},
        {"BLOB", "Blob"},
        {"LONGBLOB", "Blob"},
        {"LONGBINARY", "Blob"},
        {"OLEOBJECT", "Blob"},
        {"IMAGE", "Blob"},
        {"BINARY(16)", "Bytes"},
        {"VARBINARY(100)", "VarBytes"},
        {"GUID", "Guid"},
        {"", "Variant"},
        {"BIGTEXTINT", "Integer"},
        {"LONG VARCHAR", "Memo"},
        {"MYBLOBTYPE", "Blob"},
        {"JSON", "BCD"},
    };
    // An empty declared type cannot name a row, so it is listed as "(none)". autoIncrement is
    // false for every table entry; the one true case is INTEGER, which must then map to AutoInc.
    for (const auto& row : table)
        QTest::newRow(*row.declared ? row.declared : "(none)") << row.declared << false << row.kind;
    QTest::newRow("INTEGER PRIMARY KEY AUTOINCREMENT") << "INTEGER" << true << "AutoInc";
}

void TestDataModule::kindForDeclaredType()
{
    QFETCH(QString, declared);
    QFETCH(bool, autoIncrement);
    // The leading :: calls the free function, since an unqualified name here would find this slot
    // of the same name.
    QTEST(kindName(::kindForDeclaredType(declared, autoIncrement)), "kind");
}

KESTUVA_DATA_TEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"

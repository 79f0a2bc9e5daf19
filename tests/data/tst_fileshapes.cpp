// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Content files made by other tools (the sqlite3 shell, a SQLite browser): a
// table whose file fills in values of a new row (a rowid alias, AUTOINCREMENT,
// a DEFAULT, a trigger), a column named rowid, oid or _rowid_, a table WITHOUT
// ROWID, description and portrait columns of numeric affinity. Each is taken
// through edit, store, edit, store, the file opened again, store, delete, and
// the file opened once more.

#include "datatest.h"

#include <QTest>

using namespace datatest;

// Qt test object whose private slots the test runner calls. Each `_data` slot fills a table of
// named rows, and the slot with the same name minus `_data` runs once per row. The other two slots
// each build a single file.
class TestFileShapes : public QObject {
    Q_OBJECT

private slots:
    // One row per file shape. Each row gives the SQL that builds the file, the name of the cursor
    // to open, the rows the cursor should show first, and the texts to store one after another.
    void storedThroughEveryShape_data();
    void storedThroughEveryShape();
    void numberLikeText_data();
    void numberLikeText();
    void numberLikeBytes_data();
    void numberLikeBytes();
    void rowsThatCannotBeToldApart();
    void newRowRefusedByTheFile();
};

namespace {

// Four descriptions for columns that keep text as it is. "007" and "1.50" are among them, so a
// text that looks like a number must still come back exactly as typed.
const QStringList plainTexts{QStringLiteral("İlk açıklama"), QStringLiteral("007"), QStringLiteral("1.50"),
                             QStringLiteral("Son açıklama")};
// Texts that a column of numeric affinity would turn into numbers, some of
// which would no longer read as typed.
const QStringList numberTexts{QStringLiteral("007"), QStringLiteral("1.50"), QStringLiteral("7"),
                              QStringLiteral(" 12 "), QStringLiteral("1e3"), QStringLiteral("0x10"),
                              QStringLiteral("1453"), QStringLiteral("-0"), QStringLiteral("1.0"),
                              QStringLiteral("12345678901234567890"), QStringLiteral("1.5"),
                              QStringLiteral("Kuruluş")};

// Appended after a CREATE statement so the cursor opens on two stored rows. Kuruluş is inserted
// first, Yükselme second.
const QString twoPeriods = QStringLiteral("INSERT INTO DONEM (DONEM, ACIKLAMA) VALUES ('Kuruluş', 'Beylikten devlete'), "
                                          "('Yükselme', 'Cihan devleti');");

// Stores `text` as the description of the current row (a new row in an
// empty table): by post, or by a move (first). Returns the error, if any.
QString store(Cursor& c, const QString& text, bool byMove)
{
    // Any Error thrown by edit, setValue, first or post becomes the returned message. On a throw
    // the cursor keeps the state it reached, which later tests check: Edit in
    // rowsThatCannotBeToldApart, Insert in newRowRefusedByTheFile.
    try {
        // On an empty table this opens a new row, because newRowRefusedByTheFile finds the cursor
        // in Insert after a failed store.
        c.edit();
        c.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(text);
        // Leaving the row with first() must store the pending edit just as post() does. The caller
        // checks that the state is browse either way.
        if (byMove)
            c.first();
        else
            c.post();
    } catch (const Error& e) {
        return e.message();
    }
    // An empty string means the store went through. Callers compare against QString().
    return {};
}

// Reads ACIKLAMA back through the field as a string, so it checks what the cursor holds after a
// store or a reopen, not what the file holds.
QString description(const Cursor& c)
{
    return c.fieldByName(QStringLiteral("ACIKLAMA"))->asString();
}

}   // namespace

void TestFileShapes::storedThroughEveryShape_data()
{
    QTest::addColumn<QString>("sql");   // the file
    QTest::addColumn<QString>("cursor");
    // An empty list means the file starts with no rows, and the first store makes one.
    QTest::addColumn<QStringList>("order");   // field 0 of the rows as the cursor first shows them
    QTest::addColumn<QString>("filled");      // field 0 of the row after its first store
    QTest::addColumn<QString>("named");       // field 0 of the row after the later stores
    QTest::addColumn<QStringList>("texts");   // descriptions stored one after the other

    auto donem = [](const QString& create) { return schemaWith(QStringLiteral("DONEM"), create); };
    // KODU's declared type goes into %1, and the tail after the closing parenthesis goes into %2.
    // The template's own ';' follows %2. That is why the trigger row can begin its tail with ';'
    // to end the CREATE, and can end it with a bare END that this ';' terminates.
    auto padisah = [](const QString& kodu, const QString& tail = QString()) {
        return schemaWith(QStringLiteral("PADISAH"),
                          QStringLiteral("CREATE TABLE PADISAH (KODU %1, ADI VARCHAR(50), BABASI VARCHAR(50), "
                                         "ANNESI VARCHAR(50), DOGUMU VARCHAR(30), OLUMU VARCHAR(30), "
                                         "SALTANATI VARCHAR(40), ACIKLAMA LONGTEXT, FOTO LONGBLOB)%2;")
                              .arg(kodu, tail));
    };
    // The order twoPeriods inserts its rows, which is the order the cursor is expected to show
    // them in.
    const QStringList periods{QStringLiteral("Kuruluş"), QStringLiteral("Yükselme")};
    const QString plainDonem = QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);");

    // The file fills in values of a new row.
    QTest::newRow("the content schema, a new row") << donem(plainDonem) << "donemt" << QStringList() << ""
                                                   << "" << plainTexts;
    // Storing a description leaves DONEM alone, so field 0 stays Kuruluş through every store.
    QTest::newRow("the content schema, a row read") << donem(plainDonem + twoPeriods) << "donemt" << periods
                                                    << "Kuruluş"
                                                    << "Kuruluş" << plainTexts;
    // KODU becomes an alias of the rowid. The file numbers the first row of an empty table 1, and
    // the cursor must show that number rather than an empty field.
    QTest::newRow("KODU INTEGER PRIMARY KEY, a new row")
        << padisah(QStringLiteral("INTEGER PRIMARY KEY")) << "padisaht" << QStringList() << "1"
        << "1"
        << plainTexts;
    // AUTOINCREMENT keeps the highest rowid it has handed out even after the rows are deleted. The
    // three inserts reach 3, so the new row gets 4, not 1.
    QTest::newRow("KODU INTEGER PRIMARY KEY AUTOINCREMENT, a new row after deleted ones")
        << padisah(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))
            + QStringLiteral("INSERT INTO PADISAH (ADI) VALUES ('a'), ('b'), ('c'); DELETE FROM PADISAH;")
        << "padisaht" << QStringList() << "4"
        << "4" << plainTexts;
    // The stored keys 5 and 9 must survive every store unchanged.
    QTest::newRow("KODU AUTOINCREMENT, a row read")
        << padisah(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))
            + QStringLiteral("INSERT INTO PADISAH (KODU, ADI) VALUES (5, 'Osman Gazi'), (9, 'Orhan Gazi');")
        << "padisaht" << QStringList{"5", "9"} << "5"
        << "5" << plainTexts;
    // The cursor leaves DONEM empty, so the file's DEFAULT names the new row. The YIL column is
    // not checked.
    QTest::newRow("a DEFAULT name, a new row")
        << donem(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50) DEFAULT 'Yeni dönem', "
                                "ACIKLAMA LONGTEXT, YIL INTEGER DEFAULT 1299);"))
        << "donemt" << QStringList() << "Yeni dönem"
        << "Yeni dönem" << plainTexts;
    // The store sets ACIKLAMA itself, so the DEFAULT 'Boş' must never replace the stored text.
    // DONEM stays empty.
    QTest::newRow("a DEFAULT description, a new row")
        << donem(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT DEFAULT 'Boş');"))
        << "donemt" << QStringList() << ""
        << "" << plainTexts;
    // The first row of an empty table gets rowid 1, so the trigger names it "Tetik 1". The cursor
    // must read the row back after the insert to see the name.
    QTest::newRow("a trigger names a new row")
        << donem(plainDonem
                 + QStringLiteral("CREATE TRIGGER ADLANDIR AFTER INSERT ON DONEM BEGIN "
                                  "UPDATE DONEM SET DONEM = 'Tetik ' || new.rowid WHERE rowid = new.rowid; END;"))
        << "donemt" << QStringList() << "Tetik 1"
        << "Tetik 1" << plainTexts;
    // Only an update of ACIKLAMA fires this trigger. The first store renames the Kuruluş row, and
    // each later store renames it to the same value.
    QTest::newRow("a trigger renames a stored row")
        << donem(plainDonem + twoPeriods
                 + QStringLiteral("CREATE TRIGGER DUZELT AFTER UPDATE OF ACIKLAMA ON DONEM BEGIN "
                                  "UPDATE DONEM SET DONEM = 'Düzeltildi' WHERE rowid = new.rowid; END;"))
        << "donemt" << periods << "Düzeltildi"
        << "Düzeltildi" << plainTexts;
    // SAYAC starts at 40. The insert trigger raises it to 41 and writes it into KODU. Later stores
    // are updates, which this trigger ignores, so KODU stays 41.
    QTest::newRow("a trigger numbers a new row")
        << padisah(QStringLiteral("INTEGER"), QStringLiteral(";CREATE TABLE SAYAC (N INTEGER); INSERT INTO SAYAC VALUES (40);"
                                                             "CREATE TRIGGER NUMARA AFTER INSERT ON PADISAH BEGIN "
                                                             "UPDATE SAYAC SET N = N + 1;"
                                                             "UPDATE PADISAH SET KODU = (SELECT N FROM SAYAC) "
                                                             "WHERE rowid = new.rowid; END"))
        << "padisaht" << QStringList() << "41"
        << "41" << plainTexts;

    // Columns that take the rowid's names; rows entered in one order, their
    // rowid-named columns counting the other way or empty.
    for (const char* name : {"rowid", "oid", "_rowid_", "ROWID"}) {
        // A declared column with one of the rowid's names hides the built-in rowid under that
        // name. The values 2 and 1 run against the insert order, yet the cursor is expected to
        // show the rows in insert order.
        const QString create = QStringLiteral("CREATE TABLE DONEM (%1 INTEGER, DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"
                                              "INSERT INTO DONEM VALUES (2, 'Kuruluş', 'a'), (1, 'Yükselme', 'b');")
                                   .arg(QLatin1String(name));
        QTest::newRow(qPrintable(QStringLiteral("a column named %1").arg(QLatin1String(name))))
            << donem(create) << "donemt" << periods << "Kuruluş"
            << "Kuruluş" << plainTexts;
        // Both rows get NULL in the rowid-named column, so that column cannot tell them apart.
        QTest::newRow(qPrintable(QStringLiteral("a column named %1 holding nulls").arg(QLatin1String(name))))
            << donem(QString(create).replace(QStringLiteral("(2, "), QStringLiteral("(NULL, ")).replace(QStringLiteral("(1, "), QStringLiteral("(NULL, ")))
            << "donemt" << periods << "Kuruluş"
            << "Kuruluş" << plainTexts;
        // section keeps only the text before the first ';', which drops the INSERT, and the ';' is
        // added back. The table starts empty.
        QTest::newRow(qPrintable(QStringLiteral("a column named %1, a new row").arg(QLatin1String(name))))
            << donem(create.section(u';', 0, 0) + u';') << "donemt" << QStringList() << ""
            << "" << plainTexts;
    }
    // All three names are taken by TEXT columns, so none of them reaches the built-in rowid. %1
    // lets one variant make DONEM the primary key.
    const QString allNames = QStringLiteral("CREATE TABLE DONEM (rowid TEXT, oid TEXT, _rowid_ TEXT, DONEM VARCHAR(50)%1, "
                                            "ACIKLAMA LONGTEXT);");
    // The two rows differ in the rowid-named columns, and some of those values are NULL.
    const QString allNamesRows = QStringLiteral("INSERT INTO DONEM VALUES ('c', NULL, 'x', 'Kuruluş', 'a'), "
                                                "(NULL, 'b', NULL, 'Yükselme', 'b');");
    QTest::newRow("columns named rowid, oid and _rowid_")
        << donem(allNames.arg(QString()) + allNamesRows) << "donemt" << periods << "Kuruluş"
        << "Kuruluş"
        << plainTexts;
    QTest::newRow("columns named rowid, oid and _rowid_, a new row")
        << donem(allNames.arg(QString())) << "donemt" << QStringList() << ""
        << "" << plainTexts;
    QTest::newRow("columns named rowid, oid and _rowid_, a primary key")
        << donem(allNames.arg(QStringLiteral(" PRIMARY KEY")) + allNamesRows) << "donemt" << periods << "Kuruluş"
        << "Kuruluş" << plainTexts;
    // NO INTEGER PRIMARY KEY is a rowid alias under another name. Its values 8 and 3 put Yükselme
    // first and Kuruluş second, against the insert order.
    QTest::newRow("columns named rowid, oid and _rowid_, a rowid alias")
        << donem(allNames.arg(QString()).replace(QStringLiteral("rowid TEXT, oid TEXT, _rowid_ TEXT"),
                                                 QStringLiteral("rowid TEXT, oid TEXT, _rowid_ TEXT, NO INTEGER PRIMARY KEY"))
                 + QStringLiteral("INSERT INTO DONEM VALUES (NULL, NULL, NULL, 8, 'Kuruluş', 'a'), "
                                  "(NULL, NULL, NULL, 3, 'Yükselme', 'b');"))
        << "donemt" << QStringList{"Yükselme", "Kuruluş"} << "Yükselme"
        << "Yükselme" << plainTexts;

    // WITHOUT ROWID: the rows in the order of their primary key.
    QTest::newRow("WITHOUT ROWID")
        << donem(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50) PRIMARY KEY, ACIKLAMA LONGTEXT) WITHOUT ROWID;"
                                "INSERT INTO DONEM VALUES ('Yükselme', 'b'), ('Kuruluş', 'a');"))
        << "donemt" << periods << "Kuruluş"
        << "Kuruluş" << plainTexts;
    // A WITHOUT ROWID table has no rowid to give the new row, so its key must come from the
    // DEFAULT.
    QTest::newRow("WITHOUT ROWID, a new row named by a DEFAULT")
        << donem(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50) DEFAULT 'Yeni dönem' PRIMARY KEY, "
                                "ACIKLAMA LONGTEXT) WITHOUT ROWID;"))
        << "donemt" << QStringList() << "Yeni dönem"
        << "Yeni dönem" << plainTexts;
    // The key NO is not among the fields under test. The rows come in key order, 10 (Kuruluş)
    // before 20 (Yükselme), even though Yükselme was inserted first.
    QTest::newRow("WITHOUT ROWID, a key the cursor does not read")
        << donem(QStringLiteral("CREATE TABLE DONEM (NO INTEGER PRIMARY KEY, DONEM VARCHAR(50), ACIKLAMA LONGTEXT) "
                                "WITHOUT ROWID; INSERT INTO DONEM VALUES (20, 'Yükselme', 'b'), (10, 'Kuruluş', 'a');"))
        << "donemt" << periods << "Kuruluş"
        << "Kuruluş" << plainTexts;
    // ACIKLAMA is part of the key, so every store changes the key of the row being written. Each
    // write must locate the row by the values it held before.
    QTest::newRow("WITHOUT ROWID, the description in the key")
        << donem(QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT, "
                                "PRIMARY KEY (DONEM, ACIKLAMA)) WITHOUT ROWID;")
                 + twoPeriods)
        << "donemt" << periods << "Kuruluş"
        << "Kuruluş" << plainTexts;
    // Inserted as 2 then 1, the rows are shown in key order: 1, 2.
    QTest::newRow("WITHOUT ROWID, KODU the key")
        << padisah(QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral(" WITHOUT ROWID"))
            + QStringLiteral("INSERT INTO PADISAH (KODU, ADI) VALUES (2, 'Orhan Gazi'), (1, 'Osman Gazi');")
        << "padisaht" << QStringList{"1", "2"} << "1"
        << "1" << plainTexts;

    // Description columns of numeric affinity.
    for (const char* type : {"MEMO", "NOTE", "OLEOBJECT", "IMAGE", "LONGBINARY"}) {
        // None of these declared types contains INT, CHAR, CLOB, TEXT, BLOB, REAL, FLOA or DOUB,
        // so SQLite gives ACIKLAMA numeric affinity. numberTexts is stored through each of them.
        const QString create = QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA %1);").arg(QLatin1String(type));
        QTest::newRow(qPrintable(QStringLiteral("ACIKLAMA %1, a new row").arg(QLatin1String(type))))
            << donem(create) << "donemt" << QStringList() << ""
            << "" << numberTexts;
        QTest::newRow(qPrintable(QStringLiteral("ACIKLAMA %1, a row read").arg(QLatin1String(type))))
            << donem(create + twoPeriods) << "donemt" << periods << "Kuruluş"
            << "Kuruluş" << numberTexts;
    }
}

void TestFileShapes::storedThroughEveryShape()
{
    QFETCH(QString, sql);
    QFETCH(QString, cursor);
    QFETCH(QStringList, order);
    QFETCH(QString, named);
    QFETCH(QStringList, texts);
    // The whole file is built inside one transaction.
    testsupport::TestDatabase db(QStringLiteral("BEGIN;") + sql + QStringLiteral("COMMIT;"));
    ErrorLog errors;
    // Any message the module logs while opening the file fails the row.
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    Cursor* c = dm->cursor(cursor);
    QTEST(rowNames(*c), "order");
    // An empty table gains one row from the first store. So the expected count is 1 when order is
    // empty, and otherwise the number of rows read, for example 2 for periods.
    const int rows = std::max(int(order.size()), 1);

    for (int i = 0; i < texts.size(); ++i) {
        const QString& text = texts.at(i);
        // Even indexes store by post and odd ones by moving to the first row. The four texts
        // therefore go post, move, post, move.
        QCOMPARE(store(*c, text, i % 2 == 1), QString());
        QCOMPARE(stateName(c->state()), QStringLiteral("browse"));
        QCOMPARE(c->recordCount(), rows);
        // The stored row must stay current and first, both for a new row and for the first row
        // read.
        QCOMPARE(c->recNo(), 1);
        QCOMPARE(description(*c), text);
        // The first store is compared with the "filled" column and every later store with "named".
        // This keeps what the file filled in on insert apart from what later updates leave.
        if (i == 0)
            QTEST(c->fieldValue(0).toString(), "filled");
        else
            QCOMPARE(c->fieldValue(0).toString(), named);
    }

    // The file as another start of the program finds it.
    dm = buildModule(db.path(), &errors);
    // The module is rebuilt from the file, so these checks see only what was written, not what the
    // cursor kept in memory.
    QCOMPARE(errors.messages, QStringList());
    c = dm->cursor(cursor);
    QCOMPARE(c->recordCount(), rows);
    QCOMPARE(description(*c), texts.last());
    QCOMPARE(c->fieldValue(0).toString(), named);
    // The rows after the current one, which are all that should remain once it is deleted.
    const QStringList others = rowNames(*c).mid(1);

    // Stored and deleted again.
    QCOMPARE(store(*c, QStringLiteral("Yeniden"), false), QString());
    QCOMPARE(description(*c), QStringLiteral("Yeniden"));
    // steps returns the error text of the named actions, and an empty string if they succeed.
    QCOMPARE(steps(*c, {"delete"}), QString());
    // In the new-row cases this leaves an empty table.
    QCOMPARE(c->recordCount(), rows - 1);
    QCOMPARE(rowNames(*c), others);

    dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    c = dm->cursor(cursor);
    QCOMPARE(rowNames(*c), others);
    // Counts the rows in the file directly, through the table the cursor is bound to.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM %1").arg(c->tableName())).toInt(), rows - 1);
}

void TestFileShapes::numberLikeText_data()
{
    QTest::addColumn<QString>("type");   // ACIKLAMA's declared type
    QTest::addColumn<QString>("text");
    // For example, under MEMO "7" becomes the integer 7, which reads back "7", so it is stored as
    // an integer. "007" would read back "7", so it is stored as bytes.
    QTest::addColumn<QString>("stored");   // typeof() of the value in the file

    // A text that SQLite keeps as it is, or turns into a number that reads
    // the same, is written as text; one that would read otherwise, as its bytes.
    const struct {
        // The text as typed into ACIKLAMA.
        const char* text;
        // The typeof() expected when ACIKLAMA is declared MEMO.
        const char* numeric;
    } cases[] = {
        {"Kuruluş", "text"},
        {"007", "blob"},
        {"1.50", "blob"},
        {"7", "integer"},
        {"-7", "integer"},
        {" 12 ", "blob"},
        {"1e3", "blob"},
        {"0x10", "text"},
        {"1453", "integer"},
        {"1.5", "real"},
        {"-0", "blob"},
        {"1.0", "blob"},
        {"12345678901234567890", "blob"},
        {"0.1", "real"},
        {"", "text"},
        {"1,5", "text"},
        {"+7", "blob"},
        {"9223372036854775807", "integer"},
        {"3.14159265", "real"},
        {"1234567.5", "real"},
        {"1e+20", "blob"},
    };
    // Names the row "TYPE 'text'", for example "MEMO '007'".
    auto add = [](const char* type, const char* text, const char* stored) {
        QTest::newRow(qPrintable(QStringLiteral("%1 '%2'").arg(QLatin1String(type), QString::fromUtf8(text))))
            << QString::fromLatin1(type) << QString::fromUtf8(text) << QString::fromLatin1(stored);
    };
    for (const auto& c : cases)
        add("MEMO", c.text, c.numeric);
    // The other types of numeric affinity do the same; text and blob affinity keep text as it is.
    for (const char* type : {"NOTE", "OLEOBJECT", "IMAGE", "LONGBINARY"}) {
        // One text that has to become bytes and one that stays an integer, for each of the other
        // numeric-affinity types.
        add(type, "007", "blob");
        add(type, "7", "integer");
    }
    for (const char* type : {"LONGTEXT", "TEXT", "BLOB"}) {
        add(type, "007", "text");
        add(type, "1.50", "text");
    }
}

void TestFileShapes::numberLikeText()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    // The single row makes the store an edit of a stored row rather than a new row.
    testsupport::TestDatabase db(schemaWith(QStringLiteral("DONEM"),
                                            QStringLiteral("CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA %1);"
                                                           "INSERT INTO DONEM VALUES ('Kuruluş', 'a');")
                                                .arg(type)));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    QCOMPARE(store(c, text, false), QString());
    QCOMPARE(description(c), text);
    // Checks the storage class the file chose, not the text the cursor shows.
    QTEST(db.value(QStringLiteral("SELECT typeof(ACIKLAMA) FROM DONEM")).toString(), "stored");
    // Read back as another program reads it: the same text.
    QCOMPARE(db.value(QStringLiteral("SELECT CAST(ACIKLAMA AS TEXT) FROM DONEM")).toString(), text);

    // Stored again unchanged by the next store (the snapshot holds what the file holds).
    QCOMPARE(store(c, text, true), QString());
    dm = buildModule(db.path());
    QCOMPARE(description(dm->donemt), text);
    // The suffix " yılı" can never read as a number. For example "007 yılı" must be stored as
    // text, even when the earlier value was a blob.
    QCOMPARE(store(dm->donemt, text + QStringLiteral(" yılı"), false), QString());
    QCOMPARE(db.value(QStringLiteral("SELECT typeof(ACIKLAMA) FROM DONEM")).toString(), QStringLiteral("text"));
    // Deleting the only row must leave the file empty.
    QCOMPARE(steps(dm->donemt, {"delete"}), QString());
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DONEM")).toInt(), 0);
}

void TestFileShapes::numberLikeBytes_data()
{
    QTest::addColumn<QString>("type");   // FOTO's declared type
    // LONGTEXT gives FOTO text affinity and LONGBLOB gives it blob affinity. The others give it
    // numeric affinity.
    for (const char* type : {"MEMO", "NOTE", "OLEOBJECT", "IMAGE", "LONGBINARY", "LONGTEXT", "LONGBLOB"})
        QTest::newRow(type) << QString::fromLatin1(type);
}

void TestFileShapes::numberLikeBytes()
{
    QFETCH(QString, type);
    testsupport::TestDatabase db(schemaWith(
        QStringLiteral("PADISAH"),
        QStringLiteral("CREATE TABLE PADISAH (KODU INTEGER, ADI VARCHAR(50), BABASI VARCHAR(50), ANNESI VARCHAR(50), "
                       "DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), ACIKLAMA LONGTEXT, FOTO %1);")
            .arg(type)));
    auto dm = buildModule(db.path());
    // The first is a new row, the others stores of it.
    for (const QByteArray& bytes : {QByteArray("0123"), QByteArray("1.50"), QByteArray("BM\0\0", 4), QByteArray("7")}) {
        Cursor& c = dm->padisaht;
        Field* foto = c.fieldByName(QStringLiteral("FOTO"));
        c.edit();
        foto->setValue(bytes);
        c.post();
        QCOMPARE(foto->asBytes(), bytes);
        // Whatever FOTO's declared affinity, the bytes must reach the file as a blob, never
        // converted to a number or to text.
        QCOMPARE(db.value(QStringLiteral("SELECT typeof(FOTO) FROM PADISAH")).toString(), QStringLiteral("blob"));
        QCOMPARE(db.value(QStringLiteral("SELECT FOTO FROM PADISAH")).toByteArray(), bytes);
        // The bytes must also read back unchanged from a freshly opened file.
        dm = buildModule(db.path());
        QCOMPARE(dm->padisaht.fieldByName(QStringLiteral("FOTO"))->asBytes(), bytes);
    }
}

void TestFileShapes::rowsThatCannotBeToldApart()
{
    // No rowid within reach and no primary key: a row is told apart by all
    // its values, and two rows with the same values cannot be.
    testsupport::TestDatabase db(schemaWith(
        QStringLiteral("DONEM"),
        QStringLiteral("CREATE TABLE DONEM (rowid TEXT, oid TEXT, _rowid_ TEXT, DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"
                       "INSERT INTO DONEM VALUES (NULL, NULL, 'x', 'Kuruluş', 'a'), (NULL, NULL, 'x', 'Kuruluş', 'a'),"
                       "(NULL, NULL, 'y', 'Kuruluş', 'a');")));
    auto dm = buildModule(db.path());
    Cursor& c = dm->donemt;
    // The file's bytes before any attempt. Refused writes must leave them exactly as they were.
    const QByteArray before = fileBytes(db.path());
    const QString apart = QStringLiteral("The row cannot be told apart from another row with the same values");
    // The first two rows hold the same values in every column, so a write to the current row is
    // refused.
    QCOMPARE(store(c, QStringLiteral("benim"), false), apart);
    // The refused store keeps the row in Edit with the typed text, so it can be changed or
    // cancelled.
    QCOMPARE(c.state(), Cursor::State::Edit);
    QCOMPARE(description(c), QStringLiteral("benim"));
    // After cancel the same rows still cannot be told apart, so the delete is refused with the
    // same message.
    QCOMPARE(steps(c, {"cancel", "delete"}), apart);
    QCOMPARE(c.recordCount(), 3);
    QCOMPARE(fileBytes(db.path()), before);
    // The third row differs in a column the cursor does not show.
    QCOMPARE(steps(c, {"last", "delete"}), QString());
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DONEM WHERE _rowid_ = 'y'")).toInt(), 0);
    // The two identical rows must both remain.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DONEM")).toInt(), 2);
}

// In a WITHOUT ROWID table an INTEGER PRIMARY KEY is not a rowid alias, so the file does not fill
// in KODU. The NULL key breaks the key's NOT NULL rule.
void TestFileShapes::newRowRefusedByTheFile()
{
    // A key that the file does not fill in: the new row is refused with the
    // engine's text and stays pending.
    testsupport::TestDatabase db(schemaWith(
        QStringLiteral("PADISAH"),
        QStringLiteral("CREATE TABLE PADISAH (KODU INTEGER PRIMARY KEY, ADI VARCHAR(50), BABASI VARCHAR(50), "
                       "ANNESI VARCHAR(50), DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), "
                       "ACIKLAMA LONGTEXT, FOTO LONGBLOB) WITHOUT ROWID;")));
    auto dm = buildModule(db.path());
    Cursor& c = dm->padisaht;
    // The text is the engine's constraint message.
    QCOMPARE(store(c, QStringLiteral("Kurucu"), false), QStringLiteral("NOT NULL constraint failed: PADISAH.KODU"));
    // The refused row stays pending in Insert with the typed description.
    QCOMPARE(c.state(), Cursor::State::Insert);
    QCOMPARE(description(c), QStringLiteral("Kurucu"));
    // Nothing reached the file.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM PADISAH")).toInt(), 0);
    // Cancelling drops the pending row, so the cursor returns to an empty table.
    c.cancel();
    QVERIFY(c.isEmpty());
}

KESTUVA_DATA_TEST_MAIN(TestFileShapes)
#include "tst_fileshapes.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The demo database builder: what it writes, what it refuses.

#include "testsupport.h"

#include "columnkinds.h"
#include "drivepath.h"
#include "engine.h"
#include "portrait.h"
#include "sqlitedb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Outcome of one builder run; exitCode stays -1 when the run timed out or the process did not exit
// normally, so any check for status 0 fails in those cases.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the builder executable named by KESTUVA_DEMO_BUILDER with the given arguments and waits
// up to 60 seconds for it to finish; both output streams are decoded as UTF-8.
Run runBuilder(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KESTUVA_DEMO_BUILDER), arguments);
    Run run;
    // On timeout the empty Run is returned at once, with exitCode -1 and no output read.
    if (!process.waitForFinished(60000))
        return run;
    // A crash maps to -1 as well, but its captured output is still kept for the failure message.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// "NAME TYPE" for every column of a table, as SQLite declares them.
QStringList declaredColumns(const QString& path, const QString& table)
{
    const sqlite::Connection db(QFile::encodeName(path).toStdString(), SQLITE_OPEN_READONLY);
    sqlite::Statement info(db, "SELECT name, type FROM pragma_table_info(?)");
    info.bind(1, table);
    QStringList columns;
    while (info.step())
        columns.append(info.text<QString>(0) + u' ' + info.text<QString>(1));
    return columns;
}

// One expected column: the field kind the engine must accept for it and, for text, the largest
// length a stored value may have.
struct Column {
    const char* name;
    FieldKind kind;
    int size;   // declared size of a text column, 0 for the others
};

struct Table {
    const char* name;
    QList<Column> columns;
};

// Expected schema of the eight content tables; columns are listed in table order because the test
// pairs them by index with what the engine reports. Built once as a function-local static.
const QList<Table>& contentTables()
{
    static const QList<Table> tables = {
        {"PADISAH", {{"KODU", FieldKind::Integer, 0}, {"ADI", FieldKind::WideString, 50}, {"BABASI", FieldKind::WideString, 50}, {"ANNESI", FieldKind::WideString, 50}, {"DOGUMU", FieldKind::WideString, 30}, {"OLUMU", FieldKind::WideString, 30}, {"SALTANATI", FieldKind::WideString, 40}, {"ACIKLAMA", FieldKind::Memo, 0}, {"FOTO", FieldKind::Blob, 0}}},
        {"DONEM", {{"DONEM", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
        {"KRONOLOJI", {{"KRONOLOJI", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
        {"ONEMLIOLAY", {{"OLAY", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
        {"SAVASLAR", {{"SAVAS", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
        {"ANTLASMA", {{"ANLASMA", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
        {"KISILER", {{"KISI", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
        {"DEVLET", {{"DEVLET", FieldKind::WideString, 50}, {"ACIKLAMA", FieldKind::Memo, 0}}},
    };
    return tables;
}

// The BMP inside a stored portrait: after the 8-byte portrait header when all
// three of its values match, else the whole value.
QByteArray bmpOf(const QByteArray& foto, bool* hadHeader)
{
    *hadHeader = portrait::hasPortraitHeader(foto);
    return *hadHeader ? foto.mid(8) : foto;
}

// A failed open is recorded as a test failure, and QVERIFY then returns from this helper only, not
// from the calling test.
void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Hidden entries are included so that a leftover journal or dot-file next to the database counts;
// the result is name-sorted, which keeps the QStringList comparisons stable.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class TestDemoBuilder : public QObject {
    Q_OBJECT

private slots:
    void writesTheDemoContent();
    void refusesToOverwriteWithoutForce();
    void checksTheContentFiles_data();
    void checksTheContentFiles();
    void printsTheMarchPath();
    void answersWrongUse_data();
    void answersWrongUse();
};

// Builds the default demo database into an empty folder, then checks the declared schema against
// the test reference, the kinds the engine reports, the row counts and every stored value.
void TestDemoBuilder::writesTheDemoContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestuva.dat"));
    const Run run = runBuilder({path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The database must be the only thing left behind, with no journal or temporary file beside
    // it.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("kestuva.dat")});

    // The same declared types as the schema the tests build on.
    testsupport::TestDatabase reference(testsupport::contentSchema());
    // Compares each table's "NAME TYPE" list, order included, with the same table in the reference
    // database.
    for (const Table& table : contentTables())
        QCOMPARE(declaredColumns(path, QLatin1String(table.name)),
                 declaredColumns(reference.path(), QLatin1String(table.name)));

    Engine engine;
    engine.open(path);
    for (const Table& table : contentTables()) {
        const QString tableName = QLatin1String(table.name);
        QStringList names;
        for (const Column& column : table.columns)
            names.append(QLatin1String(column.name));
        // The engine's columns are taken to be in the same order as table.columns, so index i
        // names the same column on both sides.
        const std::vector<ColumnInfo> infos = engine.columns(tableName);
        QCOMPARE(int(infos.size()), int(table.columns.size()));
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            QVERIFY2(accepts(table.columns[i].kind, infos[i].kind),
                     qPrintable(tableName + u'.' + names[i] + u' ' + kindName(infos[i].kind)));

        const std::vector<SnapshotRow> rows = engine.readRows(tableName, names);
        // PADISAH must hold exactly 36 sultans; every other table needs at least 12 rows.
        if (tableName == QLatin1String("PADISAH"))
            QCOMPARE(int(rows.size()), 36);
        else
            QVERIFY2(rows.size() >= 12, qPrintable(tableName));

        int withHeader = 0;
        int plain = 0;
        // Filled only by 150×150 portraits with 24 bits per pixel; ending up as {false, true}
        // means such portraits occur both with and without the header.
        QSet<bool> boxSized;   // whether such portraits carry the header
        qsizetype longest = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::vector<Value>& values = rows[r].values;
            for (qsizetype c = 0; c < table.columns.size(); ++c) {
                const Column& column = table.columns[c];
                const Value& value = values[size_t(c)];
                const QString where = QStringLiteral("%1 row %2 %3").arg(tableName).arg(r + 1).arg(names[c]);
                switch (column.kind) {
                case FieldKind::Integer:
                    QVERIFY2(value.type() == Value::Type::Integer, qPrintable(where));
                    // The code follows the read order: row index 0 must have KODU 1, so the 36
                    // sultans carry codes 1 to 36.
                    QCOMPARE(value.toInteger(), qint64(r + 1));
                    break;
                case FieldKind::WideString:
                case FieldKind::Memo:
                    // Stored as text, never turned into a number by affinity.
                    QVERIFY2(value.type() == Value::Type::Text, qPrintable(where));
                    QVERIFY2(!value.toString().trimmed().isEmpty(), qPrintable(where));
                    // The limit counts UTF-16 code units, as QString::size does; a 51-character
                    // ADI breaks the 50 limit.
                    if (column.size > 0)
                        QVERIFY2(value.toString().size() <= column.size, qPrintable(where));
                    // The longest text of the table is tracked across all of its text columns,
                    // memo included, for the check after the loop.
                    longest = std::max(longest, value.toString().size());
                    break;
                case FieldKind::Blob: {
                    QVERIFY2(value.type() == Value::Type::Bytes, qPrintable(where));
                    bool hadHeader = false;
                    const QByteArray bmp = bmpOf(value.rawBytes(), &hadHeader);
                    // Counts the portrait in exactly one of the two tallies, depending on whether
                    // the header was found.
                    ++(hadHeader ? withHeader : plain);
                    QVERIFY2(bmp.startsWith("BM"), qPrintable(where));
                    const QImage image = QImage::fromData(bmp, "BMP");
                    QVERIFY2(!image.isNull(), qPrintable(where));
                    // Only two portrait sizes are allowed: 120×150 and 150×150.
                    QVERIFY2(image.size() == QSize(120, 150) || image.size() == QSize(150, 150), qPrintable(where));
                    // The portrait box's own size, true colour, with and without the header.
                    if (image.size() == QSize(150, 150) && qFromLittleEndian<quint16>(bmp.constData() + 28) == 24)
                        boxSized.insert(hadHeader);
                    break;
                }
                }
            }
        }
        // Headed portraits must occur, yet plain ones must outnumber them.
        if (tableName == QLatin1String("PADISAH")) {
            QVERIFY(withHeader > 0);
            QVERIFY(plain > withHeader);
            QCOMPARE(boxSized, (QSet<bool>{false, true}));
        }
        // One description of the chronology is longer than 100,000 characters.
        QCOMPARE(longest > 100000, tableName == QLatin1String("KRONOLOJI"));
    }
}

// An existing file is kept byte for byte and reported as "already exists" unless --force is given;
// with --force it is replaced by the full demo database.
void TestDemoBuilder::refusesToOverwriteWithoutForce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestuva.dat"));
    // The file is not a database at all, so the refusal cannot rest on recognising its contents.
    writeText(path, QStringLiteral("not a database"));

    const Run refused = runBuilder({path});
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QLatin1String("already exists")), qPrintable(refused.err));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not a database"));
    file.close();
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("kestuva.dat")});

    // --force comes before the path here, so the flag is accepted ahead of the file name.
    const Run forced = runBuilder({QStringLiteral("--force"), path});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("kestuva.dat")});
    Engine engine;
    engine.open(path);
    QCOMPARE(int(engine.readRows(QStringLiteral("PADISAH"), {QStringLiteral("KODU")}).size()), 36);
}

// Each row supplies padisah.txt and donem.txt contents and the text expected on standard error.
void TestDemoBuilder::checksTheContentFiles_data()
{
    QTest::addColumn<QString>("sultan");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("fault");   // empty: the content is accepted

    const QString sultan = QStringLiteral(
        "== Orhan Gazi\nKODU: 1\nBABASI: Osman Gazi\nANNESI: Malhun Hatun\n"
        "DOGUMU: %1\nOLUMU: 1362, Bursa\nSALTANATI: 1326-1362\n\nBursa'yı aldı.\n");
    const QString period = QStringLiteral("== %1\nİlk yıllar.\n\nİkinci paragraf.\n");
    const QString fine = QStringLiteral("1281, Söğüt");

    QTest::newRow("accepted") << sultan.arg(fine) << period.arg(QStringLiteral("Kuruluş Dönemi")) << QString();
    QTest::newRow("name of 51 characters")
        << sultan.arg(fine) << period.arg(QString(51, u'Ş')) << QStringLiteral("donem.txt:1:");
    QTest::newRow("birth of 31 characters")
        << sultan.arg(QString(31, u'ı')) << period.arg(QStringLiteral("Kuruluş")) << QStringLiteral("padisah.txt:5:");
    // Dropping the ANNESI line must be reported by the missing key's name instead of a line
    // number.
    QTest::newRow("sultan without mother")
        << sultan.arg(fine).remove(QStringLiteral("ANNESI: Malhun Hatun\n"))
        << period.arg(QStringLiteral("Kuruluş")) << QStringLiteral("lacks ANNESI");
    QTest::newRow("entry without description")
        << sultan.arg(fine) << QStringLiteral("== Kuruluş\n== Yükselme\nMetin.\n") << QStringLiteral("donem.txt:1:");
}

// Writes a content folder from the row, runs the builder with --content, and either expects the
// fault with nothing written or reads back what the files say.
void TestDemoBuilder::checksTheContentFiles()
{
    QFETCH(QString, sultan);
    QFETCH(QString, period);
    QFETCH(QString, fault);

    QTemporaryDir content;
    writeText(content.filePath(QStringLiteral("padisah.txt")), sultan);
    writeText(content.filePath(QStringLiteral("donem.txt")), period);
    // The other six files each hold a "# yorum" line and one entry, so they must be accepted as
    // they stand.
    for (const char* file : {"kronoloji.txt", "onemliolay.txt", "savaslar.txt", "antlasma.txt",
                             "kisiler.txt", "devlet.txt"})
        writeText(content.filePath(QLatin1String(file)), QStringLiteral("# yorum\n== Ad\nAçıklama.\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestuva.dat"));
    const Run run = runBuilder({QStringLiteral("--content"), content.path(), path});
    if (!fault.isEmpty()) {
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(fault), qPrintable(run.err));
        // A rejected content folder must leave no partial database behind.
        QVERIFY(filesIn(dir.path()).isEmpty());
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    Engine engine;
    engine.open(path);
    const auto periods = engine.readRows(QStringLiteral("DONEM"), {QStringLiteral("DONEM"), QStringLiteral("ACIKLAMA")});
    QCOMPARE(int(periods.size()), 1);
    QCOMPARE(periods[0].values[0].toString(), QStringLiteral("Kuruluş Dönemi"));
    // The two paragraphs, separated by a blank line in the file, are stored joined by a single
    // newline, and the trailing newline is dropped.
    QCOMPARE(periods[0].values[1].toString(), QStringLiteral("İlk yıllar.\nİkinci paragraf."));
    const auto sultans = engine.readRows(QStringLiteral("PADISAH"), {QStringLiteral("ADI"), QStringLiteral("DOGUMU"), QStringLiteral("ACIKLAMA")});
    QCOMPARE(sultans[0].values[0].toString(), QStringLiteral("Orhan Gazi"));
    QCOMPARE(sultans[0].values[1].toString(), QStringLiteral("1281, Söğüt"));
    QCOMPARE(sultans[0].values[2].toString(), QStringLiteral("Bursa'yı aldı."));

    // The year-by-year chronology follows the file's own entries.
    const auto chronology = engine.readRows(QStringLiteral("KRONOLOJI"),
                                            {QStringLiteral("KRONOLOJI"), QStringLiteral("ACIKLAMA")});
    // Two rows: the file's own "Ad" entry and a year-by-year row derived from the reign, titled
    // with the SALTANATI range.
    QCOMPARE(int(chronology.size()), 2);
    QCOMPARE(chronology[1].values[0].toString(), QStringLiteral("Yıl Yıl Kronoloji (1326-1362)"));
    const QStringList years = chronology[1].values[1].toString().split(u'\n');
    // One line per year from 1326 to 1362, 37 in all, plus the event line taken from the sultan's
    // description, making 38.
    QCOMPARE(years.size(), 1362 - 1326 + 1 + 1);
    // The age follows from DOGUMU: 1326 - 1281 gives 45. The last line gives 1362 - 1281 = 81 and
    // the 37th year of the reign.
    QCOMPARE(years[0], QStringLiteral("1326. Padişah: Orhan Gazi, saltanatının 1. yılı (saltanatı 1326-1362), "
                                      "45 yaşında. Devletin 1. yılı."));
    // The description "Bursa'yı aldı." is placed directly after the first year's line.
    QCOMPARE(years[1], QStringLiteral("Padişahlar — Orhan Gazi: Bursa'yı aldı."));
    QCOMPARE(years.last(), QStringLiteral("1362. Padişah: Orhan Gazi, saltanatının 37. yılı (saltanatı 1326-1362), "
                                          "81 yaşında. Devletin 37. yılı."));
}

// --march-path needs no database path; it prints one path and exits with 0.
void TestDemoBuilder::printsTheMarchPath()
{
    const Run run = runBuilder({QStringLiteral("--march-path")});
    QCOMPARE(run.exitCode, 0);
    // The builder answers for the installed program, whose drive folder is
    // fixed at build time.
    QCOMPARE(run.out.trimmed(), QStringLiteral(KESTUVA_DRIVE_ROOT "/c/KESTUVA/kestuva.mp3"));
}

// Rows pair wrong arguments with exit status 2 and the message that must open standard error; only
// plain --help yields 0.
void TestDemoBuilder::answersWrongUse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");   // on standard error; for status 0, on standard output

    QTest::newRow("no path") << QStringList{} << 2 << QStringLiteral("give the database file to write");
    QTest::newRow("two paths") << QStringList{QStringLiteral("a.dat"), QStringLiteral("b.dat")} << 2
                               << QStringLiteral("too many file names");
    QTest::newRow("empty path") << QStringList{QString()} << 2 << QStringLiteral("an empty file name");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frce"), QStringLiteral("a.dat")} << 2
                                    << QStringLiteral("unknown option '--frce'");
    // --content given as the last argument has no folder after it.
    QTest::newRow("content without folder") << QStringList{QStringLiteral("a.dat"), QStringLiteral("--content")}
                                            << 2 << QStringLiteral("--content needs a folder");
    QTest::newRow("march path and a path") << QStringList{QStringLiteral("--march-path"), QStringLiteral("a.dat")}
                                           << 2 << QStringLiteral("--march-path takes nothing else");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("Usage: kestuva-demo [--force] [--content FOLDER] PATH\n");
    // Help asked for alongside a bad option still fails, and the bad option is the one reported.
    QTest::newRow("help among wrong use") << QStringList{QStringLiteral("-x"), QStringLiteral("-h")} << 2
                                          << QStringLiteral("unknown option '-x'");
}

// Runs in an empty working folder so that a relative name such as a.dat would show up if anything
// were written.
void TestDemoBuilder::answersWrongUse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);

    // Run in an empty folder: wrong use writes nothing anywhere.
    QTemporaryDir dir;
    // QProcess is used directly instead of runBuilder, because the working directory has to be set
    // before start.
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(KESTUVA_DEMO_BUILDER), arguments);
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), status);
    if (status == 0) {
        // Help goes to standard output, starts with the usage line and must describe the exit
        // statuses.
        QVERIFY2(out.startsWith(message), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("Exit status:")));
        QVERIFY(err.isEmpty());
    } else {
        // Every error has the form "kestuva-demo: message …" and ends with the hint to try --help,
        // with nothing on standard output.
        QVERIFY2(err.startsWith(QLatin1String("kestuva-demo: ") + message), qPrintable(err));
        QVERIFY2(err.endsWith(QLatin1String("Try 'kestuva-demo --help' for more.\n")), qPrintable(err));
        QVERIFY(out.isEmpty());
    }
    // Help and every wrong use, even one that names a.dat, must leave the folder empty.
    QCOMPARE(filesIn(dir.path()), QStringList{});
}

KESTUVA_TEST_MAIN(TestDemoBuilder)
#include "tst_demobuilder.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// kestuva-import against real Jet files that nobody here wrote, checked through
// the program's own engine and against mdb-export; and against bad inputs.

#include "engine.h"
#include "importerror.h"
#include "jetvalues.h"
#include "sqlitedb.h"
#include "sqlitetarget.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

namespace {

// Builds a fixture path by joining the build-time KESTUVA_FIXTURES folder, "/jet/" and the name.
// It does not check that the file exists; initTestCase does that for the four fixtures it
// converts.
QString fixture(const QString& name)
{
    return QStringLiteral(KESTUVA_FIXTURES "/jet/") + name;
}

// Outcome of one importer run. exitCode stays -1 only if it is never read from a process. Tests
// check crashed before trusting exitCode, because after a signal the exit code says nothing.
struct Run {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Runs the KESTUVA_IMPORT binary with the given arguments and environment, then gathers exit state
// and both output streams as UTF-8 text. `folder`, when given, becomes the child's working
// directory. `inChild`, when given, runs in the child before the importer starts.
Run runImport(const QStringList& args, const QString& folder = {},
              const std::function<void()>& inChild = {},
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProgram(QStringLiteral(KESTUVA_IMPORT));
    p.setArguments(args);
    p.setProcessEnvironment(env);
    // Relative arguments such as "kestuva.dat" resolve against this folder, which is how the
    // in-place and symlink tests run the importer the way a user would.
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    // The modifier runs in the forked child before exec, so privilege drops and resource limits
    // touch only the importer and never the test process.
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start();
    Run r;
    // A run longer than 60 s is killed and reaped. The kill makes exitStatus report a crash, so a
    // hang fails the test instead of stalling it.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    // True when the child ended by a signal. That covers the kill above, and any fault inside the
    // importer.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// SHA-256 of the whole file, used to prove a file is byte for byte unchanged. A file that cannot
// be opened hashes to an empty array.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// The tables of an SQLite file in the order they were created.
QStringList tablesOf(const QString& path)
{
    QStringList names;
    try {
        // Opened read-only, so listing tables never alters the converted file. A missing or
        // non-SQLite file throws sqlite::Error, which the catch turns into an empty list.
        const sqlite::Connection db(path.toStdString(), SQLITE_OPEN_READONLY);
        sqlite::Statement s(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
        while (s.step())
            names << s.text<QString>(0);
    } catch (const sqlite::Error&) {
        // not an SQLite file: no tables
    }
    return names;
}

// Files in a folder other than those named: what a failed run left behind.
QStringList strayFiles(const QString& folder, const QStringList& expected)
{
    // Hidden is included so dot-named leftovers count too. Only plain files are listed; subfolders
    // are not.
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // removeAll drops every entry with that name. Names that are absent are ignored, so `expected`
    // may list a target that only some runs create.
    for (const QString& e : expected)
        found.removeAll(e);
    return found;
}

// Writes a damaged copy as damaged.mdb in `dir`; returns its path, or "".
QString writeDamaged(const QTemporaryDir& dir, const QByteArray& bytes)
{
    // The fixed name lets encryptedFile match the message on "damaged.mdb' is encrypted".
    const QString path = dir.filePath(QStringLiteral("damaged.mdb"));
    QFile out(path);
    // A failed open or a short write returns "". The tests that check this treat it as a setup
    // failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return path;
}

// The whole fixture in memory, or an empty array if it cannot be opened. The tests then read and
// patch it at fixed offsets.
QByteArray fixtureBytes(const QString& name)
{
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Little-endian 32-bit read. Each byte passes through quint8 first, so bytes of 0x80 and up do not
// sign-extend into the higher bits. For example, bytes 02 00 00 00 give 2.
quint32 get32(const QByteArray& bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8
        | quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}

// Little-endian 32-bit write, the inverse of get32. For example, 0x1234 is stored as 34 12 00 00.
void put32(QByteArray& bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i) & 0xFF);
}

// RC4 over `data` in place, as Jet encodes a page.
void rc4(const unsigned char* key, int keyLength, char* data, qsizetype size)
{
    // RC4 key schedule: the state starts as the identity permutation 0..255.
    unsigned char state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    // j mixes in the key cyclically through key[i % keyLength]. With a 4-byte key, bytes 0..3
    // repeat 64 times.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % keyLength]) & 0xFF;
        std::swap(state[i], state[j]);
    }
    // Keystream generation. Each output byte is XORed into the data, so running the same key over
    // encoded bytes decodes them again.
    for (qsizetype n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        data[n] = char(data[n] ^ state[(state[i] + state[j]) & 0xFF]);
    }
}

// testAccess2_2000.mdb (Jet 4, 4 KiB pages): the list of tables is defined on
// page 2, Table1 on page 37; a definition holds its row count at 16, the
// row of its page map at 55, and its first column's type at 87.
constexpr qsizetype kPage = 4096;
// 37 × 4096 = 151552, the byte offset of Table1's definition page.
constexpr qsizetype kTable1 = 37 * kPage;
// 2 × 4096 = 8192, the offset of the list of tables. staleRowCount's messages name that table
// MSysObjects.
constexpr qsizetype kObjects = 2 * kPage;

// A table as the engine reads it back. rows[r].values[c] belongs to columns[c], because readTable
// asks for the values in column order.
struct Table {
    std::vector<ColumnInfo> columns;
    std::vector<SnapshotRow> rows;
};

// Asks the engine for the column list, then for rows of all those columns by name and in that
// order. Every later `values[i]` lookup relies on this to pair with `columns[i]`.
Table readTable(Engine& engine, const QString& name)
{
    Table t;
    t.columns = engine.columns(name);
    QStringList names;
    for (const ColumnInfo& c : t.columns)
        names << c.name;
    t.rows = engine.readRows(name, names);
    return t;
}

// Linear search for the first column whose name matches exactly, case included. `index` is written
// only on a match, so callers keep their own default, such as -1 in cell.
const ColumnInfo* findColumn(const Table& t, const QString& name, int* index = nullptr)
{
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].name == name) {
            if (index)
                *index = int(i);
            return &t.columns[i];
        }
    return nullptr;
}

// One value by row number and column name. An unknown column or a row out of range yields a
// default Value instead of reading past the vectors, so a wrong expectation fails a comparison
// rather than crashing the test.
Value cell(const Table& t, int row, const QString& column)
{
    int i = -1;
    if (!findColumn(t, column, &i) || row < 0 || std::size_t(row) >= t.rows.size())
        return {};
    return t.rows[std::size_t(row)].values[std::size_t(i)];
}

// One field of mdb-export's CSV; `quoted` tells text from the NULL marker.
struct CsvField {
    QByteArray text;
    bool quoted = false;
};

// Splits mdb-export output into rows of fields. A doubled quote inside quotes becomes one quote.
// Commas and newlines are separators only outside quotes, so a Memo holding line breaks stays one
// field. For example, `"a""b",NULL\n` gives one row of two fields: a"b marked quoted, and NULL
// unquoted.
QList<QList<CsvField>> parseCsv(const QByteArray& data)
{
    QList<QList<CsvField>> rows;
    QList<CsvField> row;
    CsvField field;
    bool inQuotes = false;
    bool any = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (inQuotes) {
            // The lookahead keeps the second quote of a pair from closing the field. `i` skips it.
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            // Marks the field as quoted, even when it is empty. This is how compareWithExport
            // tells "" from the bare NULL marker.
            field.quoted = true;
            any = true;
        } else if (c == ',') {
            // A comma always ends a field, so ",," yields empty fields rather than losing them.
            row << field;
            field = {};
            any = true;
        } else if (c == '\n') {
            row << field;
            rows << row;
            row.clear();
            field = {};
            any = false;
        } else {
            field.text += c;
            any = true;
        }
    }
    // Keeps a final line that lacks a newline. After a trailing newline `any` is false, so no
    // empty row is added at the end.
    if (any) {
        row << field;
        rows << row;
    }
    return rows;
}

// Text up to the first NUL. For example, "ab\0cd" gives "ab". A value starting with NUL gives "".
QByteArray cutAtNul(const QByteArray& b)
{
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

// Whether one value of the converted file says what mdb-export printed for it.
// mdb-export prints text and Binary columns as C strings: they end at the
// first NUL, and an empty one is printed as NULL.
QString compareWithExport(const Value& ours, ColumnKind kind, const CsvField& exported)
{
    // Only an unquoted NULL is the null marker. A quoted "NULL" is real text.
    const bool exportedNull = !exported.quoted && exported.text == "NULL";
    // The four kinds that mdb-export prints as C strings. For these, a value whose bytes are empty
    // up to the first NUL also matches the NULL marker.
    const bool cString = kind == ColumnKind::WideString || kind == ColumnKind::Memo
        || kind == ColumnKind::VarBytes || kind == ColumnKind::Bytes;
    if (exportedNull) {
        if (ours.isNull() || (cString && cutAtNul(ours.rawBytes()).isEmpty()))
            return {};
        // A non-null value where mdb-export printed NULL is a mismatch.
        return QStringLiteral("NULL exported, %1 converted").arg(ours.toString());
    }
    if (ours.isNull())
        return QStringLiteral("'%1' exported, NULL converted").arg(QString::fromUtf8(exported.text));

    const QByteArray& e = exported.text;
    bool same = false;
    switch (kind) {
    case ColumnKind::Blob:
        // OLE data is compared whole, as hex, case-insensitively, without cutting at NUL. For
        // example, bytes 01 00 00 00 must match "01000000".
        same = ours.rawBytes().toHex().toUpper() == e.toUpper();
        break;
    case ColumnKind::VarBytes:
    case ColumnKind::Bytes:
        // Binary columns are cut at the first NUL before hexing, as mdb-export does.
        same = cutAtNul(ours.rawBytes()).toHex().toUpper() == e.toUpper();
        break;
    case ColumnKind::Guid:   // mdb-export leaves out the last dash
        same = QByteArray(ours.rawBytes()).replace('-', "") == QByteArray::fromHex(e).replace('-', "");
        break;
    case ColumnKind::WideString:
    case ColumnKind::Memo:
        same = cutAtNul(ours.rawBytes()) == e;
        break;
    case ColumnKind::DateTime: {
        // mdb-export rounds to the second; the converted value keeps milliseconds.
        const auto format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        // Parses with milliseconds first, then without, because the converted text may carry
        // either form.
        QDateTime mine = QDateTime::fromString(ours.toString(), format + QStringLiteral(".zzz"));
        if (!mine.isValid())
            mine = QDateTime::fromString(ours.toString(), format);
        const QDateTime theirs = QDateTime::fromString(QString::fromUtf8(e), format);
        // Within half a second counts as equal. An exported 12:00:01 matches a converted
        // 12:00:00.600 (400 ms apart), but not 12:00:00.400 (600 ms apart).
        same = mine.isValid() && theirs.isValid() && qAbs(mine.msecsTo(theirs)) <= 500;
        break;
    }
    case ColumnKind::BCD:   // exact decimal text, as mdb-export prints it
        // The value must still be text. A numeric value would fail here even when its digits
        // agree.
        same = ours.type() == Value::Type::Text && ours.rawBytes() == e;
        break;
    case ColumnKind::Float: {
        // An integer-typed value is compared as a double, so a whole-number Float stored as an
        // integer still matches.
        const double mine = ours.type() == Value::Type::Integer ? double(ours.toInteger()) : ours.toReal();
        // Doubles as mdb-export prints them ("%.16g", which may print DBL_MAX
        // as a number beyond it); else near enough for Single.
        const double theirs = e.toDouble();
        // Passes if the 16-digit text matches exactly, or within a relative 1e-6. Below magnitude
        // 1 the bound is an absolute 1e-6, because qMax(1.0, …) keeps the scale at least 1.
        same = QByteArray::number(mine, 'g', 16) == e
            || qAbs(mine - theirs) <= 1e-6 * qMax(1.0, qAbs(theirs));
        break;
    }
    default:
        // Every remaining kind must be stored as an integer whose decimal text equals the export.
        // A text "5" would not match "5".
        same = ours.type() == Value::Type::Integer && QByteArray::number(ours.toInteger()) == e;
        break;
    }
    if (same)
        return {};
    // Both sides are cut to 80 characters so that a mismatch on a long Memo stays readable.
    return QStringLiteral("'%1' exported, '%2' converted")
        .arg(QString::fromUtf8(e.left(80)), ours.toString().left(80));
}

}   // namespace

// QtTest runs the private slots in declaration order. initTestCase goes first and converts the
// fixtures that the read-only checks open through converted().
class TestImport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;   // one conversion of each fixture, for the checks that only read

    // Path of a fixture's conversion inside m_dir, such as "TestData.mdb.db". The file exists only
    // after initTestCase has run.
    QString converted(const QString& fixtureName)
    {
        return m_dir.filePath(fixtureName + QStringLiteral(".db"));
    }

private slots:
    void initTestCase();
    void tablesAndRows_data();
    void tablesAndRows();
    void sameAsMdbExport_data();
    void sameAsMdbExport();
    void columnKinds();
    void unicodeText();
    void longValuesWhole();
    void nullAndEmptyStayApart();
    void exactDecimals_data();
    void exactDecimals();
    void badInputs_data();
    void badInputs();
    void damagedValue_data();
    void damagedValue();
    void damagedPageMap_data();
    void damagedPageMap();
    void staleRowCount_data();
    void staleRowCount();
    void encryptedFile_data();
    void encryptedFile();
    void unconvertibleType_data();
    void unconvertibleType();
    void symlinkedTarget();
    void existingTarget();
    void inPlaceConversionKeepsTheJetFile();
    void readOnlyFolder();
    void failureWhileWriting();
    void helpAndUsage();
};

// Converts each fixture once. A failure here aborts the whole test run, since every read-only
// check needs these files.
void TestImport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The same four fixtures are listed in sameAsMdbExport_data. A fixture added there must also
    // be converted here.
    for (const char* name : {"TestData.mdb", "test2V2003.mdb", "testAccess2_2000.mdb",
                             "testUnicodeCompV2003.mdb"}) {
        const QString source = fixture(QString::fromLatin1(name));
        QVERIFY2(QFile::exists(source), qPrintable(source));
        const QByteArray before = fileHash(source);
        const Run r = runImport({source, converted(QString::fromLatin1(name))});
        QVERIFY2(r.exitCode == 0 && !r.crashed, qPrintable(r.err));
        // Comparing hashes before and after proves the importer opened the Jet file without
        // writing to it.
        QCOMPARE(fileHash(source), before);   // the source is only read
    }
}

// Each row pairs tables[i] with columns[i] and rows[i]. The tables are listed in the order they
// were created, since tablesOf returns that order.
void TestImport::tablesAndRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("TestData") << QStringLiteral("TestData.mdb")
                              << QStringList{"DataTypeTest", "Dual", "InheritanceParent", "InheritanceChild", "Person",
                                             "Doctor", "Patient", "Parent", "Child", "GrandChild", "LinqDataTypes",
                                             "TestIdentity", "AllTypes", "TestMerge1", "TestMerge2"}
                              << QList<int>{22, 1, 3, 4, 5, 2, 2, 2, 2, 3, 11, 1, 22, 21, 21}
                              << QList<int>{2, 1, 3, 3, 4, 1, 1, 7, 17, 22, 12, 0, 14, 4, 4};
    QTest::newRow("test2V2003") << QStringLiteral("test2V2003.mdb")
                                << QStringList{"MSP_PROJECTS"} << QList<int>{74} << QList<int>{1};
    QTest::newRow("testAccess2_2000") << QStringLiteral("testAccess2_2000.mdb")
                                      << QStringList{"Table1", "Table2"} << QList<int>{11, 2} << QList<int>{2, 1};
    QTest::newRow("testUnicodeCompV2003") << QStringLiteral("testUnicodeCompV2003.mdb")
                                          << QStringList{"Table"} << QList<int>{2} << QList<int>{8};
}

// Checks the table list exactly, including order and with no extra tables. Then it checks each
// table's column and row counts as the engine reads them.
void TestImport::tablesAndRows()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, rows);

    const QString path = converted(file);
    QCOMPARE(tablesOf(path), tables);
    Engine engine;   // the program's own engine opens the file
    engine.open(path);
    for (int i = 0; i < tables.size(); ++i) {
        const Table t = readTable(engine, tables[i]);
        QCOMPARE(int(t.columns.size()), columns[i]);
        QCOMPARE(int(t.rows.size()), rows[i]);
    }
}

// One data row per fixture, named after the file.
void TestImport::sameAsMdbExport_data()
{
    QTest::addColumn<QString>("file");
    for (const char* name : {"TestData.mdb", "test2V2003.mdb", "testAccess2_2000.mdb",
                             "testUnicodeCompV2003.mdb"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Every value of every table, in the same row order, as mdb-export prints the
// source (it reads through the same library, but not through the importer).
void TestImport::sameAsMdbExport()
{
    QFETCH(QString, file);
    // Without mdb-export the comparison is skipped, not failed.
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (mdbExport.isEmpty())
        QSKIP("mdb-export is not installed");

    Engine engine;
    engine.open(converted(file));
    for (const QString& name : tablesOf(converted(file))) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // UTF-8 output makes the exported text comparable byte for byte with the converted text.
        env.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
        p.setProcessEnvironment(env);
        // Reads the original fixture, not the conversion. Nulls come out as the bare NULL marker,
        // binary as hex, and dates in the "yyyy-MM-dd HH:mm:ss" form that compareWithExport
        // parses.
        p.start(mdbExport, {"-0", "NULL", "-b", "hex", "-T", "%Y-%m-%d %H:%M:%S", "-D", "%Y-%m-%d %H:%M:%S", fixture(file), name});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QList<CsvField>> csv = parseCsv(p.readAllStandardOutput());
        QVERIFY(!csv.isEmpty());

        const Table t = readTable(engine, name);
        // The first CSV line is the header, so there is one line more than there are rows.
        QCOMPARE(csv.size() - 1, qsizetype(t.rows.size()));
        QCOMPARE(csv[0].size(), qsizetype(t.columns.size()));
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            QCOMPARE(t.columns[c].name, QString::fromUtf8(csv[0][qsizetype(c)].text));
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            // Row r of the table is CSV line r + 1, so this also checks that row order is kept.
            const QList<CsvField>& line = csv[qsizetype(r) + 1];
            QCOMPARE(line.size(), qsizetype(t.columns.size()));
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                const QString difference = compareWithExport(t.rows[r].values[c], t.columns[c].kind,
                                                             line[qsizetype(c)]);
                // The message names table, 1-based row and column, so one failing cell shows
                // exactly where the difference is.
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1 row %2 column %3: %4").arg(name).arg(r + 1).arg(t.columns[c].name, difference)));
            }
        }
    }
}

// The kind the program reports for each Jet column type, and AutoNumber told
// from a plain Long Integer.
void TestImport::columnKinds()
{
    Engine engine;
    engine.open(converted(QStringLiteral("TestData.mdb")));
    const Table types = readTable(engine, QStringLiteral("DataTypeTest"));
    const Table all = readTable(engine, QStringLiteral("AllTypes"));
    const Table linq = readTable(engine, QStringLiteral("LinqDataTypes"));
    const Table person = readTable(engine, QStringLiteral("Person"));

    // Holds references into the Tables above, so those locals must outlive the loop.
    const struct {
        const Table& table;
        const char* column;
        ColumnKind kind;
    } expected[] = {
        {types, "DataTypeID", ColumnKind::AutoInc},      // AutoNumber
        {types, "Byte_", ColumnKind::Word},              // Byte
        {types, "Int16_", ColumnKind::SmallInt},         // Integer
        {types, "Int32_", ColumnKind::Integer},          // Long Integer
        {types, "String_", ColumnKind::WideString},      // Text(50)
        {types, "Xml_", ColumnKind::Memo},               // Memo
        {types, "Binary_", ColumnKind::Blob},            // OLE Object
        {types, "Money_", ColumnKind::BCD},              // Currency
        {types, "Double_", ColumnKind::Float},           // Double
        {types, "Single_", ColumnKind::Float},           // Single
        {types, "DateTime_", ColumnKind::DateTime},      // Date/Time
        {types, "Guid_", ColumnKind::Guid},              // Replication ID
        {linq, "BoolValue", ColumnKind::Boolean},        // Yes/No
        {linq, "MoneyValue", ColumnKind::BCD},           // Decimal(10,4)
        {linq, "ID", ColumnKind::Integer},               // Long Integer, no AutoNumber
        {all, "binaryDataType", ColumnKind::VarBytes},   // Binary
        {all, "ID", ColumnKind::AutoInc},
        {person, "PersonID", ColumnKind::AutoInc},
    };
    // A missing column fails by name before its kind is checked, so c is never read as null.
    for (const auto& e : expected) {
        const ColumnInfo* c = findColumn(e.table, QString::fromLatin1(e.column));
        QVERIFY2(c, e.column);
        QVERIFY2(c->kind == e.kind, qPrintable(QStringLiteral("%1: %2 where %3 was expected").arg(QString::fromLatin1(e.column), kindName(c->kind), kindName(e.kind))));
    }
    // A name field of the program accepts Text, a description Memo, a portrait OLE.
    QVERIFY(accepts(FieldKind::WideString, findColumn(types, QStringLiteral("String_"))->kind));
    QVERIFY(accepts(FieldKind::Memo, findColumn(types, QStringLiteral("Xml_"))->kind));
    QVERIFY(accepts(FieldKind::Blob, findColumn(types, QStringLiteral("Binary_"))->kind));
    QVERIFY(accepts(FieldKind::Integer, findColumn(types, QStringLiteral("DataTypeID"))->kind));

    Engine unicode;
    unicode.open(converted(QStringLiteral("testUnicodeCompV2003.mdb")));
    // The first column of the Unicode fixture's table must also come out as AutoInc.
    QCOMPARE(unicode.columns(QStringLiteral("Table")).front().kind, ColumnKind::AutoInc);
}

// Compressed and plain Jet 4 text, read with an environment that asks libmdb
// for another character set: text still arrives as UTF-8.
void TestImport::unicodeText()
{
    // Sets both spellings of the libmdb charset variable and the C locale. The check is that
    // converted text is still UTF-8 despite them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MDBICONV"), QStringLiteral("ISO-8859-1"));
    env.insert(QStringLiteral("MDB_ICONV"), QStringLiteral("ISO-8859-1"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    const QString target = m_dir.filePath(QStringLiteral("unicode-in-C-locale.db"));
    const Run r = runImport({fixture(QStringLiteral("testUnicodeCompV2003.mdb")), target}, {}, {}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    Engine engine;
    engine.open(target);
    const Table t = readTable(engine, QStringLiteral("Table"));
    QString latin1;
    // U+0001 to U+00FF, 255 characters: the expected text of the eighth row.
    for (int c = 1; c <= 255; ++c)
        latin1 += QChar(c);
    const QStringList expected{
        QStringLiteral("only ascii chars"), QStringLiteral("ääkkösiä"), QStringLiteral("Мир"),
        // with the polytonic accents U+1F79 and U+1F7B as stored, not U+03CC and U+03CD
        QStringLiteral("ϰαὶ τ\u1F79τ' ἐγὼ Κ\u1F7Bϰλωπα"), QStringLiteral("漢字仮名交じり文"),
        cell(t, 5, QStringLiteral("Unicode")).toString(),   // control characters, checked below
        QStringLiteral("ümlaut"), latin1};
    // Eight rows, and their IDs run 1 to 8 in order, which also shows row order was kept.
    QCOMPARE(int(t.rows.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(cell(t, i, QStringLiteral("ID")).toInteger(), i + 1);
        QCOMPARE(cell(t, i, QStringLiteral("Unicode")).toString(), expected[i]);
    }
    QVERIFY(cell(t, 5, QStringLiteral("Unicode")).toString().contains(QStringLiteral("¥")));

    Engine access;
    access.open(converted(QStringLiteral("testAccess2_2000.mdb")));
    QCOMPARE(cell(readTable(access, QStringLiteral("Table1")), 1, QStringLiteral("ShortTextField")).toString(),
             QStringLiteral("普林斯顿大学"));
    Engine data;
    data.open(converted(QStringLiteral("TestData.mdb")));
    const Table person = readTable(data, QStringLiteral("Person"));
    QCOMPARE(cell(person, 3, QStringLiteral("FirstName")).toString(), QStringLiteral("Jürgen"));
    QCOMPARE(cell(person, 3, QStringLiteral("LastName")).toString(), QStringLiteral("König"));
    Engine project;
    project.open(converted(QStringLiteral("test2V2003.mdb")));
    QCOMPARE(cell(readTable(project, QStringLiteral("MSP_PROJECTS")), 0,
                  QStringLiteral("PROJ_OPT_CURRENCY_SYMBOL"))
                 .toString(),
             QStringLiteral("£"));
}

// Memo and OLE values inline in the row, on one long-value page, and on a
// chain of pages, each at its full length and byte for byte.
void TestImport::longValuesWhole()
{
    Engine access;
    access.open(converted(QStringLiteral("testAccess2_2000.mdb")));
    const Table t1 = readTable(access, QStringLiteral("Table1"));
    QCOMPARE(cell(t1, 0, QStringLiteral("PlainTextMemo")).toString(), QStringLiteral("red and brown"));
    QCOMPARE(cell(t1, 0, QStringLiteral("RichTextMemo")).toString(),
             QStringLiteral("<div><strong>fox</strong> jumped</div>"));
    QCOMPARE(cell(t1, 0, QStringLiteral("RichTextField")).toString(),
             QStringLiteral("<div><font color=\"#333333\">over the <strong>bold </strong><em>italic"
                            "</em> dog</font></div>"));
    const QByteArray ole = cell(t1, 0, QStringLiteral("OLEObject")).rawBytes();
    // 121036 bytes exactly, so no page of the chain was dropped or repeated.
    QCOMPARE(ole.size(), 121036);   // a chain of long-value pages
    QVERIFY(ole.contains("Word.Document.12"));
    // The compound-file signature inside the OLE value shows its binary content survived intact.
    QVERIFY(ole.contains(QByteArray::fromHex("d0cf11e0a1b11ae1")));   // the embedded compound file

    Engine project;
    project.open(converted(QStringLiteral("test2V2003.mdb")));
    const Table p = readTable(project, QStringLiteral("MSP_PROJECTS"));
    const QString author = cell(p, 0, QStringLiteral("PROJ_PROP_AUTHOR")).toString();
    // 348 characters, read from one long-value page.
    QCOMPARE(author.size(), 348);   // one long-value page
    QCOMPARE(cell(p, 0, QStringLiteral("PROJ_PROP_TITLE")).toString(), QStringLiteral("Project1"));
    QCOMPARE(cell(p, 0, QStringLiteral("PROJ_INFO_CAL_NAME")).toString(), QStringLiteral("Standard"));
    // A binary value of 22970 bytes must also arrive at full length.
    QCOMPARE(cell(p, 0, QStringLiteral("RESERVED_BINARY_DATA")).rawBytes().size(), 22970);

    Engine data;
    data.open(converted(QStringLiteral("TestData.mdb")));
    const Table types = readTable(data, QStringLiteral("DataTypeTest"));
    // Small values stored inline in the row: four bytes and a UTF-16 stream of "12345678".
    QCOMPARE(cell(types, 1, QStringLiteral("Binary_")).rawBytes(), QByteArray::fromHex("01000000"));
    QCOMPARE(cell(types, 1, QStringLiteral("Stream_")).rawBytes(),
             QByteArray::fromHex("31003200330034003500360037003800"));
    QCOMPARE(cell(readTable(data, QStringLiteral("LinqDataTypes")), 0, QStringLiteral("BinaryValue")).rawBytes(),
             QByteArray::fromHex("0102030405"));
}

// Empty text and NULL must stay different through the conversion.
void TestImport::nullAndEmptyStayApart()
{
    Engine access;
    access.open(converted(QStringLiteral("testAccess2_2000.mdb")));
    const Table t1 = readTable(access, QStringLiteral("Table1"));
    const Value plain = cell(t1, 1, QStringLiteral("PlainTextMemo"));
    // Row 2's plain memo is '' — a Text value with no bytes, not NULL.
    QCOMPARE(plain.type(), Value::Type::Text);   // ''
    QVERIFY(plain.rawBytes().isEmpty());
    // The same row's other long-value columns are NULL, not empty.
    for (const char* column : {"RichTextMemo", "RichTextField", "HyperLinkField", "OLEObject"})
        QVERIFY2(cell(t1, 1, QString::fromLatin1(column)).isNull(), column);

    Engine data;
    data.open(converted(QStringLiteral("TestData.mdb")));
    const Table linq = readTable(data, QStringLiteral("LinqDataTypes"));
    // Rows 1 to 3 of StringValue hold NULL, '' and "1" respectively.
    QVERIFY(cell(linq, 0, QStringLiteral("StringValue")).isNull());
    QCOMPARE(cell(linq, 1, QStringLiteral("StringValue")).type(), Value::Type::Text);
    QVERIFY(cell(linq, 1, QStringLiteral("StringValue")).rawBytes().isEmpty());
    QCOMPARE(cell(linq, 2, QStringLiteral("StringValue")).toString(), QStringLiteral("1"));
}

// Each row gives a value's sign, magnitude and scale, and the exact text expected from decoding
// it.
void TestImport::exactDecimals_data()
{
    QTest::addColumn<bool>("currency");
    QTest::addColumn<bool>("negative");
    // The magnitude is a decimal string because it reaches 2^96 − 1, beyond any 64-bit integer.
    QTest::addColumn<QString>("magnitude");   // Decimal: the unscaled whole number; Currency: ten-thousandths
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");

    // Twenty-eight nines, the most digits a Decimal holds.
    const QString nines28 = QString(28, u'9');
    QTest::newRow("28 digits, scale 0") << false << false << nines28 << 0 << nines28;
    QTest::newRow("28 digits, scale 28") << false << false << nines28 << 28
                                         << QStringLiteral("0.") + nines28;
    QTest::newRow("28 digits, negative, scale 10")
        << false << true << nines28 << 10 << QStringLiteral("-999999999999999999.9999999999");
    // A double would round this to 100000000. The expected text keeps all ten decimals.
    QTest::newRow("beyond a double, rounding up")
        << false << false << "999999999999999999" << 10 << "99999999.9999999999";
    QTest::newRow("beyond a double") << false << false << "123456789012345678" << 10
                                     << "12345678.9012345678";
    QTest::newRow("beyond a double, negative") << false << true << "123456789012345678" << 10
                                               << "-12345678.9012345678";
    QTest::newRow("scale 0") << false << false << "123" << 0 << "123";
    QTest::newRow("zero, scale 4") << false << false << "0" << 4 << "0.0000";
    // A negative sign on a zero magnitude still prints "0.00", with no minus.
    QTest::newRow("negative zero") << false << true << "0" << 2 << "0.00";
    QTest::newRow("below one") << false << true << "5" << 3 << "-0.005";
    QTest::newRow("trailing zeros kept") << false << false << "1500" << 3 << "1.500";
    QTest::newRow("2^53 - 1") << false << false << "9007199254740991" << 0 << "9007199254740991";
    // 2^53 + 1 is the first integer a double cannot hold, so a lossy path would print ...992.
    QTest::newRow("2^53 + 1") << false << false << "9007199254740993" << 0 << "9007199254740993";
    QTest::newRow("2^63 - 1") << false << false << "9223372036854775807" << 0 << "9223372036854775807";
    QTest::newRow("2^63") << false << false << "9223372036854775808" << 0 << "9223372036854775808";
    QTest::newRow("-(2^63 + 1)") << false << true << "9223372036854775809" << 0
                                 << "-9223372036854775809";
    QTest::newRow("2^64") << false << false << "18446744073709551616" << 0 << "18446744073709551616";
    QTest::newRow("2^96 - 1") << false << false << "79228162514264337593543950335" << 0
                              << "79228162514264337593543950335";

    QTest::newRow("currency 0") << true << false << "0" << 4 << "0.0000";
    QTest::newRow("currency 4 decimals") << true << false << "123400" << 4 << "12.3400";
    QTest::newRow("currency -0.0001") << true << true << "1" << 4 << "-0.0001";
    // Currency is a 64-bit count of ten-thousandths, so 9007199254740993 gives 900719925474.0993.
    QTest::newRow("currency 2^53 + 1") << true << false << "9007199254740993" << 4
                                       << "900719925474.0993";
    // The int64 limits: 9223372036854775807 / 10^4 gives 922337203685477.5807.
    QTest::newRow("currency largest") << true << false << "9223372036854775807" << 4
                                      << "922337203685477.5807";
    QTest::newRow("currency smallest") << true << true << "9223372036854775808" << 4
                                       << "-922337203685477.5808";
}

// Currency and Decimal values as exact decimal text: decoded from their bytes,
// written into the new file and read back by the program's engine unchanged
// (a numeric affinity would round them to a double), in a column the program
// still takes for a BCD.
void TestImport::exactDecimals()
{
    QFETCH(bool, currency);
    QFETCH(bool, negative);
    QFETCH(QString, magnitude);
    QFETCH(int, scale);
    QFETCH(QString, text);

    // Parses the decimal magnitude into 128 bits. The rows hold digits only.
    unsigned __int128 m = 0;
    for (QChar c : magnitude)
        m = m * 10 + unsigned(c.unicode() - u'0');
    std::string decoded;
    if (currency) {
        const auto u = std::uint64_t(m);
        // Negates in two's complement. Magnitude 1 becomes all ones, which is −1 and prints
        // "-0.0001". 2^63 becomes INT64_MIN, the "currency smallest" row.
        decoded = jet::currencyText(negative ? std::int64_t(~u + 1) : std::int64_t(u));
    } else {
        // A sign byte, then four 32-bit words, most significant first, each little-endian.
        unsigned char bytes[17] = {static_cast<unsigned char>(negative ? 0x80 : 0x00)};
        for (int word = 0; word < 4; ++word)
            for (int b = 0; b < 4; ++b)
                bytes[1 + 4 * word + b] = static_cast<unsigned char>(m >> (32 * (3 - word) + 8 * b));
        decoded = jet::numericText(bytes, scale);
    }
    QCOMPARE(QString::fromStdString(decoded), text);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("decimals.db"));
    // Creates the empty file at the path before the SqliteTarget opens it.
    QFile(path).open(QIODevice::WriteOnly);
    jet::TableInfo info;
    info.name = "T";
    jet::Column column;
    column.name = "V";
    // Precision 28 and the row's scale describe the column. The decoded text is what the target
    // stores.
    column.type = currency ? jet::ColumnType::Currency : jet::ColumnType::Decimal;
    column.precision = 28;
    column.scale = scale;
    info.columns = {column};
    jet::Cell cell;
    // The cell carries the decoded text as a Text kind, the way the importer passes decimals on.
    cell.kind = jet::Cell::Kind::Text;
    cell.bytes = decoded;
    try {
        SqliteTarget target(path.toStdString());
        target.createTable(info);
        target.insert({cell});
        // finish is called after the insert, and before the engine opens the file.
        target.finish({{"T", 1, 1}});
    } catch (const ImportError& e) {
        QFAIL(e.what());
    }
    Engine engine;
    engine.open(path);
    const Table t = readTable(engine, QStringLiteral("T"));
    // The column must still read back as BCD, and its value as Text rather than a number, with the
    // exact digits.
    QCOMPARE(t.columns.front().kind, ColumnKind::BCD);
    const Value v = t.rows.front().values.front();
    QCOMPARE(v.type(), Value::Type::Text);
    QCOMPARE(QString::fromUtf8(v.rawBytes()), text);
}

void TestImport::badInputs_data()
{
    // `kind` selects how the source file is built, and `message` is a phrase the error text must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("text file") << "text"
                               << "is not a Microsoft Jet database";
    QTest::newRow("empty file") << "empty"
                                << "is empty";
    QTest::newRow("missing file") << "missing"
                                  << "does not exist";
    QTest::newRow("SQLite file") << "sqlite"
                                 << "is already an SQLite database";
    QTest::newRow("cut inside a page") << "cut-inside-page"
                                       << "is truncated";
    QTest::newRow("last data pages missing") << "cut-at-page"
                                             << "is truncated";
    QTest::newRow("list of tables missing") << "cut-early"
                                            << "is truncated";
}

// Each fails with its reason and leaves nothing behind in the target's folder.
void TestImport::badInputs()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    // Each row gets a fresh folder, so strayFiles sees only what this run left.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("kestuva.mdb"));
    QByteArray bytes;
    if (kind.startsWith(u"cut")) {
        QFile f(fixture(QStringLiteral("testAccess2_2000.mdb")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        // 100000 bytes ends 1696 bytes into page 24 (24 × 4096 = 98304). 70 × 4096 ends exactly on
        // a page boundary. 4 × 4096 keeps only pages 0 to 3.
        const qsizetype size = kind == u"cut-inside-page" ? 100000
            : kind == u"cut-at-page"                      ? 70 * 4096
                                                          : 4 * 4096;
        bytes.truncate(size);
    } else if (kind == u"text") {
        bytes = "PADISAH;DONEM\nOsman I;Kurulus\n";
    } else if (kind == u"sqlite") {
        // Writes a real SQLite database at the source path, so the importer must recognise it
        // rather than report a damaged Jet file.
        sqlite::Connection(source.toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
            .exec("CREATE TABLE DONEM (DONEM VARCHAR(50))");
    }
    // "missing" writes nothing, and "sqlite" already has its file. Every other kind writes
    // `bytes`, which stays empty for "empty".
    if (kind != u"missing" && kind != u"sqlite") {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    const Run r = runImport({source, dir.filePath(QStringLiteral("kestuva.dat"))});
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The target must not exist after the failure, and the source must be the only file left.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("kestuva.dat"))));
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("kestuva.mdb")}), QStringList());
}

void TestImport::damagedValue_data()
{
    QTest::addColumn<QString>("file");
    // The 32-bit length-and-flags word stored before the long value, which the test searches for
    // in the raw file.
    QTest::addColumn<quint32>("header");   // a long value's length and flags, as stored
    QTest::addColumn<quint32>("damaged");
    QTest::addColumn<QString>("message");

    // Table1.OLEObject, row 1: 121,036 bytes on a chain of pages.
    QTest::newRow("page chain shorter than its header")
        << "testAccess2_2000.mdb" << 121036u << 121037u
        << "Table 'Table1', row 1, column 'OLEObject': the value's header records 121037 bytes, "
           "but 121036 could be read";
    QTest::newRow("page chain longer than its header")
        << "testAccess2_2000.mdb" << 121036u << 121035u
        << "the value's header records 121035 bytes, but 121036 could be read";
    // MSP_PROJECTS.PROJ_PROP_AUTHOR: 348 characters (696 bytes) on one page.
    QTest::newRow("memo on one page")
        << "test2V2003.mdb" << (696u | 0x40000000u) << (697u | 0x40000000u)
        << "column 'PROJ_PROP_AUTHOR': the value's header records 697 bytes, but 696 could be read";
}

// A Memo or OLE value whose stored length does not match its data: the
// conversion fails on it by name instead of copying a part.
void TestImport::damagedValue()
{
    QFETCH(QString, file);
    QFETCH(quint32, header);
    QFETCH(quint32, damaged);
    QFETCH(QString, message);

    QFile f(fixture(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Little-endian bytes of a 32-bit word, for searching and patching.
    auto le = [](quint32 v) {
        const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
        return QByteArray(b, 4);
    };
    const qsizetype at = bytes.indexOf(le(header));
    // The word must be found, and not at offset 0.
    QVERIFY(at > 0);
    // A second occurrence would leave it unclear which bytes are the header, so the test insists
    // on exactly one.
    QCOMPARE(bytes.indexOf(le(header), at + 1), -1);   // found once: this value's header
    bytes.replace(at, 4, le(damaged));

    QTemporaryDir dir;
    const QString source = writeDamaged(dir, bytes);
    QVERIFY(!source.isEmpty());
    const Run r = runImport({source, dir.filePath(QStringLiteral("kestuva.dat"))});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Only damaged.mdb may remain: neither the target nor any half-written file.
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("damaged.mdb")}), QStringList());
}

void TestImport::damagedPageMap_data()
{
    QTest::addColumn<QString>("damage");
    // For "usage-row", n counts from the map page's last row. For "usage-length" and
    // "free-length", n is the map's new length in bytes.
    QTest::addColumn<int>("n");   // a length, or a row number counted from the page's last row
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // The Jet reader took each of the refused maps as it stood: a row number
    // past the page's rows crashed it; a flagged start or a map shorter than
    // its own header (5 bytes) sent it reading outside the page.
    QTest::newRow("usage map on row 254 of a page of 14")
        << "usage-row" << 254 - 13 << 1
        << "The page map of table 'Table1' is damaged (page 38 has no row 254)";
    QTest::newRow("usage map one row past the page's last")
        << "usage-row" << 1 << 1 << "The page map of table 'Table1' is damaged (page 38 has no row 14)";
    // On the page's last row: another table's map, read as this one's.
    QTest::newRow("usage map on the page's last row")
        << "usage-row" << 0 << 1 << "The table 'Table1' records 2 rows, but 0 could be read";
    QTest::newRow("usage map's row start flagged")
        << "usage-flag" << 0 << 1
        << "The page map of table 'Table1' is damaged (its row on page 38 lies outside the page)";
    QTest::newRow("usage map of 3 bytes")
        << "usage-length" << 3 << 1 << "The page map of table 'Table1' is damaged (it is 3 bytes long)";
    QTest::newRow("usage map of 4 bytes")
        << "usage-length" << 4 << 1 << "The page map of table 'Table1' is damaged (it is 4 bytes long)";
    // A whole header and no pages: taken, and the rows then cannot be found.
    QTest::newRow("usage map of 5 bytes")
        << "usage-length" << 5 << 1 << "The table 'Table1' records 2 rows, but 0 could be read";
    QTest::newRow("usage map listing a page past the end")
        << "usage-pages" << 0 << 1
        << "is truncated: it ends after page 102, but page 8388607 is needed to read table 'Table1'";
    // Only writers use the free-space map; an empty one changes nothing, one
    // that ends before it starts is refused.
    QTest::newRow("free-space map of 0 bytes") << "free-length" << 0 << 0 << "";
    QTest::newRow("free-space map of -1 bytes")
        << "free-length" << -1 << 1
        << "The page map of table 'Table1' is damaged (its row on page 38 lies outside the page)";
}

// The maps that tell where a table's pages are, damaged in the ways the Jet
// reader would follow out of its buffers; each is refused by name.
void TestImport::damagedPageMap()
{
    QFETCH(QString, damage);
    QFETCH(int, n);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QFile f(fixture(QStringLiteral("testAccess2_2000.mdb")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Little-endian readers and writers over the whole file copy. put32 writes two 16-bit halves.
    const auto u8 = [&](qsizetype at) { return quint8(bytes[at]); };
    const auto le16 = [&](qsizetype at) { return quint32(u8(at) | u8(at + 1) << 8); };
    const auto le32 = [&](qsizetype at) { return le16(at) | le16(at + 2) << 16; };
    const auto put16 = [&](qsizetype at, quint32 v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8 & 0xFF);
    };
    const auto put32 = [&](qsizetype at, quint32 v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // Jet 4: 4 KiB pages; a table definition holds the row of its usage map
    // at 55 and of its free-space map at 59; a page's row offsets start at 14.
    constexpr qsizetype page = 4096;
    constexpr qsizetype table1 = 37;   // the definition of the first user table, Table1
    // Confirms the fixture's layout before patching it: page 37 starts with byte 2, and its usage
    // map sits on page 38. A different fixture fails here instead of being damaged in the wrong
    // place.
    QCOMPARE(u8(table1 * page), quint8(2));
    // A map reference packs a page number in the upper 24 bits and a row in the low 8.
    const quint32 usage = le32(table1 * page + 55);
    const quint32 free = le32(table1 * page + 59);
    QCOMPARE(usage >> 8, 38u);
    // Where a row's 2-byte start offset is kept. Row r of page 38 sits at 38 × 4096 + 14 + 2r.
    const auto rowStartAt = [&](quint32 pageRow) {
        return qsizetype(pageRow >> 8) * page + 14 + 2 * qsizetype(pageRow & 0xFF);
    };
    // A row ends where the row before it starts. Row 0 ends at the page's end. The mask 0x1FFF
    // keeps the 13 offset bits and drops the flag bits.
    const auto rowEnd = [&](quint32 pageRow) {
        return (pageRow & 0xFF) == 0 ? quint32(page) : le16(rowStartAt(pageRow) - 2) & 0x1FFF;
    };

    // The page's row count is at offset 12. The map page must hold 14 rows, as the data rows
    // expect.
    const quint32 rowsOnMapPage = le16((usage >> 8) * page + 12);
    QCOMPARE(rowsOnMapPage, 14u);

    if (damage == u"usage-row") {
        // Keeps the page and replaces the row byte, so the map points at another row of the same
        // page.
        put32(table1 * page + 55, (usage & ~0xFFu) | quint32(int(rowsOnMapPage) - 1 + n));
    } else if (damage == u"usage-flag") {
        // Sets bit 0x4000 in the row's start offset.
        put16(rowStartAt(usage), le16(rowStartAt(usage)) | 0x4000);
    } else if (damage == u"usage-length") {
        // Moves the row's start so it is exactly n bytes long. For example, n = 3 leaves three
        // bytes before rowEnd.
        const quint32 start = rowEnd(usage) - quint32(n);
        put16(rowStartAt(usage), start);
        bytes[qsizetype(usage >> 8) * page + start] = 0;   // a map of the first kind
    } else if (damage == u"usage-pages") {
        // Points at the map's first byte: the map page's start plus the row's offset.
        const qsizetype map = qsizetype(usage >> 8) * page + le16(rowStartAt(usage));
        bytes[map] = 1;   // a map of the second kind: a list of map pages
        // Lists page 0x7FFFFF = 8388607, which the expected message names.
        put32(map + 1, 0x7FFFFF);
    } else if (damage == u"free-length") {
        // With n = 0 the free-space map is empty. With n = −1 its start lies one byte after its
        // end.
        put16(rowStartAt(free), quint32(int(rowEnd(free)) - n));
    }

    QTemporaryDir dir;
    const QString source = writeDamaged(dir, bytes);
    QVERIFY(!source.isEmpty());
    const QString target = dir.filePath(QStringLiteral("kestuva.dat"));
    const Run r = runImport({source, target});
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The target exists only when the run succeeds.
    QCOMPARE(QFile::exists(target), exitCode == 0);
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("damaged.mdb"), QStringLiteral("kestuva.dat")}),
             QStringList());
}

void TestImport::staleRowCount_data()
{
    // Byte offset of the definition whose row count is overwritten: either Table1 or the list of
    // tables.
    QTest::addColumn<qsizetype>("definition");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<bool>("mapLost");   // Table1's page map made empty: its rows cannot be found
    QTest::addColumn<QString>("message");

    // Table1 has 2 rows, the list of tables 27 (with system objects).
    QTest::newRow("1 recorded, 2 on the pages")
        << kTable1 << 1 << false
        << "warning: The table 'Table1' records 1 row, but its pages hold 2: the count in the "
           "file is out of date; all 2 were read.";
    QTest::newRow("0 recorded, 2 on the pages")
        << kTable1 << 0 << false << "warning: The table 'Table1' records 0 rows, but its pages hold 2";
    QTest::newRow("3 recorded, 2 on the pages")
        << kTable1 << 3 << false << "warning: The table 'Table1' records 3 rows, but its pages hold 2";
    QTest::newRow("1000 recorded, 2 on the pages")
        << kTable1 << 1000 << false << "warning: The table 'Table1' records 1000 rows, but its pages hold 2";
    QTest::newRow("list of tables, 28 recorded, 27 on the pages")
        << kObjects << 28 << false
        << "warning: The table 'MSysObjects' records 28 rows, but its pages hold 27";
    QTest::newRow("list of tables, 26 recorded, 27 on the pages")
        << kObjects << 26 << false
        << "warning: The table 'MSysObjects' records 26 rows, but its pages hold 27";
    // Rows that are on the table's pages but cannot be found stay an error,
    // whatever the count says.
    QTest::newRow("2 recorded, page map lost")
        << kTable1 << 2 << true << "The table 'Table1' records 2 rows, but 0 could be read";
    QTest::newRow("3 recorded, page map lost")
        << kTable1 << 3 << true << "The table 'Table1' records 3 rows, but 0 could be read";
    QTest::newRow("1 recorded, page map lost")
        << kTable1 << 1 << true << "The table 'Table1' records 1 row, but 0 could be read";
}

// A table's recorded row count that differs from the rows on its pages is out
// of date (Jet keeps it loosely): the rows are copied, with a warning; rows
// that cannot be found are still refused.
void TestImport::staleRowCount()
{
    QFETCH(qsizetype, definition);
    QFETCH(int, recorded);
    QFETCH(bool, mapLost);
    QFETCH(QString, message);

    QByteArray bytes = fixtureBytes(QStringLiteral("testAccess2_2000.mdb"));
    // Confirms the stored counts, 2 and 27, before overwriting one of them at offset 16.
    QCOMPARE(get32(bytes, kTable1 + 16), 2u);
    QCOMPARE(get32(bytes, kObjects + 16), 27u);
    put32(bytes, definition + 16, quint32(recorded));
    if (mapLost) {
        // The map's row becomes a 5-byte header without pages.
        const quint32 usage = get32(bytes, kTable1 + 55);
        const qsizetype offsets = qsizetype(usage >> 8) * kPage + 14;
        const qsizetype row = usage & 0xFF;
        // Row 0 ends at the page's end. Otherwise the previous row's offset, masked to 13 bits, is
        // the end.
        const quint32 end = row == 0 ? quint32(kPage) : (get32(bytes, offsets + 2 * row - 2) & 0x1FFF);
        bytes[offsets + 2 * row] = char((end - 5) & 0xFF);
        bytes[offsets + 2 * row + 1] = char((end - 5) >> 8);
        // A first byte of 0 marks the map's first kind, with no pages after its header.
        bytes[qsizetype(usage >> 8) * kPage + end - 5] = 0;
    }
    QTemporaryDir dir;
    const QString source = writeDamaged(dir, bytes);
    const QString target = dir.filePath(QStringLiteral("kestuva.dat"));
    // --quiet still lets the warning through on stderr.
    const Run r = runImport({QStringLiteral("--quiet"), source, target});
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (mapLost) {
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!QFile::exists(target));
    } else {
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A stale count gives exactly one warning, all rows are copied, and only the two user
        // tables appear in the target.
        QCOMPARE(r.err.count(QStringLiteral("warning:")), 1);
        Engine engine;
        engine.open(target);
        QCOMPARE(int(readTable(engine, QStringLiteral("Table1")).rows.size()), 2);
        QCOMPARE(tablesOf(target), (QStringList{QStringLiteral("Table1"), QStringLiteral("Table2")}));
    }
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("damaged.mdb"), QStringLiteral("kestuva.dat")}),
             QStringList());
}

void TestImport::encryptedFile_data()
{
    // true also encodes the header's key field; false leaves the header as it was.
    QTest::addColumn<bool>("jetKey");
    QTest::newRow("Jet's own encoding, with its key in the header") << true;
    QTest::newRow("no key, every page but the header noise") << false;
}

// An encrypted file is named as such, not as damaged, and leaves nothing.
void TestImport::encryptedFile()
{
    QFETCH(bool, jetKey);
    QByteArray bytes = fixtureBytes(QStringLiteral("testAccess2_2000.mdb"));
    QVERIFY(!bytes.isEmpty());
    // The key used to encode the pages below.
    const quint32 key = 0x5EC12E7u;
    if (jetKey)
        put32(bytes, 0x3E, get32(bytes, 0x3E) ^ key);   // the header's key, itself encoded
    // Page 0 stays plain. Each later whole page is encoded with RC4 under a 4-byte little-endian
    // key: the key XORed with the page number. A partial last page would be left alone.
    for (qsizetype page = 1; page < bytes.size() / kPage; ++page) {
        const quint32 pageKey = key ^ quint32(page);
        const unsigned char k[4] = {static_cast<unsigned char>(pageKey), static_cast<unsigned char>(pageKey >> 8),
                                    static_cast<unsigned char>(pageKey >> 16),
                                    static_cast<unsigned char>(pageKey >> 24)};
        rc4(k, 4, bytes.data() + page * kPage, kPage);
    }
    QTemporaryDir dir;
    const QString source = writeDamaged(dir, bytes);
    const Run r = runImport({source, dir.filePath(QStringLiteral("kestuva.dat"))});
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.exitCode, 1);
    // The file must be called encrypted, and the message must not fall back to calling it damaged.
    QVERIFY2(r.err.contains(QStringLiteral("damaged.mdb' is encrypted")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("is damaged")), qPrintable(r.err));
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("damaged.mdb")}), QStringList());
}

void TestImport::unconvertibleType_data()
{
    // The raw type code written into the first column's definition.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("Complex") << 0x12 << "Complex (an Attachment, a multi-valued field";
    QTest::newRow("Large Number") << 0x13 << "Large Number";
    QTest::newRow("Date/Time Extended") << 0x14 << "Date/Time Extended";
    QTest::newRow("unknown") << 0x11 << "unknown (type code 17)";
}

// A column of a type the importer cannot convert is named by table, column
// and the type's own name.
void TestImport::unconvertibleType()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QByteArray bytes = fixtureBytes(QStringLiteral("testAccess2_2000.mdb"));
    // Confirms that byte 87 of Table1's definition is 0x04 before overwriting it, so the patch
    // hits the ID column's type.
    QCOMPARE(quint8(bytes[kTable1 + 87]), quint8(0x04));   // ID, a Long Integer
    bytes[kTable1 + 87] = char(type);
    QTemporaryDir dir;
    const QString source = writeDamaged(dir, bytes);
    const Run r = runImport({source, dir.filePath(QStringLiteral("kestuva.dat"))});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The column 'ID' of table 'Table1' has a type that cannot "
                                           "be converted: ")
                            + name),
             qPrintable(r.err));
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("damaged.mdb")}), QStringList());
}

// kestuva.dat as a symbolic link to the content elsewhere: the file it leads
// to is converted in its own folder, its backup beside it, and the link stays.
void TestImport::symlinkedTarget()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("content")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("run")));
    const QString real = dir.filePath(QStringLiteral("content/tarih.mdb"));
    const QString link = dir.filePath(QStringLiteral("run/kestuva.dat"));
    const QString jet = fixture(QStringLiteral("testAccess2_2000.mdb"));
    QVERIFY(QFile::copy(jet, real));
    // A relative link, resolved from run/, to the content folder.
    QVERIFY(QFile::link(QStringLiteral("../content/tarih.mdb"), link));

    // A single argument, run from run/: the file converts in place through the link.
    Run r = runImport({QStringLiteral("kestuva.dat")}, dir.filePath(QStringLiteral("run")));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The link still leads to the same file, now converted.
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(tablesOf(link), (QStringList{QStringLiteral("Table1"), QStringLiteral("Table2")}));
    // The Jet content is kept as tarih.mdb.bak beside the real file, as a plain file rather than a
    // link.
    QCOMPARE(fileHash(real + QStringLiteral(".bak")), fileHash(jet));
    QVERIFY(!QFileInfo(real + QStringLiteral(".bak")).isSymLink());
    QCOMPARE(strayFiles(dir.filePath(QStringLiteral("run")), {QStringLiteral("kestuva.dat")}), QStringList());
    QCOMPARE(strayFiles(dir.filePath(QStringLiteral("content")),
                        {QStringLiteral("tarih.mdb"), QStringLiteral("tarih.mdb.bak")}),
             QStringList());
    // stdout must mention that the conversion went through the link.
    QVERIFY2(r.out.contains(QStringLiteral("through the link")), qPrintable(r.out));

    // A link that leads nowhere yet: the new file is made where it leads.
    const QString dangling = dir.filePath(QStringLiteral("run/new.dat"));
    QVERIFY(QFile::link(QStringLiteral("../content/new.sqlite"), dangling));
    // The new SQLite file is created at the link's destination, and the link itself stays a link.
    r = runImport({jet, dangling});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFileInfo(dangling).isSymLink());
    QCOMPARE(tablesOf(dir.filePath(QStringLiteral("content/new.sqlite"))).size(), 2);
}

void TestImport::existingTarget()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kestuva.dat"));
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("the user's own file");
    f.close();
    const QByteArray before = fileHash(target);
    const QString source = fixture(QStringLiteral("testUnicodeCompV2003.mdb"));

    // Without --replace an existing target is refused. Its bytes stay as they were, and the
    // message points to --replace.
    Run r = runImport({source, target});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("already exists")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("--replace")), qPrintable(r.err));
    QCOMPARE(fileHash(target), before);
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("kestuva.dat")}), QStringList());

    r = runImport({QStringLiteral("--replace"), source, target});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(tablesOf(target), QStringList{QStringLiteral("Table")});
    // With --replace the old file is kept as kestuva.dat.bak, and stdout names the backup.
    QCOMPARE(fileHash(target + QStringLiteral(".bak")), before);   // the old file, kept
    QVERIFY2(r.out.contains(QStringLiteral("kestuva.dat.bak")), qPrintable(r.out));

    // A second replacement keeps both earlier files.
    const QByteArray firstConversion = fileHash(target);
    r = runImport({QStringLiteral("--replace"), source, target});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(fileHash(target + QStringLiteral(".bak")), before);
    // .bak still holds the user's file, and the first conversion moves to .bak2.
    QCOMPARE(fileHash(target + QStringLiteral(".bak2")), firstConversion);
}

// The usual case: `kestuva-import kestuva.dat` in the program's folder.
void TestImport::inPlaceConversionKeepsTheJetFile()
{
    QTemporaryDir dir;
    const QString jet = fixture(QStringLiteral("testAccess2_2000.mdb"));
    const QString path = dir.filePath(QStringLiteral("kestuva.dat"));
    QVERIFY(QFile::copy(jet, path));

    // One argument, run in the folder: source and target are the same file.
    const Run r = runImport({QStringLiteral("kestuva.dat")}, dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Progress lines take the form "[n/total] table: rows".
    QVERIFY2(r.out.contains(QStringLiteral("[1/2] Table1: 2 rows")), qPrintable(r.out));
    // The Jet file is kept byte for byte as kestuva.dat.bak, and no other file appears.
    QCOMPARE(fileHash(path + QStringLiteral(".bak")), fileHash(jet));
    Engine engine;
    engine.open(path);
    QCOMPARE(int(readTable(engine, QStringLiteral("Table1")).rows.size()), 2);
    QCOMPARE(strayFiles(dir.path(), {QStringLiteral("kestuva.dat"), QStringLiteral("kestuva.dat.bak")}),
             QStringList());

    // Run again, the file is already converted: nothing changes.
    const QByteArray converted = fileHash(path);
    const Run again = runImport({QStringLiteral("kestuva.dat")}, dir.path());
    // A second run sees an SQLite file and refuses it, leaving the converted file untouched.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("already an SQLite database")), qPrintable(again.err));
    QCOMPARE(fileHash(path), converted);
}

// A folder the conversion may not write in: it fails and leaves no file. Root
// writes anywhere, so then the child runs as "nobody".
void TestImport::readOnlyFolder()
{
    QTemporaryDir dir;
    // The test folder is 0755, so the owner can create the source inside it.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    const QString source = dir.filePath(QStringLiteral("kestuva.mdb"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("testUnicodeCompV2003.mdb")), source));
    // The source is read-only (0444); the importer only needs to read it.
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(out));
    // The output folder is 0555, writable by no user other than root.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    const bool root = geteuid() == 0;
    const Run r = runImport({source, out + QStringLiteral("/kestuva.dat")}, {}, [root] {
        if (root) {
            // Supplementary groups, then the gid, then the uid: once the uid is dropped, the
            // process may no longer change its groups. _exit(99) leaves the forked child without
            // running the parent's cleanup.
            const gid_t nogroup = 65534;
            if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
        }
    });
    // Exit code 99 means the drop to an unprivileged user failed, not that the importer did.
    QVERIFY2(r.exitCode != 99, "could not run the test as an unprivileged user");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("No file can be written in the folder")), qPrintable(r.err));
    // Nothing may appear in the output folder, hidden files included.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The disk "fills up" half-way through the new file (a file-size limit):
// the half-written file goes, and no target appears.
void TestImport::failureWhileWriting()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kestuva.dat"));
    const Run r = runImport({fixture(QStringLiteral("testAccess2_2000.mdb")), target}, {}, [] {
        // Soft and hard limits of 64 KiB on any file the importer writes.
        struct rlimit limit {
            64 * 1024, 64 * 1024
        };
        // Writing past this limit raises SIGXFSZ, whose default action ends the process. The
        // !crashed check therefore needs the importer to survive it and report the write failure
        // with exit code 1.
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("No new file was written")), qPrintable(r.err));
    QVERIFY(!QFile::exists(target));
    // No file at all may remain in the folder.
    QCOMPARE(strayFiles(dir.path(), {}), QStringList());
}

void TestImport::helpAndUsage()
{
    // --help exits with 0 and prints to stdout the in-place usage, the backup names, --replace,
    // exact decimals and symbolic links.
    Run r = runImport({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("kestuva-import kestuva.dat")));
    QVERIFY(r.out.contains(QStringLiteral("kestuva.dat.bak")));
    QVERIFY(r.out.contains(QStringLiteral("--replace")));
    QVERIFY(r.out.contains(QStringLiteral("TARGET.bak2")));
    QVERIFY(r.out.contains(QStringLiteral("exact decimal text")));
    QVERIFY(r.out.contains(QStringLiteral("symbolic link")));

    // No arguments, three positional arguments, or an unknown option all exit with 2. The empty
    // call must also print "Usage:" to stderr.
    r = runImport({});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("Usage:")));
    r = runImport({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QCOMPARE(r.exitCode, 2);
    r = runImport({QStringLiteral("--overwrite"), QStringLiteral("a")});
    QCOMPARE(r.exitCode, 2);
}

// A QCoreApplication-based main: the tests need no GUI.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"

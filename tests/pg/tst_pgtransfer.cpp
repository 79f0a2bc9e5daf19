// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// kestuva-pg against a throw-away cluster (run under tests/support/pgcluster.sh):
// content files loaded and dumped back value for value, a load that fails or
// is killed leaves nothing, the reader role cannot write, and no password is
// ever shown.

#include "sqlitedb.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the command-line program named by KESTUVA_PG_PROGRAM against a PostgreSQL server, reached
// through one connection string per role (admin, owner, editor, reader) held in environment
// variables. Helpers build SQLite content files: makeNastyFile holds hard values and makeLargeFile
// holds many rows. kestuvaPg runs the program's load and dump subcommands on those files. Both
// sides are then inspected: Pg runs SQL on the server, while cells and declaredTypes read a file
// back through sqlite::Connection. Before each test function, init drops the eight tables named in
// kTables, so no test sees another's content.
const char* kTables[] = {"PADISAH", "DONEM", "KRONOLOJI", "ONEMLIOLAY", "SAVASLAR", "ANTLASMA", "KISILER", "DEVLET"};

// The declarations of a content file as the program's own tools write them.
const char* kSchema =
    "CREATE TABLE PADISAH (KODU INTEGER, ADI VARCHAR(50), BABASI VARCHAR(50), "
    "ANNESI VARCHAR(50), DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), "
    "ACIKLAMA LONGTEXT, FOTO LONGBLOB);"
    "CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE KRONOLOJI (KRONOLOJI VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE ONEMLIOLAY (OLAY VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE SAVASLAR (SAVAS VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE ANTLASMA (ANLASMA VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE KISILER (KISI VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE DEVLET (DEVLET VARCHAR(50), ACIKLAMA LONGTEXT);";

// Returns the variable's value, or an empty string when it is unset; initTestCase tells whether it
// runs under the cluster script this way.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Outcome of one program run: the exit code, or -1 when the process did not exit normally, plus
// stdout and stderr merged into one text.
struct Run {
    int status = -1;
    QString out;
};

// Puts `--database conninfo` right after the subcommand, so {"load", file} runs as load --database
// <conninfo> file. It waits up to 300000 ms (five minutes) and reads all output at once, since
// both channels are merged.
Run kestuvaPg(const QStringList& args, const QString& conninfo)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = args;
    all.insert(1, QStringLiteral("--database"));
    all.insert(2, conninfo);
    p.start(QStringLiteral(KESTUVA_PG_PROGRAM), all);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Reads a connection string by the name of its environment variable, such as
// KESTUVA_PG_OWNER_CONNINFO; empty when unset.
QString conninfo(const char* role) { return QString::fromStdString(env(role)); }

// One server connection.
class Pg {
public:
    explicit Pg(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str()))
    {
        // Discards server notices, such as those DROP TABLE IF EXISTS raises for an absent table,
        // which libpq would otherwise print to stderr among the test output.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Pg() { PQfinish(conn_); }
    bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    // The SQLSTATE of a statement ("" when it succeeded) and its first value.
    std::pair<std::string, std::string> run(const std::string& sql)
    {
        // The unique_ptr frees the result on every return path, the error path included.
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_, sql.c_str()), &PQclear);
        const auto status = PQresultStatus(r.get());
        // A command without rows and a query both count as success.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            return {state ? state : "?????", ""};
        }
        // On success, the first column of the first row, or empty when the statement returned no
        // rows.
        return {"", PQntuples(r.get()) ? PQgetvalue(r.get(), 0, 0) : ""};
    }
    // Drops the SQLSTATE, so an error and an empty answer both give ""; callers that must tell
    // them apart use run.
    std::string value(const std::string& sql) { return run(sql).second; }

private:
    PGconn* conn_;
};

// Counts ordinary tables (relkind 'r') in the public schema whose upper-cased names are the eight
// content tables. upper() is needed because the server keeps unquoted names in lower case.
int contentTablesOnServer()
{
    Pg pg(env("KESTUVA_PG_ADMIN_CONNINFO"));
    return std::stoi(pg.value("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                              "AND relkind = 'r' AND upper(relname) IN ('PADISAH','DONEM','KRONOLOJI',"
                              "'ONEMLIOLAY','SAVASLAR','ANTLASMA','KISILER','DEVLET')"));
}

// Drops all eight tables as admin and ignores each result, so an absent table does not stop the
// rest.
void dropContent()
{
    Pg pg(env("KESTUVA_PG_ADMIN_CONNINFO"));
    for (const char* t : kTables)
        pg.run(std::string("DROP TABLE IF EXISTS ") + t);
}

// Every cell of a table as SQLite holds it: its storage class and its bytes.
struct Cell {
    // SQLite storage class such as SQLITE_NULL or SQLITE_BLOB; it keeps a NULL apart from an empty
    // text, since both have empty bytes.
    int type;
    std::string bytes;
    // Two cells match only when both the storage class and every byte agree.
    bool operator==(const Cell&) const = default;
};

// Collects every row that SELECT * yields, one Cell per column. Values that are neither blob nor
// NULL are taken through textView, so their text form is what gets compared.
std::vector<std::vector<Cell>> cells(const QString& path, const char* table)
{
    sqlite::Connection db(path.toStdString(), SQLITE_OPEN_READONLY);
    sqlite::Statement s(db, std::string("SELECT * FROM ") + table);
    std::vector<std::vector<Cell>> rows;
    while (s.step()) {
        std::vector<Cell> row;
        for (int i = 0; i < s.columnCount(); ++i) {
            const int type = s.type(i);
            std::string bytes;
            if (type == SQLITE_BLOB)
                bytes = std::string(s.blobView(i));
            else if (type != SQLITE_NULL)
                bytes = std::string(s.textView(i));
            row.push_back({type, bytes});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string declaredTypes(const QString& path, const char* table)
{
    sqlite::Connection db(path.toStdString(), SQLITE_OPEN_READONLY);
    sqlite::Statement s(db, std::string("SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('") + table + "')");
    s.step();
    return s.text(0);
}

// Checks each table in kTables: first that b has as many rows as a, then each cell of a's columns.
// The first mismatch fails with the table, the 1-based row and column, both storage classes and up
// to 80 bytes of each value.
void compareFiles(const QString& a, const QString& b)
{
    for (const char* table : kTables) {
        const auto left = cells(a, table);
        const auto right = cells(b, table);
        QCOMPARE(right.size(), left.size());
        for (std::size_t r = 0; r < left.size(); ++r)
            for (std::size_t c = 0; c < left[r].size(); ++c)
                if (!(left[r][c] == right[r][c]))
                    QFAIL(qPrintable(QStringLiteral("%1 row %2 column %3 differs: type %4 \"%5\" became type %6 \"%7\"")
                                         .arg(table)
                                         .arg(r + 1)
                                         .arg(c + 1)
                                         .arg(left[r][c].type)
                                         .arg(QString::fromUtf8(left[r][c].bytes.substr(0, 80)))
                                         .arg(right[r][c].type)
                                         .arg(QString::fromUtf8(right[r][c].bytes.substr(0, 80)))));
    }
}

// The texts that must come back exactly, each at most 50 characters.
std::vector<std::string> nastyTexts()
{
    // Thirteen texts, written once per table by makeNastyFile, so they fix the row counts checked
    // later. The 51 'ş' characters of the last one widen VARCHAR(50) columns to 51.
    return {
        "",                         // empty, not NULL
        " ",                        // a space
        "İstanbul ığüşöç ĞÜŞÖÇI",   // Turkish letters
        "Hüdavendigâr",
        "\\N",                                       // COPY's text-format NULL
        "a\\b\\\\c \\x41 \\000",                     // backslashes
        "tab\there\nnew line\r\nCRLF\x01\x1f\x7f",   // control characters
        "'quoted' \"double\" ;--",
        "😀 𝄞 \U0010FFFF \uFFFF \uFEFF",              // 4-byte, the last code point, BOM
        "e\u0301 \u202Eتركيا\u202C ελληνικά 中文",   // combining, right-to-left
        std::string(50, 'x'),                        // at the declared size
        [] { std::string s; for (int i = 0; i < 50; ++i) s += "ğ"; return s; }(),                                    // 50 characters, 100 bytes
        [] { std::string s; for (int i = 0; i < 51; ++i) s += "ş"; return s; }(),                                    // over the declared size
    };
}

// The first `n` characters of a UTF-8 text.
std::string firstCharacters(const std::string& s, std::size_t n)
{
    // Counts only bytes that start a character (not 10xxxxxx continuation bytes) and stops at the
    // start byte of character n+1. For "ğab" and n = 2 it stops at byte 3 and gives "ğa"; a text
    // of n characters or fewer comes back whole.
    std::size_t at = 0;
    for (std::size_t count = 0; at < s.size(); ++at)
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && count++ == n)
            break;
    return s.substr(0, at);
}

void makeNastyFile(const QString& path)
{
    sqlite::Connection db(path.toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // SQLite rejects CREATE TABLE for a table that exists, so a path reused here must be removed
    // first.
    db.exec(kSchema);
    const auto texts = nastyTexts();
    std::string longText;
    // 20000 lines with Turkish letters and an emoji, far beyond any declared width.
    for (int i = 0; i < 20000; ++i)
        longText += "Satır " + std::to_string(i) + ": Mohaç, İznik, Çaldıran 😀\n";
    std::string allBytes;
    // All 256 byte values, zero included, to be appended to each picture.
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);
    // Starts at 1 to skip PADISAH, which gets its own nine-column statement. Each topic table gets
    // 19 rows: two, the thirteen texts, a NULL row, an empty row, "uzun" and "Bb", so "Bb" is row
    // 19.
    for (std::size_t t = 1; t < std::size(kTables); ++t) {
        sqlite::Statement insert(db, std::string("INSERT INTO ") + kTables[t] + " VALUES (?, ?)");
        // Rows in no sorted order, as entered.
        insert.bind(1, "Cc").bind(2, "üç").run();
        insert.bind(1, "Aa").bind(2, "bir").run();
        // Each text's description is the text doubled, up to 102 characters for the 51-character
        // one.
        for (const std::string& s : texts)
            insert.bind(1, s).bind(2, s + s).run();
        // A NULL row next to the empty-text row that follows, which the server and the dump must
        // keep apart.
        insert.bindNull(1).bindNull(2).run();
        insert.bind(1, "").bind(2, "").run();
        insert.bind(1, "uzun").bind(2, longText).run();
        insert.bind(1, "Bb").bind(2, "iki").run();
    }
    sqlite::Statement insert(db, "INSERT INTO PADISAH VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The thirteen texts take codes[0..4], codes[0..4] and codes[0..2] in turn, so KODU 0 lands on
    // three rows.
    const std::int64_t codes[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                                  std::numeric_limits<std::int32_t>::max()};
    int i = 0;
    for (const std::string& s : texts) {
        const std::int64_t code = codes[i % std::size(codes)];
        insert.bind(1, code).bind(2, s).bind(3, s).bind(4, s);
        // DOGUMU and OLUMU are 30 characters, SALTANATI 40: longer ones widen them.
        insert.bind(5, s).bind(6, firstCharacters(s, 30)).bind(7, s);
        insert.bind(8, s);
        // Text bytes, then every byte value, then three zero bytes, so a value ending in zeros
        // must come back at its full length.
        const std::string foto = s + allBytes + std::string(3, '\0');
        insert.bindBlob(9, foto.data(), foto.size());
        insert.run();
        ++i;
    }
    // The all-NULL row, distinct from the code-7 row of empty texts and an empty picture.
    insert.bindNull(1).bindNull(2).bindNull(3).bindNull(4).bindNull(5).bindNull(6).bindNull(7).bindNull(8).bindNull(9).run();
    insert.bind(1, 7).bind(2, "").bind(3, "").bind(4, "").bind(5, "").bind(6, "").bind(7, "").bind(8, "");
    insert.bindBlob(9, "", 0);   // an empty picture, not NULL
    insert.run();
    // 3 << 20 is 3145728 bytes, each set from its own offset.
    std::string big(3 << 20, '\0');
    for (std::size_t b = 0; b < big.size(); ++b)
        big[b] = char((b * 131) ^ (b >> 9));
    // Code 8 pairs the long text with the large picture and leaves the middle columns NULL, making
    // 16 PADISAH rows in all.
    insert.bind(1, 8).bind(2, "büyük").bindNull(3).bindNull(4).bindNull(5).bindNull(6).bindNull(7).bind(8, longText).bindBlob(9, big.data(), big.size()).run();
}

// A content file with `rows` rows in every topic table, for loads that take a while.
void makeLargeFile(const QString& path, int rows)
{
    sqlite::Connection db(path.toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // No rollback journal and one transaction, committed at the end, for all rows; 20000 rows per
    // table give 160000 rows with 2000-character descriptions.
    db.exec(std::string("PRAGMA journal_mode = OFF; BEGIN;") + kSchema);
    const std::string description(2000, 'a');
    for (std::size_t t = 0; t < std::size(kTables); ++t) {
        // PADISAH fills only KODU, ADI and ACIKLAMA, leaving its other six columns NULL; its KODU
        // is the row number.
        const bool sultans = t == 0;
        sqlite::Statement insert(db, sultans ? "INSERT INTO PADISAH (KODU, ADI, ACIKLAMA) VALUES (?, ?, ?)" : std::string("INSERT INTO ") + kTables[t] + " VALUES (?, ?)");
        for (int r = 0; r < rows; ++r) {
            // KODU takes parameter 1 in PADISAH, so its name and description shift to 2 and 3.
            const int first = sultans ? 2 : 1;
            if (sultans)
                insert.bind(1, r);
            insert.bind(first, "Ad " + std::to_string(r));
            insert.bind(first + 1, description);
            insert.run();
        }
    }
    db.exec("COMMIT");
}

}

// Each private slot is one QtTest test function. All of them write their files into dir_, which is
// removed together with the object, and they rely on init leaving the server without content
// tables.
class TestPgTransfer : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        if (env("KESTUVA_PG_HOST").empty())
            QSKIP("not run under tests/support/pgcluster.sh");
        QVERIFY(dir_.isValid());
    }
    // Runs before each test function and before each data row of failedLoadLeavesNothing, so a
    // load without --replace never meets earlier content.
    void init() { dropContent(); }

    // Every kind of value comes back as it was, in the same order, and the
    // server holds the kinds of the content's columns.
    void nastyValuesRoundTrip()
    {
        makeNastyFile(path("nasty.dat"));
        // Loaded as the owner; the reader and editor connections below query the result.
        Run load = kestuvaPg({"load", path("nasty.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        QVERIFY2(load.status == 0, qPrintable(load.out));
        QVERIFY2(!load.out.contains(QLatin1String("values held as")), qPrintable(load.out));

        Pg pg(env("KESTUVA_PG_READER_CONNINFO"));
        // Names come back in lower case. Each VARCHAR(50) column given whole texts, DOGUMU and
        // SALTANATI included, reached 51 through the 51-character text. OLUMU stays at 30 because
        // it only got 30-character prefixes. kestuva_sira is added last.
        QCOMPARE(pg.value("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' ORDER BY attnum) "
                          "FROM pg_attribute WHERE attrelid = 'padisah'::regclass AND attnum > 0"),
                 std::string("kodu integer, adi character varying(51), babasi character varying(51), "
                             "annesi character varying(51), dogumu character varying(51), olumu character varying(30), "
                             "saltanati character varying(51), aciklama text, foto bytea, kestuva_sira bigint"));
        // The rows numbered in the file's order, the number their key.
        QCOMPARE(pg.value("SELECT string_agg(kestuva_sira::text, ' ' ORDER BY kestuva_sira) FROM donem "
                          "WHERE kestuva_sira < 4 OR donem = 'Bb'"),
                 std::string("1 2 3 19"));
        // kestuva_sira is the primary key, shown here for kisiler.
        QCOMPARE(pg.value("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 'kisiler'::regclass"),
                 std::string("PRIMARY KEY (kestuva_sira)"));
        // Rows stored on the server since the load (the server keeps them
        // elsewhere then) come back in their place.
        Pg editor(env("KESTUVA_PG_EDITOR_CONNINFO"));
        // Rows 1 ("Cc") and 3 (the empty text) are rewritten with their own values under the
        // editor role; an empty SQLSTATE means each UPDATE succeeded.
        for (const char* table : kTables)
            QCOMPARE(editor.run(std::string("UPDATE ") + table + " SET aciklama = aciklama WHERE kestuva_sira IN (1, 3)").first,
                     std::string());
        // A topic table's first column is widened too, to fit the 51-character text.
        QCOMPARE(pg.value("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                          "WHERE attrelid = 'devlet'::regclass AND attname = 'devlet'"),
                 std::string("character varying(51)"));
        // The server sees the characters themselves.
        QCOMPARE(pg.value("SELECT string_agg(to_hex(ascii(c)), ' ') FROM regexp_split_to_table("
                          "(SELECT kisi FROM kisiler WHERE kisi LIKE '😀%'), '') c LIMIT 1")
                     .substr(0, 11),
                 std::string("1f600 20 1d"));
        // Only the code-7 row has a zero-length picture; the all-NULL row's NULL does not equal
        // ''::bytea.
        QCOMPARE(pg.value("SELECT count(*) FROM padisah WHERE foto = ''::bytea"), std::string("1"));
        QCOMPARE(pg.value("SELECT count(*) FROM donem WHERE donem IS NULL"), std::string("1"));
        // Two empty texts: the first of the thirteen texts and the explicit empty row.
        QCOMPARE(pg.value("SELECT count(*) FROM donem WHERE donem = ''"), std::string("2"));

        // Dumped by the reader role, so read access alone is enough to dump.
        Run dump = kestuvaPg({"dump", path("back.dat")}, conninfo("KESTUVA_PG_READER_CONNINFO"));
        QVERIFY2(dump.status == 0, qPrintable(dump.out));
        // Cell-for-cell equality also shows that rows 1 and 3 came back in file order after being
        // rewritten.
        compareFiles(path("nasty.dat"), path("back.dat"));
        // The dumped file declares the widths the server now holds, not the source file's
        // VARCHAR(50).
        QCOMPARE(declaredTypes(path("back.dat"), "DONEM"), std::string("DONEM VARCHAR(51), ACIKLAMA LONGTEXT"));
        QCOMPARE(declaredTypes(path("back.dat"), "PADISAH"),
                 std::string("KODU INTEGER, ADI VARCHAR(51), BABASI VARCHAR(51), ANNESI VARCHAR(51), DOGUMU VARCHAR(51), "
                             "OLUMU VARCHAR(30), SALTANATI VARCHAR(51), ACIKLAMA LONGTEXT, FOTO LONGBLOB"));

        // An existing file is kept unless --force.
        Run again = kestuvaPg({"dump", path("back.dat")}, conninfo("KESTUVA_PG_READER_CONNINFO"));
        // Exit code 1, and the file stays exactly as the first dump wrote it.
        QCOMPARE(again.status, 1);
        QVERIFY(again.out.contains(QLatin1String("already exists")));
        compareFiles(path("nasty.dat"), path("back.dat"));
        // No hidden file whose name contains ".back.dat" remains after the refusal.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(QLatin1String(".back.dat")).size(), 0);
        Run forced = kestuvaPg({"dump", "--force", path("back.dat")}, conninfo("KESTUVA_PG_READER_CONNINFO"));
        QVERIFY2(forced.status == 0, qPrintable(forced.out));
        compareFiles(path("nasty.dat"), path("back.dat"));
    }

    // The demo content, portraits and all.
    void demoRoundTrip()
    {
        // Creates the demo content file with the program named by KESTUVA_DEMO_PROGRAM, allowing
        // two minutes.
        QProcess demo;
        demo.start(QStringLiteral(KESTUVA_DEMO_PROGRAM), {path("demo.dat")});
        QVERIFY(demo.waitForFinished(120000));
        QCOMPARE(demo.exitCode(), 0);
        Run load = kestuvaPg({"load", path("demo.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        QVERIFY2(load.status == 0, qPrintable(load.out));
        // The load reports a row count per table; the demo has 36 PADISAH rows.
        QVERIFY(load.out.contains(QLatin1String("PADISAH: 36 rows")));
        // Dumped by the editor role, which can read as well.
        Run dump = kestuvaPg({"dump", path("demo-back.dat")}, conninfo("KESTUVA_PG_EDITOR_CONNINFO"));
        QVERIFY2(dump.status == 0, qPrintable(dump.out));
        compareFiles(path("demo.dat"), path("demo-back.dat"));
        // The demo's declared types come back unchanged, unlike the nasty file's widened columns.
        for (const char* table : kTables)
            QCOMPARE(declaredTypes(path("demo-back.dat"), table), declaredTypes(path("demo.dat"), table));

        // Loaded again over itself only with --replace, by the tables' owner.
        Run refused = kestuvaPg({"load", path("demo.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        // Without --replace the load refuses, naming the existing PADISAH table.
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.out.contains(QLatin1String("already holds the table \"PADISAH\"")), qPrintable(refused.out));
        // Loading demo-back.dat over the content with --replace succeeds, so a dumped file is
        // itself loadable.
        Run replaced = kestuvaPg({"load", "--replace", path("demo-back.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        QVERIFY2(replaced.status == 0, qPrintable(replaced.out));
    }

    // A KODU the file fills in (a counter) is filled in by the server too,
    // after the largest number loaded, and comes back as a counter.
    void counterStaysCounter()
    {
        {
            // The inner block closes the file before the load reads it.
            sqlite::Connection db(path("counter.dat").toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // Swaps the 12 characters "KODU INTEGER" for "KODU COUNTER" in PADISAH's declaration;
            // the other tables stay as they are.
            db.exec(std::string(kSchema).replace(std::string(kSchema).find("KODU INTEGER"), 12, "KODU COUNTER"));
            // Inserted out of order, with 9 the largest.
            db.exec("INSERT INTO PADISAH (KODU, ADI) VALUES (5, 'Beş'), (9, 'Dokuz'), (2, 'İki')");
        }
        Run load = kestuvaPg({"load", path("counter.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        QVERIFY2(load.status == 0, qPrintable(load.out));
        Pg editor(env("KESTUVA_PG_EDITOR_CONNINFO"));
        // 10 is one past the largest loaded value 9; a counter continuing from the row count would
        // give 4 instead.
        QCOMPARE(editor.value("INSERT INTO padisah (adi) VALUES ('Yeni') RETURNING kodu"), std::string("10"));
        QCOMPARE(kestuvaPg({"dump", path("counter-back.dat")}, conninfo("KESTUVA_PG_READER_CONNINFO")).status, 0);
        // ADI stays VARCHAR(50) because no name here is longer than 50 characters.
        QVERIFY(declaredTypes(path("counter-back.dat"), "PADISAH").starts_with("KODU COUNTER, ADI VARCHAR(50)"));
        // The three loaded rows plus "Yeni".
        QCOMPARE(cells(path("counter-back.dat"), "PADISAH").size(), std::size_t(4));
    }

    // A load that fails at any table leaves no table behind, and an existing
    // content stays as it was.
    void failedLoadLeavesNothing_data()
    {
        // Each row gives one SQL change for a fresh nasty file and a text that the load's output
        // must contain.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // Row 19 is "Bb", DEVLET's last row, and DEVLET is last in kTables.
        QTest::newRow("NUL in the last table") << "UPDATE DEVLET SET ACIKLAMA = CAST(X'610062' AS TEXT) WHERE rowid = (SELECT max(rowid) FROM DEVLET)"
                                               << "Row 19 of table \"DEVLET\", column \"ACIKLAMA\": the text holds a NUL";
        // Row 2 is "Aa"; the message is checked only up to the column name.
        QTest::newRow("invalid UTF-8") << "UPDATE KISILER SET KISI = CAST(X'41C3' AS TEXT) WHERE rowid = 2"
                                       << "Row 2 of table \"KISILER\", column \"KISI\"";
        // 2147483648 is one past the largest 32-bit value 2147483647; rowid 3 is the third text
        // row, whose KODU was 0.
        QTest::newRow("KODU over 32 bits") << "UPDATE PADISAH SET KODU = 2147483648 WHERE rowid = 3"
                                           << "Row 3 of table \"PADISAH\", column \"KODU\": \"2147483648\" is not a 32-bit integer";
        // Only the value part of the message is checked here.
        QTest::newRow("KODU a text") << "UPDATE PADISAH SET KODU = 'IV' WHERE rowid = 1"
                                     << "\"IV\" is not a 32-bit integer";
        // This change and the next alter the file's structure instead of a value.
        QTest::newRow("a column missing") << "ALTER TABLE SAVASLAR DROP COLUMN ACIKLAMA"
                                          << "The table \"SAVASLAR\" of the content file has no column \"ACIKLAMA\"";
        QTest::newRow("a table missing") << "DROP TABLE ANTLASMA"
                                         << "The content file has no table \"ANTLASMA\"";
    }
    void failedLoadLeavesNothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const QString file = path("bad.dat");
        // Removed first, because the previous data row left bad.dat with its tables already
        // created.
        QFile::remove(file);
        makeNastyFile(file);
        {
            sqlite::Connection db(file.toStdString(), SQLITE_OPEN_READWRITE);
            db.exec(change.toStdString());
        }
        Run load = kestuvaPg({"load", file}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        // Exit code 1, the row's message, a note that nothing was loaded, and no content tables
        // left on the server.
        QCOMPARE(load.status, 1);
        QVERIFY2(load.out.contains(message), qPrintable(load.out));
        QVERIFY(load.out.contains(QLatin1String("nothing was loaded")));
        QCOMPARE(contentTablesOnServer(), 0);

        // With content there, --replace failing keeps the old content whole.
        makeLargeFile(path("small.dat"), 3);
        // Three rows per table load cleanly onto the empty server that init left.
        QCOMPARE(kestuvaPg({"load", path("small.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO")).status, 0);
        Run replace = kestuvaPg({"load", "--replace", file}, conninfo("KESTUVA_PG_OWNER_CONNINFO"));
        QCOMPARE(replace.status, 1);
        Pg pg(env("KESTUVA_PG_READER_CONNINFO"));
        // Every table still has its 3 rows, so the failing replace removed nothing of the old
        // content.
        for (const char* table : kTables)
            QCOMPARE(pg.value(std::string("SELECT count(*) FROM ") + table), std::string("3"));
        // Removed so the next data row can create small.dat afresh.
        QFile::remove(path("small.dat"));
    }

    // The load killed at any moment: the server has all eight tables whole,
    // or none.
    void interruptedLoadLeavesNothing()
    {
        // 160000 rows with 2000-character descriptions, so a load runs long enough to be hit
        // midway.
        makeLargeFile(path("large.dat"), 20000);
        int none = 0;
        // Twelve kills at 40, 100, …, 700 ms after start. i = 0, 3, 6 and 9 send SIGINT and the
        // rest SIGKILL, which the program cannot catch, so for those only the server's undoing of
        // the open work can leave nothing.
        for (int i = 0; i < 12; ++i) {
            dropContent();
            QProcess p;
            p.start(QStringLiteral(KESTUVA_PG_PROGRAM),
                    {"load", "--database", conninfo("KESTUVA_PG_OWNER_CONNINFO"), path("large.dat")});
            QVERIFY(p.waitForStarted());
            QTest::qWait(40 + 60 * i);
            ::kill(pid_t(p.processId()), i % 3 == 0 ? SIGINT : SIGKILL);
            p.waitForFinished(60000);
            // The server may still be undoing the killed load; its tables are
            // not seen meanwhile.
            const int tables = contentTablesOnServer();
            if (tables == 0) {
                ++none;
                continue;
            }
            // Any count between none and all eight fails here.
            QCOMPARE(tables, 8);
            Pg pg(env("KESTUVA_PG_READER_CONNINFO"));
            for (const char* table : kTables)
                QCOMPARE(pg.value(std::string("SELECT count(*) FROM ") + table), std::string("20000"));
        }
        // At least some of the kills came midway.
        QVERIFY(none > 0);

        // A dump ended by a signal leaves no temporary file, and no file under
        // the asked name unless it is whole (the signal came after it was in
        // place).
        dropContent();
        // One full load provides the content that each interrupted dump reads.
        QCOMPARE(kestuvaPg({"load", path("large.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO")).status, 0);
        // Six kills at 30, 110, …, 430 ms; even i sends SIGINT, odd i SIGTERM.
        for (int i = 0; i < 6; ++i) {
            // Removed first, since dump refuses an existing file without --force.
            QFile::remove(path("cut.dat"));
            QProcess p;
            p.start(QStringLiteral(KESTUVA_PG_PROGRAM),
                    {"dump", "--database", conninfo("KESTUVA_PG_READER_CONNINFO"), path("cut.dat")});
            QVERIFY(p.waitForStarted());
            QTest::qWait(30 + 80 * i);
            ::kill(pid_t(p.processId()), i % 2 ? SIGTERM : SIGINT);
            p.waitForFinished(60000);
            // No hidden file whose name contains ".cut.dat" is left behind.
            QCOMPARE(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(QLatin1String(".cut.dat")).size(), 0);
            if (QFile::exists(path("cut.dat"))) {
                for (const char* table : kTables)
                    QCOMPARE(cells(path("cut.dat"), table).size(), std::size_t(20000));
            } else {
                // With no file, the run must show that it did not finish: a crash exit or a
                // nonzero code.
                QVERIFY(p.exitStatus() == QProcess::CrashExit || p.exitCode() != 0);
            }
        }
        QFile::remove(path("large.dat"));
    }

    // The reader role reads and cannot change anything; the editor changes
    // rows but not the tables.
    void readerCannotWrite()
    {
        makeNastyFile(path("roles.dat"));
        QCOMPARE(kestuvaPg({"load", path("roles.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO")).status, 0);
        Pg reader(env("KESTUVA_PG_READER_CONNINFO"));
        QVERIFY(reader.ok());
        // A read succeeds, so the 42501 errors below come from missing rights, not from a broken
        // connection.
        QCOMPARE(reader.run("SELECT count(*) FROM kronoloji").first, std::string());
        // 42501 is the SQLSTATE insufficient_privilege; all eight statements, row changes and
        // table changes alike, must get it.
        for (const char* sql : {"UPDATE kronoloji SET aciklama = 'x'", "DELETE FROM padisah",
                                "INSERT INTO donem VALUES ('x', 'y')", "UPDATE padisah SET foto = NULL",
                                "TRUNCATE devlet", "DROP TABLE kisiler", "CREATE TABLE yeni (a int)",
                                "ALTER TABLE savaslar ADD COLUMN b int"})
            QVERIFY2(reader.run(sql).first == "42501", sql);
        // A --replace load as reader fails with the server's ownership error.
        Run load = kestuvaPg({"load", "--replace", path("roles.dat")}, conninfo("KESTUVA_PG_READER_CONNINFO"));
        QCOMPARE(load.status, 1);
        QVERIFY2(load.out.contains(QLatin1String("must be owner")), qPrintable(load.out));

        Pg editor(env("KESTUVA_PG_EDITOR_CONNINFO"));
        // The editor may update and delete rows (KODU 0 is on three PADISAH rows), but gets 42501
        // for DROP TABLE.
        QCOMPARE(editor.run("UPDATE kronoloji SET aciklama = 'yeni' WHERE kronoloji = 'Aa'").first, std::string());
        QCOMPARE(editor.run("DELETE FROM padisah WHERE kodu = 0").first, std::string());
        QCOMPARE(editor.run("DROP TABLE kisiler").first, std::string("42501"));
        // The reader sees the editor's committed change.
        QCOMPARE(reader.value("SELECT aciklama FROM kronoloji WHERE kronoloji = 'Aa'"), std::string("yeni"));
        // The refused DROP TABLE statements left all eight tables in place.
        QCOMPARE(contentTablesOnServer(), 8);
    }

    // Neither a right nor a wrong password is ever shown, nor a piece of a
    // malformed connection string that holds one.
    void passwordNeverShown()
    {
        Pg admin(env("KESTUVA_PG_ADMIN_CONNINFO"));
        // Removes a sinif role that an earlier run may have left; the result is ignored when there
        // is none.
        admin.run("DROP ROLE IF EXISTS sinif");
        // A member of kestuva_reader, so with the right password it can dump but not load.
        QCOMPARE(admin.run("CREATE ROLE sinif LOGIN PASSWORD 'Gizli-Parola-1923' IN ROLE kestuva_reader").first,
                 std::string());
        // Two rows per table are enough for a dump to succeed.
        makeLargeFile(path("pw.dat"), 2);
        QCOMPARE(kestuvaPg({"load", path("pw.dat")}, conninfo("KESTUVA_PG_OWNER_CONNINFO")).status, 0);
        const QString host = QString::fromStdString(env("KESTUVA_PG_HOST"));
        // Keyword form shared by the cases, with host and port taken from the environment.
        const QString base = QStringLiteral("host=%1 port=%2 dbname=kestuva user=sinif ")
                                 .arg(host, QString::fromStdString(env("KESTUVA_PG_PORT")));
        // Each case gives a connection string, the dump's expected exit code, and a text that must
        // not appear in any output.
        const struct {
            QString conninfo;
            int status;
            const char* secret;
        } cases[] = {
            {base + "password=Gizli-Parola-1923", 0, "Gizli-Parola-1923"},
            {base + "password=Yanlis-Parola-1453", 1, "Yanlis-Parola-1453"},
            {"postgresql://sinif:Yanlis-Parola-1071@/kestuva?host=" + host, 1, "Yanlis-Parola-1071"},
            {"postgresql://sinif:Kotu%zzParola@/kestuva?host=" + host, 1, "Parola"},
            {base + "password='Kapanmamis-Parola", 1, "Kapanmamis"},
        };
        // pw-back.dat is removed on each pass, so the first case's successful dump does not make
        // the next dump refuse an existing file.
        for (const auto& c : cases) {
            QFile::remove(path("pw-back.dat"));
            const Run dump = kestuvaPg({"dump", path("pw-back.dat")}, c.conninfo);
            QVERIFY2(dump.status == c.status, qPrintable(dump.out));
            QVERIFY2(!dump.out.contains(QLatin1String(c.secret)), qPrintable(dump.out));
            // Every load fails: with the right password because sinif holds only the reader's
            // rights, otherwise because the connection is refused; neither output may hold the
            // secret.
            const Run load = kestuvaPg({"load", "--replace", path("pw.dat")}, c.conninfo);
            QCOMPARE(load.status, 1);
            QVERIFY2(!load.out.contains(QLatin1String(c.secret)), qPrintable(load.out));
        }
        // The refused dumps left no file behind.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(QLatin1String("pw-back.dat")).size(), 0);
        // Revokes what was granted to sinif so that DROP ROLE can succeed.
        admin.run("DROP OWNED BY sinif");
        admin.run("DROP ROLE sinif");
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPgTransfer)
#include "tst_pgtransfer.moc"

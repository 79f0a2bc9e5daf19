// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The data module on a PostgreSQL server (run under tests/support/pgcluster.sh),
// and where it makes sense the same cases on a content file: order, kinds,
// the snapshot, optimistic stores and deletes, what the server fills in, a
// reader role, the server stopped and started again, the boxes at start.

#include "datamodule.h"
#include "datatest.h"
#include "pgstore.h"
#include "testdatabase.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <numeric>
#include <thread>

using namespace datatest;

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

// The content schema as the server declares it.
QString serverSchema()
{
    return testsupport::contentSchema()
        .replace(QStringLiteral("LONGTEXT"), QStringLiteral("text"))
        .replace(QStringLiteral("LONGBLOB"), QStringLiteral("bytea"));
}

// One content store as a test sees it: made from SQL, changed by "another
// program", read by a data module.
class Backend {
public:
    virtual ~Backend() = default;
    // Makes the content anew: the content schema (each table replaced by the
    // CREATE TABLE of `tables` of the same name), then `sql`.
    virtual void make(const QString& sql, const QStringList& tables = {}) = 0;
    virtual void exec(const QString& sql) = 0;   // another program
    virtual QString value(const QString& sql) = 0;
    virtual std::unique_ptr<TDataModule2> module(ErrorLog& errors) = 0;

protected:
    static QString schema(QString base, const QStringList& tables)
    {
        for (const QString& create : tables) {
            const QString name = create.section(u' ', 2, 2);
            base.replace(QRegularExpression(QStringLiteral("CREATE TABLE %1 \\([^;]*\\);").arg(name)),
                         create + u';');
        }
        return base;
    }
};

class FileBackend : public Backend {
public:
    void make(const QString& sql, const QStringList& tables = {}) override
    {
        db_ = std::make_unique<testsupport::TestDatabase>(schema(testsupport::contentSchema(), tables) + sql);
    }
    void exec(const QString& sql) override { db_->exec(sql); }
    QString value(const QString& sql) override { return db_->value(sql).toString(); }
    std::unique_ptr<TDataModule2> module(ErrorLog& errors) override { return buildModule(db_->path(), &errors); }

private:
    std::unique_ptr<testsupport::TestDatabase> db_;
};

class Pg {
public:
    explicit Pg(const QString& conninfo) : conn_(PQconnectdb(conninfo.toUtf8().constData()))
    {
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Pg() { PQfinish(conn_); }
    // The first value of the last statement; fails the test on an error.
    QString run(const QString& sql)
    {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_, sql.toUtf8().constData()), &PQclear);
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            qFatal("%s: %s", qPrintable(sql), PQresultErrorMessage(r.get()));
        return s == PGRES_TUPLES_OK && PQntuples(r.get()) ? QString::fromUtf8(PQgetvalue(r.get(), 0, 0)) : QString();
    }

private:
    PGconn* conn_;
};

class ServerBackend : public Backend {
public:
    explicit ServerBackend(QString conninfo = env("KESTUVA_PG_EDITOR_CONNINFO"), bool apart = false)
        : conninfo_(std::move(conninfo)), apart_(apart)
    {
    }
    void make(const QString& sql, const QStringList& tables = {}) override
    {
        Pg owner(env("KESTUVA_PG_OWNER_CONNINFO"));
        owner.run(QStringLiteral("DROP TABLE IF EXISTS padisah_t CASCADE; DROP TABLE IF EXISTS padisah, donem, kronoloji, onemliolay, savaslar, antlasma, "
                                 "kisiler, devlet CASCADE; DROP DOMAIN IF EXISTS kod CASCADE"));
        owner.run(schema(serverSchema(), tables) + sql);
    }
    void exec(const QString& sql) override { Pg(env("KESTUVA_PG_OWNER_CONNINFO")).run(sql); }
    QString value(const QString& sql) override { return Pg(env("KESTUVA_PG_OWNER_CONNINFO")).run(sql); }
    std::unique_ptr<TDataModule2> module(ErrorLog&) override
    {
        auto m = std::make_unique<TDataModule2>(ContentSource::server(conninfo_));
        // Several connections however few the rows, each reading other
        // tables of one snapshot.
        if (apart_)
            dynamic_cast<PgStore&>(m->os).setReadApartFrom(0);
        m->build();
        return m;
    }

private:
    QString conninfo_;
    bool apart_;
};

// The content as `kestuva-pg load` puts it on a server, from a content file
// made from the same SQL.
class LoadedBackend : public ServerBackend {
public:
    void make(const QString& sql, const QStringList& tables = {}) override
    {
        const testsupport::TestDatabase file(schema(testsupport::contentSchema(), tables) + sql);
        QProcess load;
        load.setProcessChannelMode(QProcess::MergedChannels);
        load.start(QStringLiteral(KESTUVA_PG_PROGRAM), {QStringLiteral("load"), QStringLiteral("--replace"), QStringLiteral("--database"), env("KESTUVA_PG_OWNER_CONNINFO"), file.path()});
        if (!load.waitForFinished(120000) || load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0)
            qFatal("kestuva-pg load: %s", load.readAll().constData());
    }
};

std::unique_ptr<Backend> backend(const QString& name)
{
    if (name == u"file")
        return std::make_unique<FileBackend>();
    if (name == u"server loaded")
        return std::make_unique<LoadedBackend>();
    return std::make_unique<ServerBackend>(env("KESTUVA_PG_EDITOR_CONNINFO"), name == u"server apart");
}

// Every value of every cursor, row by row, as one digest.
QByteArray contentDigest(const TDataModule2& dm)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Cursor* c : dm.cursors()) {
        hash.addData(c->name().toUtf8() + ' ' + QByteArray::number(c->recordCount()) + '\n');
        for (int r = 0; r < c->recordCount(); ++r)
            for (size_t f = 0; f < c->fields().size(); ++f) {
                const QVariant v = c->valueAt(r, int(f));
                const QByteArray bytes = v.isNull() ? QByteArray() : v.toByteArray();
                hash.addData((v.isNull() ? QByteArray("null") : QByteArray(v.typeName()) + ' ' + QByteArray::number(bytes.size()))
                             + ':' + bytes);
            }
    }
    return hash.result().toHex();
}

void bothBackends()
{
    QTest::addColumn<QString>("engine");
}

}   // namespace

class tst_PgStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (env("KESTUVA_PG_EDITOR_CONNINFO").isEmpty())
            QSKIP("needs a server: run under tests/support/pgcluster.sh");
    }

    // Rows come in the order they were entered; DEVLET in Turkish order of
    // its names, on both engines alike.
    void order_data()
    {
        bothBackends();
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("server") << QStringLiteral("server");
        QTest::newRow("server apart") << QStringLiteral("server apart");
        QTest::newRow("server loaded") << QStringLiteral("server loaded");
    }
    void order()
    {
        QFETCH(QString, engine);
        auto store = backend(engine);
        QString rows;
        for (const char* name : {"Çorum", "Ankara", "Ilgaz", "cide", "İzmir", "Cide", "Ödemiş", "Zile"})
            rows += QStringLiteral("INSERT INTO DEVLET VALUES ('%1', 'd');INSERT INTO DONEM VALUES ('%1', 'd');")
                        .arg(QString::fromUtf8(name));
        store->make(rows);
        ErrorLog errors;
        auto dm = store->module(errors);
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(rowNames(dm->donemt), QString::fromUtf8("Çorum Ankara Ilgaz cide İzmir Cide Ödemiş Zile").split(u' '));
        QCOMPARE(rowNames(dm->devlett), QString::fromUtf8("Ankara Cide cide Çorum Ilgaz İzmir Ödemiş Zile").split(u' '));
        QCOMPARE(current(dm->devlett), QStringLiteral("Ankara|d"));
    }

    // The server's types, as the kinds the program takes or refuses: one box
    // for what cannot be bound, worded as for a file.
    void kinds_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("box");
        const QString rest = QStringLiteral(", ADI varchar(50), BABASI varchar(50), ANNESI varchar(50), DOGUMU "
                                            "varchar(30), OLUMU varchar(30), SALTANATI varchar(40), ACIKLAMA text, FOTO bytea)");
        auto kodu = [&](const char* type) { return QStringLiteral("CREATE TABLE PADISAH (KODU %1").arg(QLatin1String(type)) + rest; };
        QTest::newRow("integer") << kodu("integer") << "";
        QTest::newRow("smallint") << kodu("smallint") << "";
        QTest::newRow("serial") << kodu("serial") << "";
        QTest::newRow("identity") << kodu("integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY") << "";
        QTest::newRow("domain over integer")
            << kodu("integer") + QStringLiteral("; CREATE DOMAIN kod AS integer; ALTER TABLE PADISAH ALTER KODU TYPE kod") << "";
        QTest::newRow("bigint") << kodu("bigint")
                                << "padisaht: Type mismatch for field 'KODU', expecting: Integer actual: LargeInt";
        QTest::newRow("text") << kodu("text") << "padisaht: Type mismatch for field 'KODU', expecting: Integer actual: Memo";
        QTest::newRow("jsonb") << kodu("jsonb") << "padisaht: Type mismatch for field 'KODU', expecting: Integer actual: Variant";
        QTest::newRow("names as char(n), picture as text")
            << QStringLiteral("CREATE TABLE PADISAH (kodu int, adi char(50), babasi varchar, annesi name, dogumu "
                              "varchar(30), olumu varchar(30), saltanati varchar(40), aciklama bytea, foto text)")
            << "";
        QTest::newRow("quoted mixed case") << QStringLiteral("CREATE TABLE PADISAH (\"Kodu\" int, \"Adi\" varchar(50), \"BABASI\" "
                                                             "varchar(50), annesi varchar(50), dogumu varchar(30), olumu "
                                                             "varchar(30), saltanati varchar(40), \"AciKlama\" text, foto bytea, extra jsonb)")
                                           << "";
        QTest::newRow("name as text") << kodu("int").replace(QStringLiteral("ADI varchar(50)"), QStringLiteral("ADI text"))
                                      << "padisaht: Type mismatch for field 'ADI', expecting: WideString actual: Memo";
        QTest::newRow("no FOTO") << kodu("int").replace(QStringLiteral(", FOTO bytea"), QString())
                                 << "padisaht: Field 'FOTO' not found";
        QTest::newRow("a view") << kodu("int") + QStringLiteral("; ALTER TABLE PADISAH RENAME TO padisah_t; "
                                                                "CREATE VIEW PADISAH AS SELECT * FROM padisah_t")
                                << "no such table: PADISAH";
    }
    void kinds()
    {
        QFETCH(QString, create);
        QFETCH(QString, box);
        ServerBackend server;
        const QString adi = create.contains(u"\"Adi\"") ? QStringLiteral("\"Adi\"") : QStringLiteral("ADI");
        server.make(QStringLiteral("INSERT INTO PADISAH (%1) VALUES ('Osman')").arg(adi), {create});
        ErrorLog errors;
        auto dm = server.module(errors);
        QCOMPARE(errors.messages, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(dm->padisaht.active(), box.isEmpty());
        for (Cursor* c : dm->cursors())
            QVERIFY(c == &dm->padisaht || c->active());
        if (box.isEmpty())
            QCOMPARE(dm->padisaht.fieldByName(QStringLiteral("ADI"))->asString().trimmed(), QStringLiteral("Osman"));
    }

    // A row another program changed or deleted since the snapshot is not
    // written over: the store's text, the typed value kept, the row as the
    // other left it.
    void optimisticRefusal_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("left");   // the row's description afterwards ("-": gone)
        const QString update = QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başkası' WHERE DONEM = 'Kuruluş'");
        const QString remove = QStringLiteral("DELETE FROM DONEM WHERE DONEM = 'Kuruluş'");
        const QString rename = QStringLiteral("UPDATE DONEM SET DONEM = 'Kuruluş ' WHERE DONEM = 'Kuruluş'");
        const QString updating = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");
        const QString deleting = QStringLiteral("Row cannot be located for deleting. Some values may have been changed since it was last read");
        for (const QString& engine : {QStringLiteral("file"), QStringLiteral("server"), QStringLiteral("server apart"),
                                      QStringLiteral("server loaded")}) {
            auto row = [&](const char* tag) -> QTestData& {
                return QTest::newRow(qPrintable(engine + u' ' + QLatin1String(tag))) << engine;
            };
            row("store after a change") << update << QStringList{"edit", "set benim", "post"} << updating << "başkası";
            row("store after a delete") << remove << QStringList{"edit", "set benim", "post"} << updating << "-";
            row("store after another column changed") << rename << QStringList{"edit", "set benim", "post"} << updating << "d";
            row("delete after a change") << update << QStringList{"delete"} << deleting << "başkası";
            row("delete after a delete") << remove << QStringList{"delete"} << deleting << "-";
            row("store of an unchanged row") << QString() << QStringList{"edit", "set benim", "post"} << QString() << "benim";
            row("delete of an unchanged row") << QString() << QStringList{"delete"} << QString() << "-";
        }
    }
    void optimisticRefusal()
    {
        QFETCH(QString, engine);
        QFETCH(QString, other);
        QFETCH(QStringList, ops);
        QFETCH(QString, refusal);
        QFETCH(QString, left);
        auto store = backend(engine);
        store->make(QStringLiteral("INSERT INTO DONEM VALUES ('Kuruluş', 'd'); INSERT INTO DONEM VALUES ('Yükselme', 'e')"));
        ErrorLog errors;
        auto dm = store->module(errors);
        if (!other.isEmpty())
            store->exec(other);
        QCOMPARE(steps(dm->donemt, ops), refusal);
        QCOMPARE(store->value(QStringLiteral("SELECT coalesce(max(ACIKLAMA), '-') FROM DONEM WHERE DONEM LIKE 'Kuruluş%'")), left);
        if (!refusal.isEmpty()) {
            // Nothing lost: the row and, for a store, the typed text and the state.
            QCOMPARE(dm->donemt.recordCount(), 2);
            if (ops.contains(QStringLiteral("post"))) {
                QCOMPARE(dm->donemt.state(), Cursor::State::Edit);
                QCOMPARE(current(dm->donemt), QStringLiteral("Kuruluş|benim"));
            }
        } else if (ops.contains(QStringLiteral("post"))) {
            // Stored twice in a row: the row read back is the one to match.
            QCOMPARE(steps(dm->donemt, {"edit", "set ikinci", "post"}), QString());
            QCOMPARE(store->value(QStringLiteral("SELECT ACIKLAMA FROM DONEM WHERE DONEM = 'Kuruluş'")), QStringLiteral("ikinci"));
        }
    }

    // Rows keep their place, as in a file: a row stored since, by another
    // program or by this one, comes at the next open where it was; rows
    // added come after the others, in the order they were added.
    void rowOrderKept_data()
    {
        bothBackends();
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("server loaded") << QStringLiteral("server loaded");
    }
    void rowOrderKept()
    {
        QFETCH(QString, engine);
        auto store = backend(engine);
        store->make(QStringLiteral("INSERT INTO DONEM VALUES ('A', 'a'), ('B', 'b'), ('C', 'c'), ('D', 'd')"));
        ErrorLog errors;
        {
            auto dm = store->module(errors);
            store->exec(QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başka' WHERE DONEM = 'A'"));
            QCOMPARE(steps(dm->donemt, {"next", "edit", "set benim", "post"}), QString());
            QCOMPARE(steps(dm->donemt, {"next", "edit", "set benim", "post", "edit", "set yine", "post"}), QString());
        }
        auto again = store->module(errors);
        QCOMPARE(rowNames(again->donemt), QStringList({"A", "B", "C", "D"}));
        QCOMPARE(current(again->donemt), QStringLiteral("A|başka"));
        QCOMPARE(steps(again->donemt, {"next", "next"}), QString());
        QCOMPARE(current(again->donemt), QStringLiteral("C|yine"));

        // Emptied, then a row added here and one by another program.
        QCOMPARE(steps(again->donemt, {"first", "delete", "delete", "delete", "delete", "edit", "setName E", "post"}),
                 QString());
        store->exec(QStringLiteral("INSERT INTO DONEM (DONEM, ACIKLAMA) VALUES ('F', 'f')"));
        store->exec(QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'e' WHERE DONEM = 'E'"));
        auto third = store->module(errors);
        QCOMPARE(rowNames(third->donemt), QStringList({"E", "F"}));
        QCOMPARE(errors.messages, QStringList());
        if (engine != u"file") {
            // Numbered after the rows loaded, though those are gone.
            QCOMPARE(store->value(QStringLiteral("SELECT string_agg(donem || kestuva_sira, ' ' ORDER BY kestuva_sira) FROM donem")),
                     QStringLiteral("E5 F6"));
        }
    }

    // What another program commits after the open is not seen until the
    // content is opened again.
    void snapshot_data()
    {
        bothBackends();
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("server") << QStringLiteral("server");
        QTest::newRow("server apart") << QStringLiteral("server apart");
        QTest::newRow("server loaded") << QStringLiteral("server loaded");
    }
    void snapshot()
    {
        QFETCH(QString, engine);
        auto store = backend(engine);
        store->make(QStringLiteral("INSERT INTO DONEM VALUES ('Kuruluş', 'd')"));
        ErrorLog errors;
        auto dm = store->module(errors);
        store->exec(QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'yeni'; INSERT INTO DONEM VALUES ('Yükselme', 'e')"));
        QCOMPARE(current(dm->donemt), QStringLiteral("Kuruluş|d"));
        QCOMPARE(dm->donemt.recordCount(), 1);
        auto again = store->module(errors);
        QCOMPARE(current(again->donemt), QStringLiteral("Kuruluş|yeni"));
        QCOMPARE(again->donemt.recordCount(), 2);
        QCOMPARE(errors.messages, QStringList());
    }

    // The starts of the long texts, read on another thread from the
    // snapshot the cursor reads (what the timeline takes of descriptions):
    // cut where a character begins, a null and an empty text as such, what
    // another program commits later not seen, a store through the cursor
    // seen in a copy taken after it.
    void textStarts_data()
    {
        bothBackends();
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("server") << QStringLiteral("server");
        QTest::newRow("server apart") << QStringLiteral("server apart");
        QTest::newRow("server loaded") << QStringLiteral("server loaded");
    }
    void textStarts()
    {
        QFETCH(QString, engine);
        auto store = backend(engine);
        // Two- and four-byte characters (a surrogate pair each) where the
        // cut falls: at and around 4 x 160 bytes.
        const QString turkish = QString(300, QChar(u'ğ'));
        const QString wide = QStringLiteral("1396: ") + QString::fromUtf8("\xF0\x9D\x84\x9E").repeated(200);
        const QString mixed = QStringLiteral("a") + QString::fromUtf8("\xE2\x82\xAC").repeated(300);
        store->make(QStringLiteral("INSERT INTO DONEM VALUES ('A', '%1'), ('B', NULL), ('C', ''), ('D', '%2'), ('E', '%3'), "
                                   "('F', 'kısa')")
                        .arg(turkish, wide, mixed));
        ErrorLog errors;
        auto dm = store->module(errors);
        QCOMPARE(errors.messages, QStringList());
        Cursor& c = dm->donemt;
        const int name = c.fieldByName(QStringLiteral("DONEM"))->index();
        const int memo = c.fieldByName(QStringLiteral("ACIKLAMA"))->index();
        std::vector<int> rows(size_t(c.recordCount()));
        std::iota(rows.begin(), rows.end(), 0);
        const auto read = [&rows](const Cursor::Columns& copy, int chars) {
            std::vector<QString> starts;
            std::thread([&] { starts = copy.textStarts(1, rows, chars); }).join();
            return QStringList(starts.begin(), starts.end());
        };
        const auto expected = [&](int chars) {
            QStringList texts;
            for (const int row : rows)
                texts.append(c.valueAt(row, memo).toString().left(chars));
            return texts;
        };
        const std::shared_ptr<const Cursor::Columns> copy = c.copyColumns({name, memo});
        QVERIFY(!copy->holds(1));
        for (const int chars : {1, 2, 159, 160, 161, 1000})
            QCOMPARE(read(*copy, chars), expected(chars));
        QCOMPARE(read(*copy, 160)[3].size(), 160);

        const QStringList before = expected(160);
        QVERIFY(c.locate(QStringLiteral("DONEM"), QStringLiteral("F")));
        c.edit();
        c.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("1402: yeni"));
        c.post();
        store->exec(QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başka' WHERE DONEM <> 'F'"));
        QCOMPARE(read(*copy, 160), before);
        const QStringList after = read(*c.copyColumns({name, memo}), 160);
        QCOMPARE(after.back(), QStringLiteral("1402: yeni"));
        QCOMPARE(after.front(), turkish.left(160));
    }

    // The server's rows are kept in blocks of growing size (64 KiB, doubling
    // up to 16 MiB, those of 4 MiB and more aligned for large pages): values
    // at and around those sizes, after small ones, come back byte for byte.
    void valuesAroundBlockSizes_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("server") << QStringLiteral("server");
        QTest::newRow("server apart") << QStringLiteral("server apart");
    }
    void valuesAroundBlockSizes()
    {
        QFETCH(QString, engine);
        auto store = backend(engine);
        const QList<int> sizes{10, (64 << 10) - 1, 64 << 10, (64 << 10) + 1, (128 << 10) + 1, 20,
                               (4 << 20) - 1, (4 << 20) + 1, (16 << 20) + 1, 30};
        QStringList rows;
        for (int i = 0; i < int(sizes.size()); ++i)
            rows << QStringLiteral("(%1, %2)").arg(i).arg(sizes[i]);
        store->make(QStringLiteral("INSERT INTO PADISAH (KODU, ADI, FOTO) SELECT i, 'P' || i, "
                                   "convert_to(repeat(chr(97 + i), n), 'UTF8') FROM (VALUES %1) AS v(i, n)")
                        .arg(rows.join(u',')));
        ErrorLog errors;
        auto dm = store->module(errors);
        QCOMPARE(errors.messages, QStringList());
        Cursor& c = dm->padisaht;
        QCOMPARE(c.recordCount(), int(sizes.size()));
        const int name = c.fieldByName(QStringLiteral("ADI"))->index();
        const int foto = c.fieldByName(QStringLiteral("FOTO"))->index();
        for (int row = 0; row < c.recordCount(); ++row) {
            const int i = c.valueAt(row, name).toString().mid(1).toInt();
            const QByteArray bytes = c.valueAt(row, foto).toByteArray();
            QCOMPARE(bytes.size(), qsizetype(sizes[i]));
            QVERIFY2(bytes == QByteArray(sizes[i], char('a' + i)), qPrintable(QStringLiteral("row %1").arg(i)));
        }
    }

    // Much content is read through several connections, each reading other
    // tables of one snapshot: from 100,000 rows on (by the server's
    // statistics), below that through one. Either way the same content.
    void readApartBoundary_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("apart");
        QTest::newRow("99,999 rows: one connection") << 99'999 << false;
        QTest::newRow("100,000 rows: several") << 100'000 << true;
        QTest::newRow("100,001 rows: several") << 100'001 << true;
    }
    void readApartBoundary()
    {
        QFETCH(int, rows);
        QFETCH(bool, apart);
        ServerBackend server;
        // Made by the server itself: pictures, names, descriptions, nulls.
        const int sultans = 1000, periods = (rows - sultans) / 2;
        server.make(QStringLiteral("INSERT INTO PADISAH (KODU, ADI, ACIKLAMA, FOTO) SELECT i, 'Padişah ' || i, "
                                   "CASE WHEN i % 5 = 0 THEN NULL ELSE repeat('ş', i % 40) END, decode(md5(i::text), 'hex') "
                                   "FROM generate_series(1, %1) i;"
                                   "INSERT INTO DONEM SELECT 'Dönem ' || i, 'açıklama ' || i FROM generate_series(1, %2) i;"
                                   "INSERT INTO KRONOLOJI SELECT i || '. yıl', CASE WHEN i % 7 = 0 THEN NULL "
                                   "ELSE repeat('ğ', i % 50) END FROM generate_series(1, %3) i")
                        .arg(sultans)
                        .arg(periods)
                        .arg(rows - sultans - periods));
        server.exec(QStringLiteral("ANALYZE"));
        QCOMPARE(server.value(QStringLiteral("SELECT sum(greatest(reltuples, 0))::int8 FROM pg_class WHERE relname IN "
                                             "('padisah', 'donem', 'kronoloji', 'onemliolay', 'savaslar', 'antlasma', "
                                             "'kisiler', 'devlet') AND relkind = 'r'")),
                 QString::number(rows));
        ErrorLog errors;
        auto dm = server.module(errors);
        QCOMPARE(errors.messages, QStringList());
        const auto& store = dynamic_cast<const PgStore&>(dm->os);
        QCOMPARE(store.lastReadConnections(), apart ? std::min(store.readThreads(), 8) : 1);
        int read = 0;
        for (const Cursor* c : dm->cursors())
            read += c->recordCount();
        QCOMPARE(read, rows);
        QVERIFY(dm->kronot.valueAt(6, 1).isNull());
        QCOMPARE(dm->kronot.valueAt(7, 1).toString(), QStringLiteral("ğğğğğğğğ"));
        QCOMPARE(dm->padisaht.valueAt(0, 8).toByteArray().toHex(), QByteArray("c4ca4238a0b923820dcc509a6f75849b"));
        // Read apart, every value as a read through one connection gives it.
        if (apart) {
            auto alone = std::make_unique<TDataModule2>(ContentSource::server(env("KESTUVA_PG_EDITOR_CONNINFO")));
            dynamic_cast<PgStore&>(alone->os).setReadApartFrom(std::numeric_limits<qint64>::max());
            alone->build();
            QCOMPARE(errors.messages, QStringList());
            QCOMPARE(dynamic_cast<const PgStore&>(alone->os).lastReadConnections(), 1);
            QCOMPARE(contentDigest(*dm), contentDigest(*alone));
        }
    }

    // What the server fills in (an identity, a default, a BEFORE trigger) is
    // in the row as soon as it is stored or added; the picture's bytes go and
    // come back as they are.
    void serverFillsIn()
    {
        ServerBackend server;
        server.make(QStringLiteral(
                        "CREATE FUNCTION kestuva_stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                        "NEW.saltanati := 'damga ' || coalesce(NEW.aciklama, '?'); RETURN NEW; END $$;"
                        "CREATE TRIGGER stamp BEFORE INSERT OR UPDATE ON padisah FOR EACH ROW EXECUTE FUNCTION kestuva_stamp();"
                        "GRANT USAGE ON SEQUENCE padisah_kodu_seq TO kestuva_editor"),
                    {QStringLiteral("CREATE TABLE PADISAH (KODU integer GENERATED BY DEFAULT AS IDENTITY, ADI varchar(50) "
                                    "DEFAULT 'adsız', BABASI varchar(50), ANNESI varchar(50), DOGUMU varchar(30), OLUMU "
                                    "varchar(30), SALTANATI varchar(40), ACIKLAMA text, FOTO bytea)")});
        ErrorLog errors;
        auto dm = server.module(errors);
        QCOMPARE(errors.messages, QStringList());
        Cursor& p = dm->padisaht;
        QVERIFY(p.isEmpty());
        const QByteArray picture("BM\0\x01\\x00'\xff", 9);
        p.edit();
        p.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("ilk"));
        p.fieldByName(QStringLiteral("FOTO"))->setValue(picture);
        p.post();
        QCOMPARE(p.fieldByName(QStringLiteral("KODU"))->value().toInt(), 1);
        QCOMPARE(p.fieldByName(QStringLiteral("ADI"))->asString(), QStringLiteral("adsız"));
        QCOMPARE(p.fieldByName(QStringLiteral("SALTANATI"))->asString(), QStringLiteral("damga ilk"));
        QCOMPARE(p.fieldByName(QStringLiteral("FOTO"))->asBytes(), picture);
        QCOMPARE(steps(p, {"edit", "set ikinci", "post"}), QString());
        QCOMPARE(p.fieldByName(QStringLiteral("SALTANATI"))->asString(), QStringLiteral("damga ikinci"));
        QCOMPARE(server.value(QStringLiteral("SELECT saltanati || '/' || encode(foto, 'hex') FROM padisah")),
                 QStringLiteral("damga ikinci/") + QString::fromLatin1(picture.toHex()));
        // The row as stored is the one a later store must match.
        QCOMPARE(steps(p, {"edit", "set üçüncü", "post", "delete"}), QString());
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM padisah")), QStringLiteral("0"));
    }

    // A reader role may only read: a store or a delete gets the server's
    // "permission denied" and the typed text stays.
    void readerRole()
    {
        ServerBackend reader(env("KESTUVA_PG_READER_CONNINFO"));
        reader.make(QStringLiteral("INSERT INTO DONEM VALUES ('Kuruluş', 'd')"));
        ErrorLog errors;
        auto dm = reader.module(errors);
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(steps(dm->donemt, {"edit", "set benim", "next"}), QStringLiteral("permission denied for table donem"));
        QCOMPARE(dm->donemt.state(), Cursor::State::Edit);
        QCOMPARE(current(dm->donemt), QStringLiteral("Kuruluş|benim"));
        dm->donemt.cancel();
        QCOMPARE(steps(dm->donemt, {"delete"}), QStringLiteral("permission denied for table donem"));
        QCOMPARE(dm->donemt.recordCount(), 1);
        QCOMPARE(reader.value(QStringLiteral("SELECT ACIKLAMA FROM DONEM")), QStringLiteral("d"));
    }

    // The server stopped under a running program: a store says so and keeps
    // the typed text; once the server is back the next store goes through.
    // A server restarted while the program waited is connected to again
    // without a word. Run many times: the server's end and start race the
    // program's next statement.
    void serverStoppedAndBack()
    {
        ServerBackend server;
        server.make(QStringLiteral("INSERT INTO DONEM VALUES ('Kuruluş', 'd')"));
        ErrorLog errors;
        auto dm = server.module(errors);
        const QString ctl = env("KESTUVA_PG_CTL");
        auto pgctl = [&](const QStringList& args) {
            QCOMPARE(QProcess::execute(ctl, args), 0);
        };
        // However this ends, the server runs again for the cases after it.
        struct Restart {
            QString ctl;
            ~Restart()
            {
                if (QProcess::execute(ctl, {QStringLiteral("status")}) != 0)
                    QProcess::execute(ctl, {QStringLiteral("start")});
            }
        } restart{ctl};
        const int runs = qEnvironmentVariableIntValue("KESTUVA_PG_RUNS") > 0 ? qEnvironmentVariableIntValue("KESTUVA_PG_RUNS") : 30;
        for (int i = 0; i < runs; ++i) {
            const QString text = QStringLiteral("metin %1").arg(i);
            // Every other time the server ends at once, as in a crash (what
            // was committed made durable first: the cluster's commits are
            // not synchronous).
            if (i % 2)
                Pg(env("KESTUVA_PG_ADMIN_CONNINFO")).run(QStringLiteral("CHECKPOINT"));
            pgctl({QStringLiteral("stop"), QStringLiteral("-m"), i % 2 ? QStringLiteral("immediate") : QStringLiteral("fast")});
            const QString refused = steps(dm->donemt, {"edit", "set " + text, "post"});
            QVERIFY2(refused.startsWith(QStringLiteral("Could not reach the database server (")), qPrintable(refused));
            QVERIFY2(!refused.contains(QStringLiteral("password")), qPrintable(refused));
            QCOMPARE(dm->donemt.state(), Cursor::State::Edit);
            QCOMPARE(current(dm->donemt), "Kuruluş|" + text);
            pgctl({QStringLiteral("start")});
            const QString again = steps(dm->donemt, {"post"});
            QCOMPARE(again, QString());
            QCOMPARE(server.value(QStringLiteral("SELECT ACIKLAMA FROM DONEM")), text);
            // Restarted while idle: the next store reconnects by itself.
            pgctl({QStringLiteral("restart"), QStringLiteral("-m"), QStringLiteral("fast")});
            QCOMPARE(steps(dm->donemt, {"edit", "set " + text + " bis", "post"}), QString());
            QCOMPARE(server.value(QStringLiteral("SELECT ACIKLAMA FROM DONEM")), text + " bis");
        }
    }

    // The boxes at start when the server cannot be had: one for the
    // connection and one for each cursor, as for a missing file, each with
    // libpq's or the server's text and never the password; then every cursor
    // is closed.
    void startBoxes_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("box");
        const QString host = env("KESTUVA_PG_HOST"), port = env("KESTUVA_PG_PORT");
        QTest::newRow("no server there")
            << QStringLiteral("host=%1/nirgends port=%2 dbname=kestuva password=gizli1").arg(host, port)
            << QStringLiteral("Could not reach the database server (dbname=kestuva host=%1/nirgends port=%2): ").arg(host, port);
        QTest::newRow("wrong password")
            << QStringLiteral("host=%1 port=%2 dbname=kestuva user=%3 password=gizli2").arg(host, port, env("KESTUVA_PG_EDITOR"))
            << QStringLiteral("The database server refused the connection (user=%3 dbname=kestuva host=%1 port=%2): ")
                   .arg(host, port, env("KESTUVA_PG_EDITOR"));
        QTest::newRow("no such database, as a URI")
            << QStringLiteral("postgresql://%1:gizli3@/yok?host=%2&port=%3").arg(env("KESTUVA_PG_EDITOR"), host, port)
            << QStringLiteral("The database server refused the connection (user=%1 dbname=yok host=%2 port=%3): ")
                   .arg(env("KESTUVA_PG_EDITOR"), host, port);
        QTest::newRow("unreadable text with a password")
            << QStringLiteral("host=x password='gizli4") << QStringLiteral("The database server's connection text is not valid (not shown");
    }
    void startBoxes()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, box);
        ServerBackend server;
        server.make(QString());
        ErrorLog errors;
        ServerBackend wrong(conninfo);
        auto dm = wrong.module(errors);
        QCOMPARE(errors.messages.size(), 9);
        for (const QString& message : errors.messages) {
            QVERIFY2(message.startsWith(box), qPrintable(message));
            QVERIFY2(message.size() > box.size() + 3, qPrintable(message));   // the server's own text follows
            QVERIFY2(!message.contains(QStringLiteral("gizli")), qPrintable(message));
        }
        QCOMPARE(steps(dm->donemt, {"next"}), QStringLiteral("donemt: Cannot perform this operation on a closed dataset"));
        QVERIFY(!dm->os.fileName().contains(QStringLiteral("gizli")));
    }

    // A server reached over TLS (tests/pg/pgtls.sh), its certificate checked
    // against its own authority (sslmode=verify-full): the content is read.
    // Against another authority, or under another host name, the start-up
    // boxes say the server could not be reached, with libpq's text, and
    // never the password.
    void tlsVerifyFull_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("refusal");   // in every box; "" when the content is read
        const QString host = env("KESTUVA_PG_TCP_HOST"), port = env("KESTUVA_PG_TCP_PORT");
        const QString ca = env("KESTUVA_PG_TLS_CA"), other = env("KESTUVA_PG_TLS_OTHER_CA");
        // The password from the pgpass file, as a user keeps it; one in the
        // text where the connection fails, to show it is never shown.
        const QString common = QStringLiteral("port=%1 dbname=kestuva user=%2 sslmode=verify-full ")
                                   .arg(port, env("KESTUVA_PG_EDITOR"));
        QTest::newRow("own authority") << common + QStringLiteral("host=%1 sslrootcert=%2").arg(host, ca) << "";
        QTest::newRow("another authority") << common + QStringLiteral("host=%1 sslrootcert=%2 password=gizli5").arg(host, other)
                                           << "certificate verify failed";
        QTest::newRow("another host name") << common + QStringLiteral("host=127.0.0.1 sslrootcert=%1 password=gizli6").arg(ca)
                                           << "does not match host name \"127.0.0.1\"";
        QTest::newRow("as a URI") << QStringLiteral("postgresql://%1@%2:%3/kestuva?sslmode=verify-full&sslrootcert=%4")
                                         .arg(env("KESTUVA_PG_EDITOR"), host, port, ca)
                                  << "";
    }
    void tlsVerifyFull()
    {
        if (env("KESTUVA_PG_TLS_CA").isEmpty())
            QSKIP("needs a server over TLS: run under tests/pg/pgtls.sh");
        QFETCH(QString, settings);
        QFETCH(QString, refusal);
        ServerBackend(env("KESTUVA_PG_EDITOR_CONNINFO")).make(QStringLiteral("INSERT INTO DONEM VALUES ('Kuruluş', 'd')"));
        ErrorLog errors;
        ServerBackend tls(settings);
        auto dm = tls.module(errors);
        if (refusal.isEmpty()) {
            QCOMPARE(errors.messages, QStringList());
            QCOMPARE(current(dm->donemt), QStringLiteral("Kuruluş|d"));
            // Over TLS indeed, with the server's certificate checked.
            Pg admin(env("KESTUVA_PG_ADMIN_CONNINFO"));
            QCOMPARE(admin.run(QStringLiteral("SELECT count(*) FROM pg_stat_ssl s JOIN pg_stat_activity a USING (pid) "
                                              "WHERE a.application_name = 'kestuva' AND s.ssl AND a.client_addr IS NOT NULL")),
                     QStringLiteral("1"));
            QCOMPARE(steps(dm->donemt, {"edit", "set tls", "post"}), QString());
            return;
        }
        QCOMPARE(errors.messages.size(), 9);
        for (const QString& message : errors.messages) {
            QVERIFY2(message.startsWith(QStringLiteral("Could not reach the database server (")), qPrintable(message));
            QVERIFY2(message.contains(refusal), qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("gizli")), qPrintable(message));
        }
        QVERIFY(!dm->os.fileName().contains(QStringLiteral("gizli")));
    }

    // Where the content is: the user's variable wins over the machine's file,
    // which wins over the file in the current folder.
    void configuredSource()
    {
        QTemporaryDir dir;
        const QString setting = dir.filePath(QStringLiteral("database"));
        const QByteArray saved = qgetenv("KESTUVA_DATABASE");
        qunsetenv("KESTUVA_DATABASE");
        auto is = [&](ContentSource::Kind kind, const QString& where) {
            const ContentSource s = ContentSource::configured(setting);
            return s.kind == kind && s.where == where;
        };
        QVERIFY(is(ContentSource::Kind::File, QStringLiteral("kestuva.dat")));
        QFile f(setting);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# the school's server\n\n  service=kestuva  \nhost=other\n");
        f.close();
        QVERIFY(is(ContentSource::Kind::Server, QStringLiteral("service=kestuva")));
        qputenv("KESTUVA_DATABASE", "postgresql://okul.example/kestuva?sslmode=verify-full");
        QVERIFY(is(ContentSource::Kind::Server, QStringLiteral("postgresql://okul.example/kestuva?sslmode=verify-full")));
        qputenv("KESTUVA_DATABASE", "  ");
        QVERIFY(is(ContentSource::Kind::Server, QStringLiteral("service=kestuva")));
        if (saved.isNull())
            qunsetenv("KESTUVA_DATABASE");
        else
            qputenv("KESTUVA_DATABASE", saved);
    }

    // A connection text as it is shown: never a password.
    void shownConnection_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pairs") << "host=/run/postgresql dbname=kestuva password=x1"
                               << "dbname=kestuva host=/run/postgresql";
        QTest::newRow("quoted") << "dbname='a b' password='x y'"
                                << "dbname='a b'";
        QTest::newRow("uri") << "postgresql://ayse:x2@okul.example:6543/kestuva?sslmode=verify-full"
                             << "user=ayse dbname=kestuva host=okul.example port=6543 sslmode=verify-full";
        QTest::newRow("service") << "service=kestuva"
                                 << "service=kestuva";
        QTest::newRow("bare name") << "kestuva"
                                   << "dbname=kestuva";
        QTest::newRow("unreadable") << "host='x password=x3"
                                    << "a connection text that cannot be read";
    }
    void shownConnection()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, shown);
        QCOMPARE(PgStore::shownConnection(conninfo), shown);
    }
};

KESTUVA_DATA_TEST_MAIN(tst_PgStore)
#include "tst_pgstore.moc"

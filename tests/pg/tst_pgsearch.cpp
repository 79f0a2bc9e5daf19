// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Search of content on a PostgreSQL server (run under
// tests/support/pgcluster.sh): the index built from the data module's
// cursors, words in names and descriptions, phrases, prefixes, a result
// opened in its cursor, the program's own stores, inserts and deletes found
// at once, and another program's change found at the next start.

#include "datamodule.h"
#include "entrylocator.h"
#include "searchservice.h"
#include "testdatabase.h"
#include "topics.h"

#include <libpq-fe.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

// Runs SQL as the content's owner; fails the test on an error.
void ownerRun(const QString& sql)
{
    PGconn* conn = PQconnectdb(env("KESTUVA_PG_OWNER_CONNINFO").toUtf8().constData());
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    const QByteArray error = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        qFatal("%s: %s", qPrintable(sql), error.constData());
}

const char* kFixture =
    "INSERT INTO PADISAH(KODU, ADI, ACIKLAMA) VALUES(1, 'Osman Gazi', 'Beyliğin kurucusu.');"
    "INSERT INTO PADISAH(KODU, ADI, ACIKLAMA) VALUES(10, 'Kanuni Sultan Süleyman', 'Mohaç zaferi.');"
    "INSERT INTO SAVASLAR VALUES('Niğbolu Savaşı', 'Haçlı ordusu yenildi.');"
    "INSERT INTO SAVASLAR VALUES('Mohaç Meydan Savaşı', 'Macar ordusu iki saatte dağıldı.');"
    "INSERT INTO SAVASLAR VALUES('Preveze Deniz Savaşı', 'Barbaros Hayreddin Paşa donanmayı yönetti.');"
    "INSERT INTO KRONOLOJI VALUES('1453', 'İstanbul''un fethi.');"
    "INSERT INTO DEVLET VALUES('Divan', 'Devletin kurulu; sadrazamın başkanlığında toplanırdı.');"
    "INSERT INTO DEVLET VALUES('Beylerbeyi', 'Devletin eyalet yöneticisi.');";

// The content anew on the server: the content schema as the server declares
// it, and the fixture.
void makeContent()
{
    ownerRun(QStringLiteral("DROP TABLE IF EXISTS padisah, donem, kronoloji, onemliolay, savaslar, antlasma, "
                            "kisiler, devlet CASCADE"));
    ownerRun(testsupport::contentSchema()
                 .replace(QStringLiteral("LONGTEXT"), QStringLiteral("text"))
                 .replace(QStringLiteral("LONGBLOB"), QStringLiteral("bytea"))
             + QString::fromUtf8(kFixture));
}

// The data module on the server, and search over it as "Ara" makes it.
struct Searched {
    Searched() : module(ContentSource::server(env("KESTUVA_PG_EDITOR_CONNINFO")))
    {
        module.build();
        service = std::make_unique<SearchService>(module.cursors());
        service->followWrites(module.cursors());
    }
    bool prepare()
    {
        QSignalSpy ready(service.get(), &SearchService::ready);
        service->prepare();
        return ready.wait(30000);
    }
    // The results' names, each after its topic's caption ("Savaşlar: Mohaç ...").
    QStringList find(const QString& text)
    {
        QSignalSpy results(service.get(), &SearchService::results);
        service->search(text, 50);
        if (!results.wait(10000))
            return {QStringLiteral("(no answer)")};
        QStringList out;
        for (const search::Result& r : results.last().at(1).value<QList<search::Result>>())
            out.append(QString::fromUtf8(kSearchTopics[r.topic].caption) + QStringLiteral(": ") + search::unmarked(r.name));
        return out;
    }
    bool updated()
    {
        QSignalSpy spy(service.get(), &SearchService::updated);
        return spy.wait(10000);
    }
    TDataModule2 module;
    std::unique_ptr<SearchService> service;
};

}   // namespace

class tst_PgSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (env("KESTUVA_PG_EDITOR_CONNINFO").isEmpty())
            QSKIP("needs a server: run under tests/support/pgcluster.sh");
        qRegisterMetaType<QList<search::Result>>();
    }

    void init() { makeContent(); }

    // The cursors' copies read the descriptions on any thread, from the
    // rows the server sent; a row stored since is read as stored.
    void copiesReadDescriptions()
    {
        TDataModule2 module(ContentSource::server(env("KESTUVA_PG_EDITOR_CONNINFO")));
        module.build();
        Cursor& savast = module.savast;
        const int name = savast.fieldByName(QStringLiteral("SAVAS"))->index();
        const int body = savast.fieldByName(QStringLiteral("ACIKLAMA"))->index();
        savast.setRecNo(2);
        savast.edit();
        savast.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Kanuni komuta etti."));
        savast.post();
        const auto copy = savast.copyColumns({name, body});
        QCOMPARE(copy->rowids.size(), size_t(3));
        QStringList bodies;
        std::thread reader([&] {
            for (int row = 0; row < int(copy->rowids.size()); ++row)
                bodies.append(copy->wholeValues(1, {row}).front().toString());
        });
        reader.join();
        QCOMPARE(bodies, (QStringList{"Haçlı ordusu yenildi.", "Kanuni komuta etti.", "Barbaros Hayreddin Paşa donanmayı yönetti."}));
        QCOMPARE(copy->value(0, 2).toString(), QStringLiteral("Preveze Deniz Savaşı"));
        // Out of range: null, not a fault.
        QVERIFY(copy->wholeValues(1, {3}).front().isNull());
        QVERIFY(copy->wholeValues(2, {0}).front().isNull());

        // On a file the descriptions are read through the file's image, on
        // another thread as well.
        const testsupport::TestDatabase file(testsupport::contentSchema() + QString::fromUtf8(kFixture));
        TDataModule2 onFile(file.path());
        onFile.build();
        const auto fileCopy = onFile.savast.copyColumns({name, body});
        QStringList fileBodies;
        std::thread fileReader([&] {
            for (int row = 0; row < int(fileCopy->rowids.size()); ++row)
                fileBodies.append(fileCopy->wholeValues(1, {row}).front().toString());
        });
        fileReader.join();
        QCOMPARE(fileBodies, (QStringList{"Haçlı ordusu yenildi.", "Macar ordusu iki saatte dağıldı.", "Barbaros Hayreddin Paşa donanmayı yönetti."}));
    }

    // Each row: what is typed, and the results in their order.
    void found_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("a word in a name") << "preveze" << QStringList{"Savaşlar: Preveze Deniz Savaşı"};
        QTest::newRow("a word in a description") << "macar" << QStringList{"Savaşlar: Mohaç Meydan Savaşı"};
        QTest::newRow("a phrase") << "\"iki saatte\"" << QStringList{"Savaşlar: Mohaç Meydan Savaşı"};
        QTest::newRow("a phrase out of order") << "\"saatte iki\"" << QStringList();
        QTest::newRow("a prefix") << "donan" << QStringList{"Savaşlar: Preveze Deniz Savaşı"};
        QTest::newRow("typed without Turkish letters")
            << "mohac" << QStringList{"Savaşlar: Mohaç Meydan Savaşı", "Padişahlar: Kanuni Sultan Süleyman"};
        QTest::newRow("another form") << "istanbul'u" << QStringList{"Kronoloji: 1453"};
        QTest::newRow("topics in their order") << "yönet"
                                               << QStringList{"Savaşlar: Preveze Deniz Savaşı", "Devlet Teşkilatı: Beylerbeyi"};
        // DEVLET's cursor is in Turkish order of the names, not in the table's.
        QTest::newRow("entries in the cursor's order")
            << "devletin" << QStringList{"Devlet Teşkilatı: Beylerbeyi", "Devlet Teşkilatı: Divan"};
        QTest::newRow("nothing") << "yokyok" << QStringList();
    }
    void found()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, results);
        Searched s;
        QVERIFY(s.prepare());
        QVERIFY(s.service->inMemory());
        QCOMPARE(s.find(text), results);
    }

    // A result opens its entry as "Ara" opens it: the name and description
    // read for it locate the row in the topic's shared cursor.
    void resultOpensEntry()
    {
        Searched s;
        QVERIFY(s.prepare());
        QSignalSpy results(s.service.get(), &SearchService::results);
        s.service->search(QStringLiteral("sadrazam"), 50);
        QVERIFY(results.wait(10000));
        const auto found = results.last().at(1).value<QList<search::Result>>();
        QCOMPARE(found.size(), 1);
        const search::EntryText entry = s.service->entryText(found[0].id);
        QVERIFY(entry.found);
        QCOMPARE(entry.topic, 7);
        Cursor& devlett = s.module.devlett;
        devlett.last();
        QVERIFY(search::moveToEntry(devlett, QStringLiteral("DEVLET"), entry.name, entry.body));
        QCOMPARE(devlett.fieldByName(QStringLiteral("DEVLET"))->asString(), QStringLiteral("Divan"));
        QCOMPARE(devlett.fieldByName(QStringLiteral("ACIKLAMA"))->asString(),
                 QStringLiteral("Devletin kurulu; sadrazamın başkanlığında toplanırdı."));
    }

    // What the program stores, inserts and deletes is found at once; the
    // text it replaced, or a row it deleted, no more.
    void ownWritesFoundAtOnce()
    {
        Searched s;
        QVERIFY(s.prepare());
        Cursor& savast = s.module.savast;
        QVERIFY(savast.locate(QStringLiteral("SAVAS"), QStringLiteral("Mohaç Meydan Savaşı")));
        savast.edit();
        savast.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Kanuni komuta etti."));
        savast.post();
        QVERIFY(s.updated());
        QCOMPARE(s.find(QStringLiteral("komuta")), QStringList{"Savaşlar: Mohaç Meydan Savaşı"});
        QCOMPARE(s.find(QStringLiteral("macar")), QStringList());
        // Written after the others, as on a file.
        QCOMPARE(s.find(QStringLiteral("savaşı")),
                 (QStringList{"Savaşlar: Niğbolu Savaşı", "Savaşlar: Preveze Deniz Savaşı", "Savaşlar: Mohaç Meydan Savaşı"}));
        // The same row again: its last text only.
        savast.edit();
        savast.fieldByName(QStringLiteral("SAVAS"))->setValue(QStringLiteral("Mohaç Ovası Savaşı"));
        savast.post();
        QVERIFY(s.updated());
        QCOMPARE(s.find(QStringLiteral("komuta")), QStringList{"Savaşlar: Mohaç Ovası Savaşı"});
        QCOMPARE(s.find(QStringLiteral("meydan")), QStringList());

        Cursor& kisilert = s.module.kisilert;   // empty until now
        kisilert.edit();
        kisilert.fieldByName(QStringLiteral("KISI"))->setValue(QStringLiteral("Piri Reis"));
        kisilert.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Dünya haritasını çizdi."));
        kisilert.post();
        QVERIFY(s.updated());
        QCOMPARE(s.find(QStringLiteral("harita")), QStringList{"Önemli Kişiler: Piri Reis"});

        QVERIFY(savast.locate(QStringLiteral("SAVAS"), QStringLiteral("Preveze Deniz Savaşı")));
        savast.remove();
        QVERIFY(s.updated());
        QCOMPARE(s.find(QStringLiteral("preveze")), QStringList());
        QCOMPARE(s.find(QStringLiteral("barbaros")), QStringList());
    }

    // Stores made while the cursors are copied for the build (one copied
    // already, one not yet) are found once the index is ready.
    void storeWhileBuilding()
    {
        Searched s;
        QSignalSpy ready(s.service.get(), &SearchService::ready);
        s.service->prepare();
        Cursor& padisaht = s.module.padisaht;   // the first copied
        QVERIFY(padisaht.locate(QStringLiteral("ADI"), QStringLiteral("Osman Gazi")));
        padisaht.edit();
        padisaht.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Söğüt'te doğdu."));
        padisaht.post();
        Cursor& kronot = s.module.kronot;
        kronot.edit();
        kronot.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Konstantiniyye alındı."));
        kronot.post();
        QVERIFY(ready.wait(30000));
        QTRY_COMPARE(s.find(QStringLiteral("konstantiniyye")), QStringList{"Kronoloji: 1453"});
        QCOMPARE(s.find(QStringLiteral("fethi")), QStringList());
        QCOMPARE(s.find(QStringLiteral("söğüt")), QStringList{"Padişahlar: Osman Gazi"});
        QCOMPARE(s.find(QStringLiteral("kurucusu")), QStringList());
    }

    // Another program's change is not in this snapshot; it is found at the
    // next start.
    void anotherProgramsChangeAtNextStart()
    {
        Searched first;
        QVERIFY(first.prepare());
        ownerRun(QStringLiteral("UPDATE SAVASLAR SET ACIKLAMA = 'Kaptan-ı Derya.' WHERE SAVAS = 'Preveze Deniz Savaşı'"));
        first.service->prepare();   // the window opened again
        QCOMPARE(first.find(QStringLiteral("derya")), QStringList());
        QCOMPARE(first.find(QStringLiteral("barbaros")), QStringList{"Savaşlar: Preveze Deniz Savaşı"});
        Searched next;
        QVERIFY(next.prepare());
        QCOMPARE(next.find(QStringLiteral("derya")), QStringList{"Savaşlar: Preveze Deniz Savaşı"});
        QCOMPARE(next.find(QStringLiteral("barbaros")), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_PgSearch)
#include "tst_pgsearch.moc"

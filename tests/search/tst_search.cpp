// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Search: Turkish folding, query text taken literally, ranking, the index
// kept in step with stores and deletes and with other programs' changes, and
// a cache folder that cannot be used.
#include "datamodule.h"
#include "entrylocator.h"
#include "searchindex.h"
#include "searchquery.h"
#include "searchservice.h"
#include "testsupport.h"
#include "topics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace search;

namespace {

QString quotedSql(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// The content schema with the given (name, description) rows in SAVASLAR.
QString warRows(const QList<QPair<QString, QString>>& rows)
{
    QString sql = testsupport::contentSchema();
    for (const auto& [name, text] : rows)
        sql += QStringLiteral("INSERT INTO SAVASLAR VALUES(%1, %2);").arg(quotedSql(name), quotedSql(text));
    return sql;
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

using Copies = std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount>;
struct Row {
    qint64 rowid;
    QString name;
    QString body;
};

// A copy of a topic cursor's names and descriptions as the program holds it
// (Cursor::copyColumns); a null name where `name` is null.
std::shared_ptr<const Cursor::Columns> columnsOf(const QList<Row>& rows)
{
    std::vector<qint64> rowids;
    std::vector<std::vector<Value>> values(2);
    for (const Row& r : rows) {
        rowids.push_back(r.rowid);
        values[0].push_back(r.name.isNull() ? Value() : Value::text(r.name));
        values[1].push_back(Value::text(r.body));
    }
    return Cursor::Columns::held(std::move(rowids), std::move(values));
}

// An index of content the program holds, built from copies, and a reader.
struct SnapshotBuilt {
    explicit SnapshotBuilt(const Copies& copies) : texts(std::make_shared<SnapshotTexts>()), index(texts, copies)
    {
        open = index.open();
        built = index.build([](qint64, qint64) { return true; });
        reader = SearchIndex::openReader(index.location());
    }
    QList<Result> find(const QString& text, int limit = 50) const
    {
        SnapshotReader r(texts->state());
        return search::find(reader, r, parseQuery(text), limit);
    }
    QStringList names(const QString& text, int limit = 50) const
    {
        QStringList out;
        for (const Result& r : find(text, limit))
            out.append(unmarked(r.name));
        return out;
    }
    EntryText entry(qint64 id) const
    {
        SnapshotReader r(texts->state());
        return entryText(r, id);
    }
    std::shared_ptr<SnapshotTexts> texts;
    SearchIndex index;
    bool open = false;
    bool built = false;
    Connection reader;
};

// An index built into `folder` (empty: in memory), and a reader on it.
struct Built {
    Built(const QString& content, const QString& folder) : index(content, folder)
    {
        index.open();
        index.build([](qint64, qint64) { return true; });
        reader = SearchIndex::openReader(index.location());
    }
    QStringList names(const QString& text, int limit = 50) const
    {
        QStringList out;
        for (const Result& r : find(reader, parseQuery(text), limit))
            out.append(unmarked(r.name));
        return out;
    }
    SearchIndex index;
    Connection reader;
};

}   // namespace

class tst_search : public QObject {
    Q_OBJECT
private slots:
    void folding_data();
    void folding();
    void syntaxIsText_data();
    void syntaxIsText();
    void ranking();
    void marksAndPassages();
    void keptInStep();
    void changedByAnotherProgram();
    void badCache_data();
    void badCache();
    void service();
    void moveToEntry();
    void withoutRowid();
    void stoppedBuild();
    void alternativesLimit_data();
    void alternativesLimit();
    void inflectedForms_data();
    void inflectedForms();
    void stemsRankLast();
    void suggestions_data();
    void suggestions();
    void memoryIndexEveryTime();
    void damagedInTheMiddle_data();
    void damagedInTheMiddle();
    void damagedWhileOpen();
    void emptyName();
    void phraseInOneColumn();
    void textNotKept();
    void changedRowsBounded();
    void snapshotIndex();
    void snapshotWrittenBeforeBuild();
    void snapshotChangedRowsBounded();
};

// Each row: what a description holds, what is typed, and whether it is found.
// The entry's name is "E" so that only the description can match.
void tst_search::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");

    QTest::newRow("İ folds to i") << "İSTANBUL"
                                  << "istanbul" << true;
    QTest::newRow("i typed as İ") << "istanbul"
                                  << "İSTANBUL" << true;
    QTest::newRow("I folds to ı") << "IRMAK"
                                  << "ırmak" << true;
    QTest::newRow("ı typed as I") << "ırmak"
                                  << "IRMAK" << true;
    QTest::newRow("ASCII I finds i") << "istanbul"
                                     << "ISTANBUL" << true;
    QTest::newRow("ı is not i with letters typed") << "ırmak"
                                                   << "irmak" << true;   // ASCII query
    QTest::newRow("i is not ı when typed") << "istanbul"
                                           << "ıstanbul" << false;
    QTest::newRow("â as a") << "Hüdavendigâr"
                            << "Hüdavendigar" << true;
    QTest::newRow("a typed as â") << "kalem"
                                  << "kâlem" << true;
    QTest::newRow("î as i") << "Nizamî"
                            << "nizami" << true;
    QTest::newRow("û as u") << "Mahmûd"
                            << "mahmud" << true;
    QTest::newRow("ASCII finds ç") << "Mohaç"
                                   << "mohac" << true;
    QTest::newRow("ASCII finds ş and i") << "Şişli"
                                         << "sisli" << true;
    QTest::newRow("ASCII finds ğ ö ü") << "Göğüs"
                                       << "gogus" << true;
    QTest::newRow("ASCII prefix finds ç") << "Mohaç"
                                          << "moha" << true;
    QTest::newRow("ASCII upper case") << "Mohaç"
                                      << "MOHAC" << true;
    QTest::newRow("Turkish letters typed stay") << "Sisli"
                                                << "şişli" << false;
    QTest::newRow("mixed spelling is exact") << "Şişli"
                                             << "şisli" << false;
    QTest::newRow("apostrophe") << "İstanbul'un fethi"
                                << "istanbul" << true;
    QTest::newRow("typographic apostrophe") << "Kanuni’nin"
                                            << "kanuni" << true;
    QTest::newRow("suffix after apostrophe") << "İstanbul'un"
                                             << "un" << true;
    QTest::newRow("apostrophe word typed as prefix") << "İstanbul'unda"
                                                     << "istanbul'und" << true;
    QTest::newRow("typed with apostrophe") << "İstanbul'un fethi"
                                           << "İstanbul'un" << true;
    QTest::newRow("decomposed ş") << QString::fromUtf8("S\u0327is\u0327li") << "şişli" << true;
    QTest::newRow("decomposed İ") << QString::fromUtf8("I\u0307zmir") << "izmir" << true;
    QTest::newRow("outside the BMP") << QString::fromUtf8("\U00020000\U00020001 yazısı") << QString::fromUtf8("\U00020000\U00020001") << true;
    QTest::newRow("symbol outside the BMP separates") << QString::fromUtf8("\U0001F3F0kale") << "kale" << true;
    QTest::newRow("prefix") << "Sokullu Mehmet"
                            << "sokul" << true;
    QTest::newRow("prefix of three letters") << "Sokullu"
                                             << "sok" << true;
    QTest::newRow("two letters are a whole word") << "Sokullu"
                                                  << "so" << false;
    QTest::newRow("one letter is a whole word") << "Sokullu"
                                                << "s" << false;
    QTest::newRow("two letters, whole") << "Ra suresi"
                                        << "ra" << true;
    QTest::newRow("two words, any order") << "Mohaç Savaşı"
                                          << "savaşı mohaç" << true;
    QTest::newRow("every word required") << "Mohaç Savaşı"
                                         << "mohaç niğbolu" << false;
    QTest::newRow("phrase of words apart") << "Mohaç ovasında savaşı"
                                           << "\"mohaç savaşı\"" << false;
    QTest::newRow("phrase after others") << "Ova. Mohaç ovası, Mohaç Savaşı"
                                         << "\"mohaç savaşı\"" << true;
    QTest::newRow("phrase by prefix") << "Mohaç Savaşı"
                                      << "\"mohaç sav" << true;
    QTest::newRow("phrase by prefix, apart") << "Mohaç ve savaş"
                                             << "\"mohaç sav" << false;
    QTest::newRow("ASCII phrase of words apart") << "Mohaç ovasında savaşı"
                                                 << "\"mohac savasi\"" << false;
    QTest::newRow("digits") << "1526 yılında"
                            << "1526" << true;
}

void tst_search::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    const testsupport::TestDatabase db(warRows({{QStringLiteral("E"), text}}));
    const Built built(db.path(), QString());
    QCOMPARE(built.names(typed), found ? QStringList{QStringLiteral("E")} : QStringList());
}

// Query syntax in what the user types is plain text: it neither fails nor
// acts as an operator.
void tst_search::syntaxIsText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::newRow("OR is a word") << "mohaç OR niğbolu" << false;
    QTest::newRow("NOT is a word") << "NOT mohaç" << false;
    QTest::newRow("AND is a word") << "mohaç AND" << false;
    QTest::newRow("minus") << "-mohaç" << true;
    QTest::newRow("plus") << "+mohaç" << true;
    QTest::newRow("column filter") << "name:mohaç" << false;
    QTest::newRow("colon") << ":mohaç" << true;
    QTest::newRow("caret") << "^mohaç" << true;
    QTest::newRow("star") << "moh*" << true;
    QTest::newRow("lone star") << "*" << false;
    QTest::newRow("NEAR") << "NEAR(mohaç savaşı)" << false;
    QTest::newRow("parentheses") << "(mohaç)" << true;
    QTest::newRow("braces") << "{mohaç}" << true;
    QTest::newRow("lone quote") << "\"" << false;
    QTest::newRow("doubled quotes") << "\"\"mohaç\"\"" << true;
    QTest::newRow("SQL") << "'; DROP TABLE entry; --" << false;
    QTest::newRow("control characters") << QString::fromUtf8("\x01moha\x02") << true;
    QTest::newRow("phrase") << "\"mohaç savaşı\"" << true;
    QTest::newRow("phrase in the wrong order") << "\"savaşı mohaç\"" << false;
    QTest::newRow("phrase being typed") << "\"mohaç sav" << true;
    QTest::newRow("ASCII phrase") << "\"mohac savasi\"" << true;
    QTest::newRow("only spaces") << "   " << false;
}

void tst_search::syntaxIsText()
{
    QFETCH(QString, typed);
    QFETCH(bool, found);
    const testsupport::TestDatabase db(warRows({{QStringLiteral("E"), QStringLiteral("Mohaç Savaşı 1526")}}));
    const Built built(db.path(), QString());
    QStringList names;
    try {
        names = built.names(typed);
    } catch (const SqliteError& e) {
        QFAIL(e.what());
    }
    QCOMPARE(names, found ? QStringList{QStringLiteral("E")} : QStringList());
    QCOMPARE(built.names(QStringLiteral("mohaç")), QStringList{QStringLiteral("E")});   // the index is whole
}

// Names before descriptions, the letters as typed before the ASCII form,
// then the topics' and the entries' order.
void tst_search::ranking()
{
    QString sql = testsupport::contentSchema();
    sql += QStringLiteral(
        "INSERT INTO PADISAH(KODU, ADI, ACIKLAMA) VALUES(1, 'Kanuni', 'Mohaç''ta kazandı.');"
        "INSERT INTO KRONOLOJI VALUES('1526', 'Mohac ovasında.');"
        "INSERT INTO SAVASLAR VALUES('Mohaç Meydan Savaşı', 'Macarlarla.');"
        "INSERT INTO SAVASLAR VALUES('Mohac', 'Yazılışı başka.');"
        "INSERT INTO KISILER VALUES('Pavel', 'mohaç');"
        "INSERT INTO DONEM VALUES('Kuruluş', 'Ovalar boyunca.');"
        "INSERT INTO ONEMLIOLAY VALUES('Göç', 'Ova.');");
    const testsupport::TestDatabase db(sql);
    const Built built(db.path(), QString());
    QCOMPARE(built.names(QStringLiteral("mohac")),
             (QStringList{"Mohac", "Mohaç Meydan Savaşı", "1526", "Kanuni", "Pavel"}));
    QCOMPARE(built.names(QStringLiteral("mohaç")),
             (QStringList{"Mohaç Meydan Savaşı", "Kanuni", "Pavel"}));
    // In descriptions, whole words before the words the typed one begins.
    QCOMPARE(built.names(QStringLiteral("ova")), (QStringList{"Göç", "Kuruluş", "1526"}));
    // Words matched across name and description.
    QCOMPARE(built.names(QStringLiteral("kanuni kazandı")), QStringList{"Kanuni"});
    // Limits: just below, at and above the number of results.
    bool more = true;
    QCOMPARE(find(built.reader, parseQuery(QStringLiteral("mohac")), 4, &more).size(), 4);
    QVERIFY(more);
    QCOMPARE(find(built.reader, parseQuery(QStringLiteral("mohac")), 5, &more).size(), 5);
    QVERIFY(!more);
    QCOMPARE(find(built.reader, parseQuery(QStringLiteral("mohac")), 6, &more).size(), 5);
    QVERIFY(!more);
    QCOMPARE(find(built.reader, parseQuery(QStringLiteral("mohac")), 0, &more).size(), 0);
}

void tst_search::marksAndPassages()
{
    const QString longText = QStringLiteral("Başlangıç. ") + QStringLiteral("dolgu ").repeated(60)
        + QStringLiteral("Sokullu'nun sadrazamlığı. ") + QStringLiteral("son ").repeated(60);
    QString sql = testsupport::contentSchema();
    sql += QStringLiteral("INSERT INTO KISILER VALUES('Sokullu Mehmet Paşa', %1);").arg(quotedSql(longText));
    sql += QStringLiteral("INSERT INTO DEVLET VALUES('Divan', %1);").arg(quotedSql(longText));
    const testsupport::TestDatabase db(sql);
    const Built built(db.path(), QString());
    const QList<Result> results = find(built.reader, parseQuery(QStringLiteral("sokullu")), 10);
    QCOMPARE(results.size(), 2);

    // GIVEN a match in the name THEN the name is marked and the passage is the description's start.
    QCOMPARE(results[0].topic, 6);
    QVERIFY(results[0].inName);
    QCOMPARE(results[0].name, QStringLiteral("\x02Sokullu\x03 Mehmet Paşa"));
    QVERIFY(results[0].passage.startsWith(QStringLiteral("Başlangıç. dolgu")));
    QVERIFY(results[0].passage.size() <= 161);
    // GIVEN a match in the description THEN the passage is around it, the word marked.
    QCOMPARE(results[1].topic, 7);
    QVERIFY(!results[1].inName);
    QCOMPARE(results[1].name, QStringLiteral("Divan"));
    QVERIFY2(results[1].passage.contains(QStringLiteral("\x02Sokullu\x03'nun")), qPrintable(results[1].passage));
    QVERIFY(results[1].passage.startsWith(QStringLiteral("…")));
    QVERIFY(results[1].passage.endsWith(QStringLiteral("…")));
}

// Stores and deletes the program makes reach the index through the cursors'
// write listener.
void tst_search::keptInStep()
{
    QString sql = testsupport::contentSchemaWithRows();
    sql += QStringLiteral("INSERT INTO KRONOLOJI VALUES('1453', 'Surlar aşıldı.');");
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    SearchIndex index(db.path(), cache.path());
    QVERIFY(index.open());
    QVERIFY(index.build([](qint64, qint64) { return true; }));
    const Connection reader = SearchIndex::openReader(index.location());

    TDataModule2 module(db.path());
    module.build();
    module.os.settle();   // as the event loop does once the file's image is complete
    for (Cursor* c : module.cursors())
        c->setWriteListener([&index](const Cursor& cursor, std::optional<qint64> rowid) {
            index.update(cursor.tableName(), rowid);
        });

    // WHEN a description is stored THEN the new word is found and the old one no more.
    Cursor& kronot = module.kronot;
    QVERIFY(kronot.locate(QStringLiteral("KRONOLOJI"), QStringLiteral("1453")));
    kronot.edit();
    kronot.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Konstantiniyye düştü."));
    kronot.post();
    auto names = [&](const char* text) {
        QStringList out;
        for (const Result& r : find(reader, parseQuery(QString::fromUtf8(text)), 50))
            out.append(unmarked(r.name));
        return out;
    };
    QCOMPARE(names("konstantiniyye"), QStringList{"1453"});
    QCOMPARE(names("dustu"), QStringList{"1453"});   // a new word in ASCII form
    QCOMPARE(names("aşıldı"), QStringList());
    QVERIFY(!index.stale());

    // WHEN a row is deleted THEN it is found no more.
    Cursor& padisaht = module.padisaht;
    const QString sultan = padisaht.fieldByName(QStringLiteral("ADI"))->asString();
    QCOMPARE(names(sultan.toUtf8().constData()).size(), 1);
    padisaht.remove();
    QCOMPARE(names(sultan.toUtf8().constData()), QStringList());

    // WHEN a row is added to an empty table THEN it is found.
    db.exec(QStringLiteral("DELETE FROM DONEM"));
    QTemporaryDir cache2;
    SearchIndex fresh(db.path(), cache2.path());
    fresh.open();
    fresh.build([](qint64, qint64) { return true; });
    TDataModule2 module2(db.path());
    module2.build();
    module2.donemt.setWriteListener([&fresh](const Cursor& cursor, std::optional<qint64> rowid) {
        fresh.update(cursor.tableName(), rowid);
    });
    module2.donemt.edit();
    module2.donemt.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Yükselme çağı."));
    module2.donemt.post();
    // In the index once the store is in the file: a store made while the
    // file's image is still copied goes in when the copy is complete.
    const Connection reader2 = SearchIndex::openReader(fresh.location());
    QTRY_COMPARE(find(reader2, parseQuery(QStringLiteral("yükselme")), 5).size(), 1);
}

void tst_search::changedByAnotherProgram()
{
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Niğbolu"), QStringLiteral("Haçlılar.")}}));
    QTemporaryDir cache;
    {
        SearchIndex index(db.path(), cache.path());
        QVERIFY(index.open());   // nothing yet
        QVERIFY(index.build([](qint64, qint64) { return true; }));
    }
    {
        SearchIndex index(db.path(), cache.path());
        QVERIFY(!index.open());   // in step: kept
        QVERIFY(!index.inMemory());
    }
    QTest::qWait(20);   // a later modification time
    db.exec(QStringLiteral("UPDATE SAVASLAR SET ACIKLAMA = 'Yıldırım Bayezid.'"));
    SearchIndex index(db.path(), cache.path());
    QVERIFY(index.open());
    QVERIFY(index.build([](qint64, qint64) { return true; }));
    const Connection reader = SearchIndex::openReader(index.location());
    QCOMPARE(find(reader, parseQuery(QStringLiteral("bayezid")), 5).size(), 1);
    QCOMPARE(find(reader, parseQuery(QStringLiteral("haçlılar")), 5).size(), 0);
}

void tst_search::badCache_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("folder cannot be made") << "unmakeable" << true;
    QTest::newRow("folder is a file") << "file" << true;
    QTest::newRow("index file is a folder") << "folder" << true;
    QTest::newRow("index file damaged") << "damaged" << false;
    QTest::newRow("index file empty") << "empty" << false;
    QTest::newRow("folder missing") << "missing" << false;
}

// A cache that cannot be used: search works all the same, and the content
// file is never touched.
void tst_search::badCache()
{
    QFETCH(QString, fault);
    QFETCH(bool, inMemory);
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Çaldıran"), QStringLiteral("Şah İsmail.")}}));
    const QByteArray before = fileHash(db.path());
    QTemporaryDir tmp;
    QString folder = tmp.filePath(QStringLiteral("kestuva"));
    if (fault == QLatin1String("unmakeable")) {
        folder = QStringLiteral("/proc/kestuva-search-test/kestuva");
    } else if (fault == QLatin1String("file")) {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (fault == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(SearchIndex::indexFileName(db.path(), folder)));
    } else if (fault == QLatin1String("damaged") || fault == QLatin1String("empty")) {
        QVERIFY(QDir().mkpath(folder));
        QFile f(SearchIndex::indexFileName(db.path(), folder));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (fault == QLatin1String("damaged"))
            f.write(QByteArray("SQLite format 3").append('\0').append(QByteArray(4000, '\x5a')));
    }
    const Built built(db.path(), folder);
    QCOMPARE(built.index.inMemory(), inMemory);
    QCOMPARE(built.names(QStringLiteral("caldiran")), QStringList{QString::fromUtf8("Çaldıran")});
    QCOMPARE(built.names(QStringLiteral("ismail")), QStringList{QString::fromUtf8("Çaldıran")});
    QCOMPARE(fileHash(db.path()), before);
    QVERIFY(!QFile::exists(db.path() + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(db.path() + QStringLiteral("-journal")));
}

// The service on its threads: build with progress, then queries; a store
// reaches the index.
void tst_search::service()
{
    QString sql = testsupport::contentSchema() + QStringLiteral("BEGIN;");
    for (int i = 0; i < 12000; ++i)
        sql += QStringLiteral("INSERT INTO OLAY VALUES('Olay %1', 'Kayıt %1 metni.');").arg(i);
    sql.replace(QStringLiteral("INSERT INTO OLAY"), QStringLiteral("INSERT INTO ONEMLIOLAY"));
    sql += QStringLiteral("INSERT INTO SAVASLAR VALUES('Preveze', 'Barbaros Hayreddin.'); COMMIT;");
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    SearchService service(db.path(), cache.path());
    QSignalSpy progress(&service, &SearchService::progress);
    QSignalSpy ready(&service, &SearchService::ready);
    QSignalSpy results(&service, &SearchService::results);
    service.prepare();
    QVERIFY(ready.wait(120000));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), 12001);
    QCOMPARE(progress.last().at(1).toLongLong(), 12001);
    QVERIFY(!service.inMemory());

    service.search(QStringLiteral("barbaros"), 50);
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results[0][0].toString(), QStringLiteral("barbaros"));
    const auto found = results[0][1].value<QList<Result>>();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].topic, 4);
    const EntryText entry = service.entryText(found[0].id);
    QVERIFY(entry.found);
    QCOMPARE(entry.name, QStringLiteral("Preveze"));
    QCOMPARE(entry.body, QStringLiteral("Barbaros Hayreddin."));

    // A store made by the program.
    QSignalSpy updated(&service, &SearchService::updated);
    db.exec(QStringLiteral("UPDATE SAVASLAR SET ACIKLAMA = 'Kaptan-ı Derya.'"));
    service.rowWritten(QStringLiteral("SAVASLAR"), 1);
    QVERIFY(updated.wait(10000));
    service.search(QStringLiteral("kaptan derya"), 50);
    QTRY_COMPARE(results.size(), 2);
    QCOMPARE(results[1][1].value<QList<Result>>().size(), 1);

    // The second opening finds the index in step: ready without a build.
    progress.clear();
    service.prepare();
    QVERIFY(ready.wait(10000));
    QCOMPARE(progress.size(), 0);
}

// Two entries with one name: the one whose description matches is shown.
void tst_search::moveToEntry()
{
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Aynı"), QStringLiteral("Birinci.")},
                                                {QStringLiteral("Başka"), QStringLiteral("Ortada.")},
                                                {QStringLiteral("Aynı"), QStringLiteral("İkinci.")}}));
    TDataModule2 module(db.path());
    module.build();
    Cursor& savast = module.savast;
    QVERIFY(search::moveToEntry(savast, QStringLiteral("SAVAS"), QStringLiteral("Aynı"), QStringLiteral("İkinci.")));
    QCOMPARE(savast.recNo(), 3);
    QVERIFY(search::moveToEntry(savast, QStringLiteral("SAVAS"), QStringLiteral("Aynı"), QStringLiteral("Changed.")));
    QCOMPARE(savast.recNo(), 1);
    QVERIFY(!search::moveToEntry(savast, QStringLiteral("SAVAS"), QStringLiteral("Yok"), QString()));
    QCOMPARE(savast.recNo(), 1);
}

// A table without a rowid: a store is taken in by indexing the table anew.
void tst_search::withoutRowid()
{
    QString sql = testsupport::contentSchema();
    sql.replace(QStringLiteral("CREATE TABLE KISILER (KISI VARCHAR(50), ACIKLAMA LONGTEXT);"),
                QStringLiteral("CREATE TABLE KISILER (KISI VARCHAR(50) PRIMARY KEY, ACIKLAMA LONGTEXT) WITHOUT ROWID;"));
    QVERIFY(sql.contains(QStringLiteral("WITHOUT ROWID")));
    sql += QStringLiteral("INSERT INTO KISILER VALUES('Piri Reis', 'Kitab-ı Bahriye.'), ('Evliya Çelebi', 'Seyahatname.');");
    const testsupport::TestDatabase db(sql);
    const Built built(db.path(), QString());
    QCOMPARE(built.names(QStringLiteral("seyahatname")), QStringList{QString::fromUtf8("Evliya Çelebi")});

    TDataModule2 module(db.path());
    module.build();
    SearchIndex& index = const_cast<SearchIndex&>(built.index);
    module.kisilert.setWriteListener([&index](const Cursor& c, std::optional<qint64> rowid) {
        QVERIFY(!rowid);
        index.update(c.tableName(), rowid);
    });
    QVERIFY(search::moveToEntry(module.kisilert, QStringLiteral("KISI"), QString::fromUtf8("Evliya Çelebi"), QString()));
    module.kisilert.edit();
    module.kisilert.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Gezgin."));
    module.kisilert.post();
    QTRY_COMPARE(built.names(QStringLiteral("seyahatname")), QStringList());
    QCOMPARE(built.names(QStringLiteral("gezgin")), QStringList{QString::fromUtf8("Evliya Çelebi")});
    QCOMPARE(built.names(QStringLiteral("bahriye")), QStringList{QStringLiteral("Piri Reis")});
}

// A build stopped (the program ends) leaves an index that the next opening
// builds anew.
void tst_search::stoppedBuild()
{
    QString sql = testsupport::contentSchema();
    for (int i = 0; i < 30; ++i)
        sql += QStringLiteral("INSERT INTO DEVLET VALUES('Kurum %1', 'Görev.');").arg(i);
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    {
        SearchIndex index(db.path(), cache.path());
        QVERIFY(index.open());
        qint64 seen = 0;
        QVERIFY(!index.build([&seen](qint64 done, qint64 total) {
            seen = done;
            return (total == 0 || total == 30) && done < 10;   // 0: under way, not yet counted
        }));
        QCOMPARE(seen, 10);   // stopped at once, not at the end of a batch
    }
    SearchIndex index(db.path(), cache.path());
    QVERIFY(index.open());
    QVERIFY(index.build([](qint64, qint64) { return true; }));
    QVERIFY(!SearchIndex(db.path(), cache.path()).open());
}

// An ASCII prefix stands for at most kMaxAlternatives Turkish spellings.
void tst_search::alternativesLimit_data()
{
    QTest::addColumn<int>("words");
    QTest::newRow("below") << kMaxAlternatives - 1;
    QTest::newRow("at") << kMaxAlternatives;
    QTest::newRow("above") << kMaxAlternatives + 1;
}

void tst_search::alternativesLimit()
{
    QFETCH(int, words);
    QString sql = testsupport::contentSchema();
    for (int i = 0; i < words; ++i) {
        QString suffix;
        for (int n = i; suffix.size() < 3; n /= 26)
            suffix += QChar(u'a' + n % 26);
        sql += QStringLiteral("INSERT INTO SAVASLAR VALUES('E%1', 'çay%2');").arg(i).arg(suffix);
    }
    const testsupport::TestDatabase db(sql);
    const Built built(db.path(), QString());
    QCOMPARE(built.names(QStringLiteral("cay"), 1000).size(), std::min(words, kMaxAlternatives));
    QCOMPARE(built.names(QStringLiteral("çay"), 1000).size(), words);
}

// Each row: a description, what is typed, whether it is found (only as
// another form: the name "E" never matches).
void tst_search::inflectedForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::newRow("plural and possessive") << "Mohaç Savaşı kazanıldı."
                                           << "savaşları" << true;
    QTest::newRow("bare stem") << "Büyük savaş."
                               << "savaşları" << true;
    QTest::newRow("genitive plural") << "Osmanlı Devleti kuruldu."
                                     << "Osmanlıların" << true;
    QTest::newRow("apostrophe and light verb") << "İstanbul'un fethi."
                                               << "İstanbul'u fethetti" << true;
    QTest::newRow("dropped vowel") << "Fetih yılı."
                                   << "fethetti" << true;
    QTest::newRow("fetih from fethi") << "Fetih yılı."
                                      << "fethinden" << true;
    QTest::newRow("buffer s") << "Kale yıkıldı."
                              << "kalesi" << true;
    QTest::newRow("buffer s, plural") << "Kaleleri yıkıldı."
                                      << "kalesi" << true;
    QTest::newRow("short stem") << "Ordu geldi."
                                << "ordusu" << true;
    QTest::newRow("one letter more") << "Yeniçeri ocağı."
                                     << "yeniçeriler" << true;
    QTest::newRow("vowel harmony, front") << "Devlet kuruldu."
                                          << "devletlerin" << true;
    QTest::newRow("vowel harmony, back") << "Padişah geldi."
                                         << "padişahların" << true;
    QTest::newRow("locative after apostrophe") << "Mohaç'ta savaş."
                                               << "mohaçtaki" << true;
    QTest::newRow("another word") << "Savan yanıldı."
                                  << "savaşları" << false;
    QTest::newRow("another stem") << "Devir kapandı."
                                  << "devletler" << false;
    QTest::newRow("Turkish letters typed stay") << "Mohac"
                                                << "mohaçta" << false;
    QTest::newRow("every word required") << "Osmanlı Devleti."
                                         << "Osmanlıların donanması" << false;
    QTest::newRow("phrase keeps its order") << "Osmanlı ordusu."
                                            << "\"orduları osmanlının\"" << false;
    QTest::newRow("phrase of other forms") << "Osmanlı ordusu."
                                           << "\"osmanlının orduları\"" << true;
}

void tst_search::inflectedForms()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    const testsupport::TestDatabase db(warRows({{QStringLiteral("E"), text}}));
    const Built built(db.path(), QString());
    QCOMPARE(built.names(typed), found ? QStringList{QStringLiteral("E")} : QStringList());
}

// Other forms come after the words as typed, whole and by prefix.
void tst_search::stemsRankLast()
{
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Savaş"), QStringLiteral("Bir.")},
                                                {QStringLiteral("Savaşları anlatır"), QStringLiteral("İki.")},
                                                {QStringLiteral("Üç"), QStringLiteral("Savaşlarında.")}}));
    const Built built(db.path(), QString());
    QCOMPARE(built.names(QStringLiteral("savaşları")),
             (QStringList{QStringLiteral("Savaşları anlatır"), QStringLiteral("Üç"), QStringLiteral("Savaş")}));
}

void tst_search::suggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("a letter left out") << "Mohaç Savşı"
                                       << "Mohaç Savaşı";
    QTest::newRow("ı for i") << "Kanunı"
                             << "Kanuni";
    QTest::newRow("capital I, a letter changed") << "Istanbol"
                                                 << "İstanbul";
    QTest::newRow("two letters swapped") << "niğbolu svaaşı"
                                         << "niğbolu savaşı";
    QTest::newRow("the suffix stays") << "İstanbol'un"
                                      << "İstanbul'un";
    QTest::newRow("found as typed") << "mohac savasi"
                                    << "";
    QTest::newRow("nothing near") << "xyzzyq"
                                  << "";
    QTest::newRow("short words are left") << "ab"
                                          << "";
    QTest::newRow("near words that find nothing together") << "Kanunı niğbolu"
                                                           << "";
}

void tst_search::suggestions()
{
    QFETCH(QString, typed);
    QFETCH(QString, suggested);
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Mohaç Savaşı"), QStringLiteral("Kanuni ordusu.")},
                                                {QStringLiteral("Niğbolu Savaşı"), QStringLiteral("İstanbul.")}}));
    const Built built(db.path(), QString());
    QCOMPARE(suggestion(built.reader, typed), suggested);
    QCOMPARE(spellingDistance(U"kanunı", U"kanuni"), 0.25);
    QCOMPARE(spellingDistance(U"savşı", U"savaşı"), 1.0);
    QCOMPARE(spellingDistance(U"svaaşı", U"savaşı"), 1.0);
}

// A cache folder that cannot be used: the index in memory answers every
// time, however the first query and the build meet.
void tst_search::memoryIndexEveryTime()
{
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Çaldıran"), QStringLiteral("Şah İsmail.")}}));
    for (int run = 0; run < 30; ++run) {
        SearchService service(db.path(), QStringLiteral("/proc/kestuva-search-test/kestuva"));
        QSignalSpy ready(&service, &SearchService::ready);
        QSignalSpy results(&service, &SearchService::results);
        service.prepare();
        // Queries from the start, while the index is opened and built.
        for (int i = 0; i < 20 && ready.isEmpty(); ++i) {
            service.search(QStringLiteral("çaldıran"), 50);
            QTest::qWait(1);
        }
        if (ready.isEmpty())
            QVERIFY(ready.wait(10000));
        QVERIFY(service.inMemory());
        results.clear();
        service.search(QStringLiteral("ismail"), 50);
        // (Answers to the earlier queries may still come.)
        QTRY_VERIFY(!results.isEmpty() && results.last().at(0).toString() == QStringLiteral("ismail"));
        QCOMPARE(results.last().at(1).value<QList<Result>>().size(), 1);
    }
}

void tst_search::damagedInTheMiddle_data()
{
    QTest::addColumn<QByteArray>("fill");
    QTest::newRow("zeros") << QByteArray(1, '\0');
    QTest::newRow("garbage") << QByteArray("\x5a\xa5\x13\x37");
    QTest::newRow("another page") << QByteArray();
}

// Pages in the middle of the index file overwritten, its first pages (and
// the "complete" mark) whole: found by the check at the opening, made anew.
void tst_search::damagedInTheMiddle()
{
    QFETCH(QByteArray, fill);
    QString sql = testsupport::contentSchema() + QStringLiteral("BEGIN;");
    for (int i = 0; i < 3000; ++i)
        sql += QStringLiteral("INSERT INTO DEVLET VALUES('Kurum %1', 'Görev %1 divanda yazıldı.');").arg(i);
    sql += QStringLiteral("INSERT INTO SAVASLAR VALUES('Preveze', 'Barbaros.'); COMMIT;");
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    QString file;
    {
        SearchIndex index(db.path(), cache.path());
        QVERIFY(index.open());
        QVERIFY(index.build([](qint64, qint64) { return true; }));
        file = index.location();
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    const qint64 pages = f.size() / pageSize;
    QVERIFY(pages > 20);
    QByteArray damage;
    if (fill.isEmpty()) {
        QVERIFY(f.seek(pageSize * 2));
        damage = f.read(pageSize);   // a page of the file written where another was
    } else {
        while (damage.size() < pageSize)
            damage += fill;
        damage.truncate(pageSize);
    }
    for (qint64 page = pages / 3; page < pages / 3 + 4; ++page) {
        QVERIFY(f.seek(page * pageSize));
        f.write(damage);
    }
    f.close();
    {
        SearchIndex index(db.path(), cache.path());
        QVERIFY(!index.open());   // the mark says complete
        QVERIFY(!index.intact());
    }
    for (int opening = 0; opening < 2; ++opening) {   // and once more after the remaking
        SearchService service(db.path(), cache.path());
        QSignalSpy ready(&service, &SearchService::ready);
        QSignalSpy results(&service, &SearchService::results);
        service.prepare();
        QVERIFY(ready.wait(30000));
        QVERIFY(!service.inMemory());
        service.search(QStringLiteral("barbaros"), 50);
        QTRY_VERIFY(!results.isEmpty());
        QCOMPARE(results.last().at(1).value<QList<Result>>().size(), 1);
    }
}

// Damage that the check at the opening could not see (made afterwards): the
// query that meets it has the index made anew.
void tst_search::damagedWhileOpen()
{
    QString sql = testsupport::contentSchema() + QStringLiteral("BEGIN;");
    for (int i = 0; i < 3000; ++i)
        sql += QStringLiteral("INSERT INTO DEVLET VALUES('Kurum %1', 'Görev %1 divanda yazıldı.');").arg(i);
    sql += QStringLiteral("COMMIT;");
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    SearchService service(db.path(), cache.path());
    QSignalSpy ready(&service, &SearchService::ready);
    QSignalSpy results(&service, &SearchService::results);
    service.prepare();
    QVERIFY(ready.wait(30000));
    QFile f(SearchIndex::indexFileName(db.path(), cache.path()));
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    for (qint64 page = 3; page < pages; page += 2) {
        QVERIFY(f.seek(page * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    f.close();
    ready.clear();
    service.search(QStringLiteral("divanda"), 50);
    QVERIFY(ready.wait(30000));   // made anew
    results.clear();
    service.search(QStringLiteral("divanda"), 50);
    QTRY_VERIFY(!results.isEmpty());
    QCOMPARE(results.last().at(1).value<QList<Result>>().size(), 50);
}

// An entry without a name (NULL) is found, and shown by its description.
void tst_search::emptyName()
{
    QString sql = warRows({{QStringLiteral("Birinci"), QStringLiteral("Önce.")}});
    sql += QStringLiteral("INSERT INTO SAVASLAR VALUES(NULL, 'Adsız kuşatma.');"
                          "INSERT INTO SAVASLAR VALUES('', 'Adı boş kuşatma.');");
    const testsupport::TestDatabase db(sql);
    const Built built(db.path(), QString());
    const QList<Result> found = find(built.reader, parseQuery(QStringLiteral("kuşatma")), 10);
    QCOMPARE(found.size(), 2);
    TDataModule2 module(db.path());
    module.build();
    int row = 0;
    for (const Result& r : found) {
        const EntryText entry = entryText(built.reader, r.id);
        QVERIFY(entry.found);
        QCOMPARE(entry.name, QString());
        QVERIFY(search::moveToEntry(module.savast, QStringLiteral("SAVAS"), entry.name, entry.body));
        QCOMPARE(module.savast.fieldByName(QStringLiteral("ACIKLAMA"))->asString(), entry.body);
        row = std::max(row, module.savast.recNo());
    }
    QVERIFY(row > 1);
    QCOMPARE(findEntryRow(module.savast, QStringLiteral("SAVAS"), QString(), QStringLiteral("Yok.")), -1);
}

// A phrase is found within the name or within the description, not across
// them; it is marked as one.
void tst_search::phraseInOneColumn()
{
    const testsupport::TestDatabase db(warRows({{QStringLiteral("Mohaç"), QStringLiteral("Savaşı anlatır.")},
                                                {QStringLiteral("Ova"), QStringLiteral("Önce. Mohaç Savaşı oldu.")}}));
    const Built built(db.path(), QString());
    QCOMPARE(built.names(QStringLiteral("mohaç savaşı")), (QStringList{QStringLiteral("Mohaç"), QStringLiteral("Ova")}));
    const QList<Result> found = find(built.reader, parseQuery(QStringLiteral("\"mohaç savaşı\"")), 10);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].passage, QStringLiteral("Önce. \x02Mohaç Savaşı\x03 oldu."));
}

// The index holds the words, not the texts: those are read from the content
// file, as they are there now.
void tst_search::textNotKept()
{
    const QString sentence = QStringLiteral("Surlar aşıldı ve şehir üç gün sonra düştü");
    QString sql = testsupport::contentSchema();
    sql += QStringLiteral("INSERT INTO KRONOLOJI VALUES('1453', %1);").arg(quotedSql(sentence));
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    QString file;
    {
        const Built built(db.path(), cache.path());
        file = built.index.location();
        const QList<Result> found = find(built.reader, parseQuery(QStringLiteral("şehir")), 10);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].passage, QStringLiteral("Surlar aşıldı ve \x02şehir\x03 üç gün sonra düştü"));
        QCOMPARE(entryText(built.reader, found[0].id).body, sentence);
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.size() > 0);
    QVERIFY(!bytes.contains(QByteArray("Surlar a")));
    QVERIFY(!bytes.contains(QStringLiteral("şehir üç").toUtf8()));
}

// Rows read again after the build are kept under ids of their own up to a
// limit, past which the index is made anew.
void tst_search::changedRowsBounded()
{
    QString sql = testsupport::contentSchema();
    sql.replace(QStringLiteral("CREATE TABLE KISILER (KISI VARCHAR(50), ACIKLAMA LONGTEXT);"),
                QStringLiteral("CREATE TABLE KISILER (KISI VARCHAR(50) PRIMARY KEY, ACIKLAMA LONGTEXT) WITHOUT ROWID;"));
    sql += QStringLiteral("BEGIN;");
    for (int i = 0; i < kMaxMoved; ++i)
        sql += QStringLiteral("INSERT INTO KISILER VALUES('Kişi %1', 'Görev %1.');").arg(i);
    sql += QStringLiteral("COMMIT;");
    const testsupport::TestDatabase db(sql);
    QTemporaryDir cache;
    SearchIndex index(db.path(), cache.path());
    QVERIFY(index.open());
    QVERIFY(index.build([](qint64, qint64) { return true; }));
    const Connection reader = SearchIndex::openReader(index.location());
    const auto moved = [&] {
        Statement s(reader, "SELECT count(*) FROM moved");
        return s.step() ? s.integer(0) : -1;
    };
    db.exec(QStringLiteral("UPDATE KISILER SET ACIKLAMA = 'Yeni görev.' WHERE KISI = 'Kişi 7'"));
    // The whole table read again (no rowid): within the limit.
    QVERIFY(!index.update(QStringLiteral("KISILER"), std::nullopt));
    QCOMPARE(moved(), qint64(kMaxMoved));
    const QList<Result> found = find(reader, parseQuery(QStringLiteral("yeni")), 10);
    QCOMPARE(found.size(), 1);
    QCOMPARE(entryText(reader, found[0].id).name, QStringLiteral("Kişi 7"));
    QCOMPARE(find(reader, parseQuery(QStringLiteral("görev")), 2 * kMaxMoved).size(), kMaxMoved);
    // Once more: past the limit, to be built anew.
    QVERIFY(index.update(QStringLiteral("KISILER"), std::nullopt));
    QVERIFY(index.build([](qint64, qint64) { return true; }));
    QCOMPARE(moved(), 0);
    QCOMPARE(find(reader, parseQuery(QStringLiteral("yeni")), 10).size(), 1);
}

// Content the program holds (a server's): the index is built in memory from
// copies of the cursors' names and descriptions and reads its texts there;
// what the cursors store, insert and delete afterwards is found at once, a
// stored row under the new rowid a server gives it or under the same, and
// what is gone is found no more.
void tst_search::snapshotIndex()
{
    QList<Row> wars{{10, QStringLiteral("Niğbolu Savaşı"), QStringLiteral("Haçlı ordusu yenildi.")},
                    {20, QStringLiteral("Mohaç Meydan Savaşı"), QStringLiteral("Macar ordusu iki saatte dağıldı.")},
                    {30, QStringLiteral("Preveze Deniz Savaşı"), QStringLiteral("Barbaros Hayreddin Paşa.")},
                    {31, QString(), QStringLiteral("Adı bilinmeyen çarpışma.")}};
    Copies copies;
    copies[0] = columnsOf({{7, QStringLiteral("Kanuni Sultan Süleyman"), QStringLiteral("Mohaç zaferi.")}});
    copies[4] = columnsOf(wars);
    copies[6] = std::make_shared<Cursor::Columns>();   // a cursor that could not be read
    SnapshotBuilt b(copies);
    QVERIFY(b.open);
    QVERIFY(b.built);
    QVERIFY(b.index.inMemory());
    QVERIFY(!b.index.stale());

    // A word in a name, in a description, a phrase, a prefix, the ASCII form.
    QCOMPARE(b.names(QStringLiteral("preveze")), QStringList{"Preveze Deniz Savaşı"});
    QCOMPARE(b.names(QStringLiteral("macar")), QStringList{"Mohaç Meydan Savaşı"});
    QCOMPARE(b.names(QStringLiteral("\"iki saatte\"")), QStringList{"Mohaç Meydan Savaşı"});
    QCOMPARE(b.names(QStringLiteral("\"saatte iki\"")), QStringList());
    QCOMPARE(b.names(QStringLiteral("barb")), QStringList{"Preveze Deniz Savaşı"});
    QCOMPARE(b.names(QStringLiteral("mohac")), (QStringList{"Mohaç Meydan Savaşı", "Kanuni Sultan Süleyman"}));
    QCOMPARE(b.names(QStringLiteral("savaşlar")), (QStringList{"Niğbolu Savaşı", "Mohaç Meydan Savaşı", "Preveze Deniz Savaşı"}));
    const QList<Result> macar = b.find(QStringLiteral("macar"));
    QCOMPARE(macar.size(), 1);
    QCOMPARE(macar[0].topic, 4);
    QCOMPARE(macar[0].passage, QStringLiteral("\x02Macar\x03 ordusu iki saatte dağıldı."));
    EntryText e = b.entry(macar[0].id);
    QVERIFY(e.found);
    QCOMPARE(e.name, QStringLiteral("Mohaç Meydan Savaşı"));
    QCOMPARE(e.body, QStringLiteral("Macar ordusu iki saatte dağıldı."));
    const QList<Result> nameless = b.find(QStringLiteral("çarpışma"));
    QCOMPARE(nameless.size(), 1);
    QVERIFY(b.entry(nameless[0].id).name.isNull());
    {
        SnapshotReader r(b.texts->state());
        QCOMPARE(suggestion(b.reader, r, QStringLiteral("Prevze")), QStringLiteral("Preveze"));
    }

    // Stored: the server gives the row another rowid.
    wars[1] = {40, wars[1].name, QStringLiteral("Kanuni komuta etti.")};
    QVERIFY(!b.index.update(4, columnsOf(wars), 40));
    QCOMPARE(b.names(QStringLiteral("macar")), QStringList());
    QVERIFY(!b.entry(macar[0].id).found);
    QCOMPARE(b.names(QStringLiteral("komuta")), QStringList{"Mohaç Meydan Savaşı"});
    // Written entries come after the others of their topic, as on a file.
    QCOMPARE(b.names(QStringLiteral("savaşı")), (QStringList{"Niğbolu Savaşı", "Preveze Deniz Savaşı", "Mohaç Meydan Savaşı"}));
    // Stored under the same rowid.
    wars[0].body = QStringLiteral("Yıldırım Bayezid kazandı.");
    QVERIFY(!b.index.update(4, columnsOf(wars), 10));
    QCOMPARE(b.names(QStringLiteral("haçlı")), QStringList());
    QCOMPARE(b.names(QStringLiteral("bayezid")), QStringList{"Niğbolu Savaşı"});
    // Another write of the same row, then one of another: each found once.
    wars[1].body = QStringLiteral("Macarlar yenildi.");
    wars[1].rowid = 41;
    QVERIFY(!b.index.update(4, columnsOf(wars), 41));
    QCOMPARE(b.names(QStringLiteral("komuta")), QStringList());
    QCOMPARE(b.names(QStringLiteral("macarlar")), QStringList{"Mohaç Meydan Savaşı"});
    // Deleted.
    const QList<Result> preveze = b.find(QStringLiteral("preveze"));
    QCOMPARE(preveze.size(), 1);
    wars.removeAt(2);
    QVERIFY(!b.index.update(4, columnsOf(wars), 30));
    QCOMPARE(b.names(QStringLiteral("preveze")), QStringList());
    QVERIFY(!b.entry(preveze[0].id).found);
    // Inserted, into a topic with rows and into one that had none.
    wars.append({50, QStringLiteral("Kosova Savaşı"), QStringLiteral("Sultan Murad şehit düştü.")});
    QVERIFY(!b.index.update(4, columnsOf(wars), 50));
    QVERIFY(!b.index.update(6, columnsOf({{1, QStringLiteral("Piri Reis"), QStringLiteral("Dünya haritası.")}}), 1));
    QCOMPARE(b.names(QStringLiteral("kosova")), QStringList{"Kosova Savaşı"});
    QCOMPARE(b.names(QStringLiteral("harita")), QStringList{"Piri Reis"});
    QCOMPARE(b.names(QStringLiteral("dustu")), QStringList{"Kosova Savaşı"});   // a new word's ASCII form
    QCOMPARE(b.names(QStringLiteral("savaşı")).size(), 3);
    // The copy the index was built from is not changed by any of it.
    QCOMPARE(copies[4]->rowids.size(), size_t(4));
    QCOMPARE(b.texts->state()->copies[4], copies[4]);
}

// A copy given before the first build is the one built from.
void tst_search::snapshotWrittenBeforeBuild()
{
    auto texts = std::make_shared<SnapshotTexts>();
    Copies copies;
    copies[2] = columnsOf({{1, QStringLiteral("1453"), QStringLiteral("Surlar aşıldı.")}});
    SearchIndex index(texts, copies);
    QVERIFY(!index.update(2, columnsOf({{2, QStringLiteral("1453"), QStringLiteral("Şehir alındı.")}}), 2));
    QVERIFY(index.open());
    QVERIFY(index.build([](qint64, qint64) { return true; }));
    const Connection reader = SearchIndex::openReader(index.location());
    SnapshotReader r(texts->state());
    QCOMPARE(find(reader, r, parseQuery(QStringLiteral("şehir")), 5).size(), 1);
    QCOMPARE(find(reader, r, parseQuery(QStringLiteral("surlar")), 5).size(), 0);
}

// Entries written since the build are kept up to the same limit as on a
// file, past which the index is made anew from the latest copies.
void tst_search::snapshotChangedRowsBounded()
{
    QList<Row> people;
    for (int i = 0; i < kMaxMoved; ++i)
        people.append({i, QStringLiteral("Kişi %1").arg(i), QStringLiteral("Görev %1.").arg(i)});
    Copies copies;
    copies[6] = columnsOf(people);
    SnapshotBuilt b(copies);
    // Every row stored under another rowid: within the limit.
    for (Row& p : people)
        p.rowid += kMaxMoved;
    people[7].body = QStringLiteral("Yeni görev.");
    QVERIFY(!b.index.update(6, columnsOf(people), std::nullopt));
    QCOMPARE(b.texts->state()->written.size(), size_t(kMaxMoved));
    QCOMPARE(b.names(QStringLiteral("yeni")), QStringList{"Kişi 7"});
    QCOMPARE(b.find(QStringLiteral("görev"), 2 * kMaxMoved).size(), kMaxMoved);
    // Once more: past the limit, to be built anew.
    people[8].body = QStringLiteral("Eski görev.");
    QVERIFY(b.index.update(6, columnsOf(people), 8 + kMaxMoved));
    QVERIFY(b.index.build([](qint64, qint64) { return true; }));
    QCOMPARE(b.texts->state()->written.size(), size_t(0));
    QCOMPARE(b.names(QStringLiteral("yeni")), QStringList{"Kişi 7"});
    QCOMPARE(b.names(QStringLiteral("eski")), QStringList{"Kişi 8"});
    QCOMPARE(b.find(QStringLiteral("görev"), 2 * kMaxMoved).size(), kMaxMoved);

    // Rows written again count again: the index keeps the words of every
    // text it was given.
    QList<Row> half = people.mid(0, kMaxMoved / 2);
    Copies some;
    some[6] = columnsOf(half);
    SnapshotBuilt c(some);
    for (int round = 1; round <= 2; ++round) {
        for (Row& p : half)
            p.rowid += kMaxMoved;
        QVERIFY(!c.index.update(6, columnsOf(half), std::nullopt));
    }
    QCOMPARE(c.texts->state()->written.size(), size_t(kMaxMoved / 2));
    QCOMPARE(c.find(QStringLiteral("görev"), kMaxMoved).size(), kMaxMoved / 2);
    QVERIFY(c.index.update(6, columnsOf(half), std::nullopt));
}

KESTUVA_TEST_MAIN(tst_search)
#include "tst_search.moc"

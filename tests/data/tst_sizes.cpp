// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Values of every size: descriptions and portraits stored through the cursor,
// read back whole after the data module opens the file again, alone and
// mixed with values of other sizes in one table, in changing orders.
//
// The sizes sit at and around 64 KiB, 128 KiB, 2 MiB and 4 MiB (where memory
// allocators change how they serve a request, and a large page's size), plus
// the portrait box's true-colour picture and a description of 100,000
// characters.

#include "datatest.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

using namespace datatest;

class TestSizes : public QObject {
    Q_OBJECT

private slots:
    void storedAndReadWhole_data();
    void storedAndReadWhole();
    void manySizesInOneTable_data();
    void manySizesInOneTable();
    void intoLargePageBlocks_data();
    void intoLargePageBlocks();
};

namespace {
constexpr qsizetype KiB = 1024;
constexpr qsizetype MiB = 1024 * KiB;

// Every size worth a case, in bytes.
QList<qsizetype> specialSizes()
{
    QList<qsizetype> sizes{0, 1, 67554 /* a 150x150 true-colour BMP */, 100000};
    for (qsizetype at : {64 * KiB, 128 * KiB, 2 * MiB, 4 * MiB})
        sizes << at - 1 << at << at + 1;
    sizes << 16 * MiB;
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// Text of exactly `size` UTF-8 bytes, Turkish letters among plain ones, that
// differs with `seed` (so that values cannot be mixed up unseen).
QByteArray textOfSize(qsizetype size, int seed)
{
    static const QByteArray pattern = QStringLiteral("Çağrı İşçi ığdır öğün Ümmü ").toUtf8();
    QByteArray text;
    text.reserve(size);
    text += QByteArray::number(seed) + ':';
    while (text.size() + pattern.size() <= size)
        text += pattern;
    while (text.size() < size)
        text += char('a' + text.size() % 26);
    text.truncate(size);   // only when the seed alone is longer than the size
    return text;
}

QByteArray bytesOfSize(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(quint32(seed + 1));
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// The PADISAH table with `rows` rows (KODU 1..rows, a short name each); the
// short name is read before the description, so large values never open the
// snapshot's storage.
testsupport::TestDatabase withSultans(int rows)
{
    QString sql = QStringLiteral("BEGIN;") + testsupport::contentSchema();
    for (int i = 1; i <= rows; ++i)
        sql += QStringLiteral("INSERT INTO PADISAH (KODU, ADI) VALUES (%1, 'Padişah %1');").arg(i);
    return testsupport::TestDatabase(sql + QStringLiteral("COMMIT;"));
}

// Stores a description and a portrait on each row of padisaht (the texts
// given in row order), through the cursor as the sultan window does.
void storeThroughCursor(TDataModule2& dm, const QList<QByteArray>& texts, const QList<QByteArray>& pictures)
{
    Cursor& c = dm.padisaht;
    c.first();
    for (int i = 0; i < texts.size(); ++i) {
        c.edit();
        c.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QString::fromUtf8(texts[i]));
        c.fieldByName(QStringLiteral("FOTO"))->setValue(pictures[i]);
        c.next();   // a move stores the edit
    }
}

// Every row of padisaht compared with what was stored; "" when all match.
QString mismatch(const TDataModule2& dm, const QList<QByteArray>& texts, const QList<QByteArray>& pictures)
{
    const Cursor& c = dm.padisaht;
    if (!c.active() || c.recordCount() != texts.size())
        return QStringLiteral("cursor not open or wrong row count");
    const int text = c.findField(QStringLiteral("ACIKLAMA"))->index();
    const int picture = c.findField(QStringLiteral("FOTO"))->index();
    for (int row = 0; row < texts.size(); ++row) {
        const QVariant t = c.valueAt(row, text);
        const QVariant p = c.valueAt(row, picture);
        // A stored empty text or picture comes back empty (not null).
        if (t.toString().toUtf8() != texts[row])
            return QStringLiteral("description of row %1: %2 bytes read, %3 stored")
                .arg(row + 1)
                .arg(t.toString().toUtf8().size())
                .arg(texts[row].size());
        if (p.toByteArray() != pictures[row])
            return QStringLiteral("portrait of row %1: %2 bytes read, %3 stored")
                .arg(row + 1)
                .arg(p.toByteArray().size())
                .arg(pictures[row].size());
    }
    return {};
}
}

void TestSizes::storedAndReadWhole_data()
{
    QTest::addColumn<qsizetype>("size");
    for (qsizetype size : specialSizes())
        QTest::addRow("%lld bytes", qlonglong(size)) << size;
}

void TestSizes::storedAndReadWhole()
{
    QFETCH(qsizetype, size);
    const auto db = withSultans(2);
    // Row 1 takes the value; row 2 a small one read after it.
    const QList<QByteArray> texts{textOfSize(size, 1), textOfSize(10, 2)};
    const QList<QByteArray> pictures{bytesOfSize(size, 1), bytesOfSize(10, 2)};
    {
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors);
        storeThroughCursor(*dm, texts, pictures);
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(mismatch(*dm, texts, pictures), QString());
    }
    QCOMPARE(db.value(QStringLiteral("SELECT length(CAST(ACIKLAMA AS BLOB)) FROM PADISAH WHERE KODU = 1")).toLongLong(),
             qlonglong(size));
    QCOMPARE(db.value(QStringLiteral("SELECT length(FOTO) FROM PADISAH WHERE KODU = 1")).toLongLong(), qlonglong(size));
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    QCOMPARE(mismatch(*dm, texts, pictures), QString());
}

void TestSizes::manySizesInOneTable_data()
{
    QTest::addColumn<QList<qsizetype>>("sizes");   // in row order
    const QList<qsizetype> all = specialSizes();
    QList<qsizetype> descending = all;
    std::reverse(descending.begin(), descending.end());
    // Small and large in turn: each large value meets a partly used block.
    QList<qsizetype> alternating;
    for (qsizetype i = 0, j = all.size() - 1; i <= j; ++i, --j) {
        alternating << all[i];
        if (i != j)
            alternating << all[j];
    }
    QTest::newRow("ascending") << all;
    QTest::newRow("descending") << descending;
    QTest::newRow("small and large in turn") << alternating;
    for (quint32 seed : {7u, 1999u}) {
        QList<qsizetype> shuffled = all;
        std::shuffle(shuffled.begin(), shuffled.end(), QRandomGenerator(seed));
        QTest::addRow("shuffled %u", seed) << shuffled;
    }
    // Many values just under the own-block size, each larger than the block
    // that the growing storage would take next.
    QTest::newRow("runs just below a block's own size")
        << QList<qsizetype>{10, 100000, 128 * KiB - 1, 70000, 128 * KiB - 1, 1, 120000, 65537, 128 * KiB - 2, 99999};
}

void TestSizes::manySizesInOneTable()
{
    QFETCH(QList<qsizetype>, sizes);
    const auto db = withSultans(int(sizes.size()));
    QList<QByteArray> texts;
    QList<QByteArray> pictures;
    for (int i = 0; i < sizes.size(); ++i) {
        texts << textOfSize(sizes[i], i);
        // Portraits in the opposite order of sizes, so that both columns differ.
        pictures << bytesOfSize(sizes[sizes.size() - 1 - i], i);
    }
    {
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors);
        storeThroughCursor(*dm, texts, pictures);
        QCOMPARE(errors.messages, QStringList());
    }
    for (int round = 0; round < 2; ++round) {   // the second time on a file read once already
        ErrorLog errors;
        auto dm = buildModule(db.path(), &errors);
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(mismatch(*dm, texts, pictures), QString());
    }
}

// Descriptions of 64 KiB each, just below, at and past 4 MiB in all and the
// 2 MiB after it. The names are null: the descriptions are all there is.
void TestSizes::intoLargePageBlocks_data()
{
    QTest::addColumn<int>("rows");
    for (int rows : {63, 64, 65, 96, 97})   // 97: the first large page full, the next opened
        QTest::addRow("%d descriptions of 64 KiB", rows) << rows;
}

void TestSizes::intoLargePageBlocks()
{
    QFETCH(int, rows);
    const auto db = testsupport::TestDatabase(
        QStringLiteral("BEGIN;") + testsupport::contentSchema()
        + QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO DONEM (DONEM, ACIKLAMA) SELECT NULL, substr(i || ':' || printf('%.65536c', 'x'), 1, 65536) "
                         "FROM n; COMMIT;")
              .arg(rows));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DONEM WHERE length(CAST(ACIKLAMA AS BLOB)) = 65536")).toInt(),
             rows);
    ErrorLog errors;
    auto dm = buildModule(db.path(), &errors);
    QCOMPARE(errors.messages, QStringList());
    const Cursor& c = dm->donemt;
    QCOMPARE(c.recordCount(), rows);
    for (int row = 0; row < rows; ++row) {
        QByteArray expected = QByteArray::number(row + 1) + ':';
        expected += QByteArray(65536 - expected.size(), 'x');
        QVERIFY2(c.valueAt(row, 1).toString().toUtf8() == expected, qPrintable(QString::number(row + 1)));
    }
}

KESTUVA_DATA_TEST_MAIN(TestSizes)
#include "tst_sizes.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "testdatabase.h"

#include "contentschema.h"
#include "sqlitedb.h"

#include <QFile>

#include <sqlite3.h>

namespace testsupport {

namespace {
// Runs SQL text of one or more statements; a failure ends the test program.
void run(const sqlite::Connection& db, const QString& sql)
{
    try {
        db.exec(sql.toStdString());
    } catch (const sqlite::Error& e) {
        // qFatal does not return, so SQL that fails while building a fixture stops the whole test
        // program with SQLite's message instead of leaving a half-made file for later checks.
        qFatal("test database: %s", e.what());
    }
}
}

TestDatabase::TestDatabase(const QString& sql)
{
    // Only this connection may create the file; exec() and value() open without SQLITE_OPEN_CREATE
    // and so rely on the file this constructor made.
    const sqlite::Connection db(path().toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!sql.isEmpty())
        run(db, sql);
}

void TestDatabase::exec(const QString& sql) const
{
    // A new connection for each call, opened read-write but without create, so a path with no
    // database behind it makes the test fail.
    run(sqlite::Connection(path().toStdString(), SQLITE_OPEN_READWRITE), sql);
}

QVariant TestDatabase::value(const QString& sql) const
{
    try {
        const sqlite::Connection db(path().toStdString(), SQLITE_OPEN_READONLY);
        sqlite::Statement stmt(db, sql);
        if (!stmt.step())
            return {};
        // The first column's storage type picks the QVariant kind; SQL NULL falls to the default
        // case and gives an invalid QVariant, as does a query that returns no row.
        switch (stmt.type(0)) {
        case SQLITE_INTEGER: return QVariant(qint64(stmt.integer(0)));
        case SQLITE_FLOAT: return stmt.real(0);
        case SQLITE_TEXT: return stmt.text<QString>(0);
        case SQLITE_BLOB: {
            const std::string_view b = stmt.blobView(0);
            return QByteArray(b.data(), qsizetype(b.size()));
        }
        default: return {};
        }
    } catch (const sqlite::Error&) {
        // Bad SQL or a missing table also gives an invalid QVariant, which a test cannot tell
        // apart from NULL.
        return {};
    }
}

namespace {
// SQLite's variable-length integer at p; its length goes to `length`.
quint64 varint(const uchar* p, int* length)
{
    // The first eight bytes give seven bits each, and a clear high bit ends the number: 0x81 0x00
    // gives 1, then (1 << 7) | 0 = 128, with length 2.
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *length = i + 1;
            return v;
        }
    }
    *length = 9;
    // A ninth byte adds all eight of its bits.
    return (v << 8) | p[8];
}

// For example, the bytes 00 00 01 02 give 258.
quint32 bigEndian32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
}

RowPlace rowPlace(const QString& path, const QString& table, qint64 rowid)
{
    RowPlace place;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("rowPlace: cannot read %s", qPrintable(path));
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // Header bytes 16 and 17 hold the page size in big-endian order; the value 1 means 65536,
    // which does not fit in 16 bits.
    place.pageSize = data[16] << 8 | data[17];
    if (place.pageSize == 1)
        place.pageSize = 65536;
    // Header byte 20 is the space reserved at the end of each page, which cell payloads may not
    // use.
    const int usable = place.pageSize - data[20];
    int root = 0;
    try {
        const sqlite::Connection db(QFile::encodeName(path).toStdString(), SQLITE_OPEN_READONLY);
        sqlite::Statement stmt(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1");
        if (stmt.bind(1, table).step())
            root = int(stmt.integer(0));
    } catch (const sqlite::Error& e) {
        qFatal("rowPlace: %s", e.what());
    }
    if (root < 1)
        qFatal("rowPlace: no table %s", qPrintable(table));
    // Pages are numbered from 1, so with 4096-byte pages root page 3 starts at byte 8192.
    place.leaf = qint64(root - 1) * place.pageSize;
    const uchar* page = data + place.leaf;
    // Page 1 keeps the 100-byte file header before its b-tree header, but cell offsets still count
    // from the page's first byte.
    const uchar* header = page + (root == 1 ? 100 : 0);
    if (header[0] != 0x0D)
        qFatal("rowPlace: the table %s has more than one page of rows", qPrintable(table));
    // The cell count is in header bytes 3 and 4; the two-byte cell offsets follow from header byte
    // 8.
    const int cells = header[3] << 8 | header[4];
    for (int i = 0; i < cells; ++i) {
        const uchar* cell = page + (header[8 + 2 * i] << 8 | header[9 + 2 * i]);
        int n = 0;
        const qint64 payload = qint64(varint(cell, &n));
        cell += n;
        if (qint64(varint(cell, &n)) != rowid)
            continue;
        cell += n;
        // How much of the payload lies on the leaf page (SQLite's file format).
        const qint64 most = usable - 35;
        if (payload <= most)
            return place;
        // With usable = 4096: most = 4061 and least = 130688/255 − 23 = 489. A payload of 5000
        // gives local = 489 + 4511 % 4092 = 908, which is not above most, so it is kept.
        const qint64 least = (usable - 12) * 32 / 255 - 23;
        qint64 local = least + (payload - least) % (usable - 4);
        if (local > most)
            local = least;
        // The four-byte number of the first overflow page comes right after the part of the
        // payload stored on the page.
        place.overflowPointer = qint64(cell - data) + local;
        // Each overflow page starts with the number of the next one, and 0 ends the chain.
        for (quint32 next = bigEndian32(cell + local); next != 0;) {
            const qint64 at = qint64(next - 1) * place.pageSize;
            place.overflow.append(at);
            next = bigEndian32(data + at);
        }
        return place;
    }
    qFatal("rowPlace: no row %lld in %s", rowid, qPrintable(table));
}

void damage(const QString& path, qint64 offset, qint64 count)
{
    QFile file(path);
    // Opening read-write without truncation keeps the rest of the file as it was; a failed open or
    // seek, or a short write, ends the test program.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(QByteArray(count, char(0xA5))) != count)
        qFatal("damage: cannot write %s", qPrintable(path));
}

QString contentSchema() { return QString::fromLatin1(kContentSchema); }

QString contentSchemaWithRows()
{
    QString sql = contentSchema();
    sql += QStringLiteral(
        "INSERT INTO PADISAH VALUES (1, 'Osman Gazi', 'Ertuğrul Gazi', 'Halime Hatun', '1258', '1326', "
        "'1299-1326', 'Beyliğin kurucusu.', NULL);"
        "INSERT INTO PADISAH VALUES (2, 'Orhan Gazi', 'Osman Gazi', 'Malhun Hatun', '1281', '1362', "
        "'1326-1362', 'Bursa alındı.', NULL);"
        "INSERT INTO PADISAH VALUES (3, 'I. Murad', 'Orhan Gazi', 'Nilüfer Hatun', '1326', '1389', "
        "'1362-1389', 'Edirne başkent oldu.', NULL);");
    // Each pair is a table and its name column; every table gets the same three names, and %3 is
    // used twice, so each description is the name followed by " hakkında.".
    const char* tables[][2] = {{"DONEM", "DONEM"}, {"KRONOLOJI", "KRONOLOJI"}, {"ONEMLIOLAY", "OLAY"}, {"SAVASLAR", "SAVAS"}, {"ANTLASMA", "ANLASMA"}, {"KISILER", "KISI"}, {"DEVLET", "DEVLET"}};
    for (const auto& t : tables)
        for (const char* row : {"Çaldıran", "Ankara", "Mohaç"})
            sql += QStringLiteral("INSERT INTO %1 (%2, ACIKLAMA) VALUES ('%3', '%3 hakkında.');")
                       .arg(QLatin1String(t[0]), QLatin1String(t[1]), QString::fromUtf8(row));
    return sql;
}

}

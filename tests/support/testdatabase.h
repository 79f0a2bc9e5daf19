// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

// Runs a QtTest class of the data layer, which needs no windows, inside a
// plain core application.
#define KESTUVA_DATA_TEST_MAIN(TestClass)       \
    int main(int argc, char** argv)             \
    {                                           \
        QCoreApplication app(argc, argv);       \
        TestClass test;                         \
        QTEST_SET_MAIN_SOURCE_PATH              \
        return QTest::qExec(&test, argc, argv); \
    }

// Database files made for tests, and the content schema they use. Qt Core
// and SQLite only, so that the data layer's tests link nothing above it.
namespace testsupport {

// A database file in a temporary folder, made from SQL text.
class TestDatabase {
public:
    explicit TestDatabase(const QString& sql = QString());
    QString path() const { return dir_.filePath(QStringLiteral("kestuva.dat")); }
    QString folder() const { return dir_.path(); }
    // Runs SQL on the file through a second connection (another program).
    void exec(const QString& sql) const;
    // Reads one value through a second connection (null -> invalid QVariant).
    QVariant value(const QString& sql) const;

private:
    QTemporaryDir dir_;
};

// Where one row of a table lies in a database file, found by page arithmetic
// (for a table whose rows all lie on its root page): byte offsets in the file
// of that leaf page, of the number of the row's first overflow page (-1 when
// the row has none) and of its overflow pages, in chain order.
struct RowPlace {
    int pageSize = 0;
    qint64 leaf = -1;
    qint64 overflowPointer = -1;
    QList<qint64> overflow;
};
RowPlace rowPlace(const QString& path, const QString& table, qint64 rowid);
// Overwrites `count` bytes of the file from `offset` on with 0xA5, as a
// damaged disk might.
void damage(const QString& path, qint64 offset, qint64 count);

// The eight content tables with their columns (declared types as the demo uses).
QString contentSchema();
// contentSchema() plus a few rows in every table.
QString contentSchemaWithRows();

}

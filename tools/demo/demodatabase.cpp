// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "demodatabase.h"

#include "chronicle.h"
#include "content.h"
#include "contentschema.h"
#include "portrait.h"
#include "sqlitedb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

void writeSultans(const sqlite::Connection& db, const QList<Entry>& sultans)
{
    // One prepared statement serves every row; each row rebinds all nine parameters before run().
    sqlite::Statement insert(db, QStringLiteral("INSERT INTO PADISAH (KODU, ADI, BABASI, ANNESI, DOGUMU, OLUMU, SALTANATI, ACIKLAMA, FOTO) "
                                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Entry& sultan : sultans) {
        insert.bind(1, sultan.code);
        insert.bind(2, sultan.name);
        // Parameters 3 to 7 follow sultanColumns() order, which must match BABASI, ANNESI, DOGUMU,
        // OLUMU, SALTANATI in the column list above.
        for (int i = 0; i < sultan.fields.size(); ++i)
            insert.bind(3 + i, sultan.fields[i]);
        insert.bind(8, sultan.description);
        // Most portraits are plain 8-bit BMP files; every fourth is 24-bit and
        // every fifth carries the portrait header, as older entries did. Every
        // third has the portrait box's own size at 24 bits (150 x 150, 67,854
        // bytes), some of them behind the header (15, 30).
        const bool boxSize = sultan.code % 3 == 0;
        // Worked cases: code 12 is box-sized and 24-bit with no header; code 8 is 24-bit at
        // kPortraitWidth; code 20 is 24-bit with the header; code 7 is plain 8-bit.
        const int depth = boxSize || sultan.code % 4 == 0 ? 24 : 8;
        QByteArray foto = bmpFileImage(drawPortrait(sultan.code, boxSize ? kBoxPortraitSide : kPortraitWidth), depth);
        if (sultan.code % 5 == 0)
            foto = withPortraitHeader(foto);
        insert.bindBlob(9, foto.constData(), std::size_t(foto.size()));
        insert.run();
    }
}

void writeTopic(const sqlite::Connection& db, const TopicTable& table, const QList<Entry>& entries)
{
    // Table and column names come from topicTables(), not from the content files; only the name
    // and the description are bound as values.
    sqlite::Statement insert(db, QStringLiteral("INSERT INTO %1 (%2, ACIKLAMA) VALUES (?, ?)").arg(QLatin1String(table.table), QLatin1String(table.nameColumn.name)));
    for (const Entry& entry : entries) {
        insert.bind(1, entry.name);
        insert.bind(2, entry.description);
        insert.run();
    }
}

// The mode a newly created file gets under the current umask.
QFileDevice::Permissions newFilePermissions()
{
    // umask can only be read by setting it, so it is set to 0 and restored at once. For example,
    // umask 022 gives 0644: owner read and write, group and others read.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    if (mode & S_IRUSR) permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) permissions |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) permissions |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) permissions |= QFileDevice::WriteOther;
    return permissions;
}

}

void writeDemoDatabase(const QString& contentDir, const QString& path, bool overwrite)
{
    // Read and check all content before anything is written.
    const QDir content(contentDir);
    // Any ContentError from reading escapes here, before the target is checked or a temporary file
    // exists.
    const QList<Entry> sultans =
        readEntries(content.filePath(QLatin1String(kSultanFile)), kSultanName, true);
    QList<QList<Entry>> topics;
    for (const TopicTable& table : topicTables())
        topics.append(readEntries(content.filePath(QLatin1String(table.file)), table.nameColumn, false));
    // The chronicle is built from the topics as read and then appended to the KRONOLOJI table's
    // entries, so it never lists itself.
    for (qsizetype i = 0; i < topics.size(); ++i)
        if (QByteArrayView(topicTables()[i].table) == "KRONOLOJI")
            topics[i].append(yearByYear(sultans, topicTables(), topics));

    const QFileInfo target(path);
    if (target.exists() && !overwrite)
        throw BuildError(QStringLiteral("%1 already exists (--force replaces it)").arg(path).toStdString());
    if (target.isDir())
        throw BuildError(QStringLiteral("%1 is a folder").arg(path).toStdString());

    // The temporary name sits, hidden, in the target's own folder, so the final rename stays
    // within one file system.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        throw BuildError(QStringLiteral("cannot write in %1: %2")
                             .arg(target.absolutePath(), temp.errorString())
                             .toStdString());
    // Closed at once because only the created, empty file is needed; SQLite opens it by path
    // without SQLITE_OPEN_CREATE.
    temp.close();
    const QString tempPath = temp.fileName();

    try {
        const sqlite::Connection db(QFile::encodeName(tempPath).toStdString(), SQLITE_OPEN_READWRITE);
        // The schema and every row go in under one transaction, so the file gains content only
        // through commit().
        sqlite::Transaction transaction(db);
        db.exec(kContentSchema);
        writeSultans(db, sultans);
        for (qsizetype i = 0; i < topics.size(); ++i)
            writeTopic(db, topicTables()[i], topics[i]);
        transaction.commit();
    } catch (const sqlite::Error& e) {
        throw BuildError(std::string("cannot write the new database: ") + e.what());
    }
    // QTemporaryFile creates the file for its owner only; this gives the finished database the
    // mode an ordinary new file would have.
    temp.setPermissions(newFilePermissions());

    // Without overwrite the rename itself refuses an existing target, so a
    // file that appeared meanwhile is kept too.
    if (overwrite) {
        std::error_code ec;
        // std::filesystem::rename replaces an existing target in one step.
        std::filesystem::rename(QFile::encodeName(tempPath).toStdString(),
                                QFile::encodeName(target.absoluteFilePath()).toStdString(), ec);
        if (ec)
            throw BuildError(QStringLiteral("cannot replace %1: %2")
                                 .arg(path, QString::fromStdString(ec.message()))
                                 .toStdString());
    } else if (!temp.rename(target.absoluteFilePath())) {
        throw BuildError(QStringLiteral("cannot create %1: %2").arg(path, temp.errorString()).toStdString());
    }
    // Done last, so every failure above still deletes the temporary file.
    temp.setAutoRemove(false);
}

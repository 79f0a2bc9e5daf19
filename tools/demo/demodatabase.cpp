// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "demodatabase.h"

#include "chronicle.h"
#include "content.h"
#include "contentschema.h"
#include "portrait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

class Database {
public:
    explicit Database(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK)
            fail("cannot open the new database");
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }

    // One prepared INSERT, run once per row with bound values.
    class Insert {
    public:
        Insert(Database& db, const QString& sql) : db_(db)
        {
            if (sqlite3_prepare_v2(db_.db_, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK)
                db_.fail("cannot prepare an insert");
        }
        ~Insert() { sqlite3_finalize(stmt_); }
        Insert(const Insert&) = delete;
        Insert& operator=(const Insert&) = delete;

        void bind(int column, const QString& text)
        {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(stmt_, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        void bind(int column, int number) { sqlite3_bind_int(stmt_, column, number); }
        void bind(int column, const QByteArray& bytes)
        {
            sqlite3_bind_blob(stmt_, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        void run()
        {
            if (sqlite3_step(stmt_) != SQLITE_DONE)
                db_.fail("cannot insert a row");
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }

    private:
        Database& db_;
        sqlite3_stmt* stmt_ = nullptr;
    };

    void close()
    {
        if (sqlite3_close(db_) != SQLITE_OK)
            fail("cannot close the new database");
        db_ = nullptr;
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        throw BuildError(std::string(what) + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
};

void writeSultans(Database& db, const QList<Entry>& sultans)
{
    Database::Insert insert(db, QStringLiteral("INSERT INTO PADISAH (KODU, ADI, BABASI, ANNESI, DOGUMU, OLUMU, SALTANATI, ACIKLAMA, FOTO) "
                                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Entry& sultan : sultans) {
        insert.bind(1, sultan.code);
        insert.bind(2, sultan.name);
        for (int i = 0; i < sultan.fields.size(); ++i)
            insert.bind(3 + i, sultan.fields[i]);
        insert.bind(8, sultan.description);
        // Most portraits are plain 8-bit BMP files; every fourth is 24-bit and
        // every fifth carries the portrait header, as older entries did. Every
        // third has the portrait box's own size at 24 bits (150 x 150, 67,854
        // bytes), some of them behind the header (15, 30).
        const bool boxSize = sultan.code % 3 == 0;
        const int depth = boxSize || sultan.code % 4 == 0 ? 24 : 8;
        QByteArray foto = bmpFileImage(drawPortrait(sultan.code, boxSize ? kBoxPortraitSide : kPortraitWidth), depth);
        if (sultan.code % 5 == 0)
            foto = withPortraitHeader(foto);
        insert.bind(9, foto);
        insert.run();
    }
}

void writeTopic(Database& db, const TopicTable& table, const QList<Entry>& entries)
{
    Database::Insert insert(db, QStringLiteral("INSERT INTO %1 (%2, ACIKLAMA) VALUES (?, ?)").arg(QLatin1String(table.table), QLatin1String(table.nameColumn.name)));
    for (const Entry& entry : entries) {
        insert.bind(1, entry.name);
        insert.bind(2, entry.description);
        insert.run();
    }
}

// The mode a newly created file gets under the current umask.
QFileDevice::Permissions newFilePermissions()
{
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
    const QList<Entry> sultans =
        readEntries(content.filePath(QLatin1String(kSultanFile)), kSultanName, true);
    QList<QList<Entry>> topics;
    for (const TopicTable& table : topicTables())
        topics.append(readEntries(content.filePath(QLatin1String(table.file)), table.nameColumn, false));
    for (qsizetype i = 0; i < topics.size(); ++i)
        if (QByteArrayView(topicTables()[i].table) == "KRONOLOJI")
            topics[i].append(yearByYear(sultans, topicTables(), topics));

    const QFileInfo target(path);
    if (target.exists() && !overwrite)
        throw BuildError(QStringLiteral("%1 already exists (--force replaces it)").arg(path).toStdString());
    if (target.isDir())
        throw BuildError(QStringLiteral("%1 is a folder").arg(path).toStdString());

    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        throw BuildError(QStringLiteral("cannot write in %1: %2")
                             .arg(target.absolutePath(), temp.errorString())
                             .toStdString());
    temp.close();
    const QString tempPath = temp.fileName();

    {
        Database db(tempPath);
        db.exec("BEGIN");
        db.exec(kContentSchema);
        writeSultans(db, sultans);
        for (qsizetype i = 0; i < topics.size(); ++i)
            writeTopic(db, topicTables()[i], topics[i]);
        db.exec("COMMIT");
        db.close();
    }
    temp.setPermissions(newFilePermissions());

    // Without overwrite the rename itself refuses an existing target, so a
    // file that appeared meanwhile is kept too.
    if (overwrite) {
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(tempPath).toStdString(),
                                QFile::encodeName(target.absoluteFilePath()).toStdString(), ec);
        if (ec)
            throw BuildError(QStringLiteral("cannot replace %1: %2")
                                 .arg(path, QString::fromStdString(ec.message()))
                                 .toStdString());
    } else if (!temp.rename(target.absoluteFilePath())) {
        throw BuildError(QStringLiteral("cannot create %1: %2").arg(path, temp.errorString()).toStdString());
    }
    temp.setAutoRemove(false);
}

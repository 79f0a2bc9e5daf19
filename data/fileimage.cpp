// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileimage.h"

#include "sqliterows.h"

#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>

using sqliterows::raise;

namespace {

// The image is read as a database of the legacy journal mode: it has no WAL
// file beside it. `header` is the file's first 20 bytes at least.
void walToLegacy(unsigned char* header)
{
    if (header[18] == 2 || header[19] == 2)
        header[18] = header[19] = 1;
}

// The whole file into `into`; "" or why it failed.
QString readFile(sqlite3_file* file, char* into, qint64 size, const std::atomic<bool>* stop, const QString& shownName)
{
    // Each stretch of memory is backed, page tables and all, before it is
    // filled: the copy then runs at the speed of memory, whereas memory
    // backed as it is first touched costs a fault per page, several times
    // the copy itself. (Older systems lack the advice: their pages come on
    // first touch.)
    constexpr qint64 piece = qint64(1) << 20;
    constexpr qint64 stretch = 8 * piece;
    for (qint64 done = 0; done < size; done += piece) {
        if (stop && stop->load(std::memory_order_relaxed))
            return QStringLiteral("The copy of file '%1' was stopped").arg(shownName);
        if (done % stretch == 0)
            ::madvise(into + done, size_t(std::min(stretch, size - done)), MADV_POPULATE_WRITE);
        const int rc = file->pMethods->xRead(file, into + done, int(std::min(piece, size - done)), done);
        if (rc == SQLITE_IOERR_SHORT_READ)
            return QStringLiteral("Could not read file '%1': the file was cut while it was read").arg(shownName);
        if (rc != SQLITE_OK)
            return QStringLiteral("Could not read file '%1': %2").arg(shownName, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    if (size > 19)
        walToLegacy(reinterpret_cast<unsigned char*>(into));
    return {};
}

}   // namespace

QString copyFile(sqlite3* through, void* memory, qint64 size, const std::atomic<bool>* stop, const QString& shownName)
{
    // Read through SQLite's own handle of the file: opening and closing
    // another descriptor of it would drop every lock this process holds on
    // the file (POSIX locks belong to the process and the file).
    sqlite3_file* file = nullptr;
    if (!memory)
        return QStringLiteral("There is not enough memory for a copy of file '%1' (%2 bytes)").arg(shownName).arg(size);
    if (sqlite3_file_control(through, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return QStringLiteral("Could not read file '%1'").arg(shownName);
    return readFile(file, static_cast<char*>(memory), size, stop, shownName);
}

void* freshMemory(qint64 size)
{
    void* memory = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    ::madvise(memory, size_t(size), MADV_HUGEPAGE);   // large pages where the system can
    return memory;
}

sqlite3* readingConnection(sqlite3* holder, const QString& fileName)
{
    // The name must still lead to the file the holder has open.
    int moved = 0;
    if (!holder || sqlite3_file_control(holder, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved)
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
            == SQLITE_OK
        && sqlite3_exec(db, "BEGIN; SELECT count(*) FROM main.sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 0);
        return db;
    }
    sqlite3_close_v2(db);
    return nullptr;
}

// ---- FileImage

FileImage::~FileImage()
{
    sqlite3_close_v2(db_.load());   // before the memory it reads goes
    if (mapped_)
        ::munmap(mapped_, size_t(size_));
}

int FileImage::openMemory(sqlite3** into, unsigned char* data, qint64 size, bool owned)
{
    int rc = sqlite3_open_v2(":memory:", into, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_deserialize(*into, "main", data, size, size,
                                 SQLITE_DESERIALIZE_READONLY | (owned ? SQLITE_DESERIALIZE_FREEONCLOSE : 0));
    else if (owned)
        sqlite3_free(data);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_extended_result_codes(*into, 0);
    // SQLite reads the pages where they are instead of copying each into its cache.
    const QByteArray mmap = "PRAGMA mmap_size = " + QByteArray::number(size);
    sqlite3_exec(*into, mmap.constData(), nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

void FileImage::adopt(unsigned char* data, qint64 size, bool owned, const QString& shownName)
{
    static unsigned char emptyFile[1];
    if (!owned && data) {
        ::mprotect(data, size_t(size), PROT_READ);
        mapped_ = data;
    }
    if (owned && size > 19)
        walToLegacy(data);
    data_ = data ? data : emptyFile;
    size_ = size;
    sqlite3* db = nullptr;
    if (const int rc = openMemory(&db, data_, size_, owned); rc != SQLITE_OK) {
        // sqlite3_deserialize leaves no text of its own on the connection.
        const QString why = db && sqlite3_errcode(db) != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(db))
                                                                   : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        raise(QStringLiteral("The copy of file '%1' in memory could not be opened: %2").arg(shownName, why));
    }
    db_.store(db, std::memory_order_release);
}

void FileImage::copyFrom(sqlite3* through, qint64 size, const QString& shownName)
{
    if (size <= 0) {
        adopt(nullptr, 0, false, shownName);
        return;
    }
    void* memory = freshMemory(size);
    if (const QString why = copyFile(through, memory, size, nullptr, shownName); !why.isEmpty()) {
        if (memory)
            ::munmap(memory, size_t(size));
        raise(why);
    }
    adopt(static_cast<unsigned char*>(memory), size, false, shownName);
}

void FileImage::readThrough(sqlite3* source, qint64 size)
{
    size_ = size;
    source_.store(source, std::memory_order_release);
}

sqlite3* FileImage::reading() const
{
    if (sqlite3* db = db_.load(std::memory_order_acquire))
        return db;
    return source_.load(std::memory_order_acquire);
}

QString FileImage::finish(void* memory, const QString& shownName)
{
    {
        const std::lock_guard lock(readersMutex_);
        source_.store(nullptr, std::memory_order_release);
        for (sqlite3* reader : readers_)
            sqlite3_close_v2(reader);   // ends its read transaction
        readers_.clear();
        readersMade_ = 0;
        readerFree_.notify_all();
    }
    if (!memory)
        return {};
    try {
        adopt(static_cast<unsigned char*>(memory), size_, false, shownName);
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

int FileImage::addReaders(const QString& fileName, int wanted) const
{
    if (complete())
        return wanted;
    const std::lock_guard lock(readersMutex_);
    sqlite3* source = source_.load(std::memory_order_acquire);
    while (source && readersMade_ < wanted) {
        sqlite3* reader = readingConnection(source, fileName);
        if (!reader)
            break;
        readers_.push_back(reader);
        ++readersMade_;
    }
    return readersMade_;
}

sqlite3* FileImage::connect() const
{
    if (complete()) {
        sqlite3* other = nullptr;
        if (openMemory(&other, data_, size_, false) != SQLITE_OK) {
            sqlite3_close_v2(other);
            return nullptr;
        }
        return other;
    }
    // More threads than connections: one waits for another's.
    std::unique_lock lock(readersMutex_);
    readerFree_.wait(lock, [this] { return !readers_.empty() || !source_.load() || readersMade_ == 0; });
    if (!source_.load() || readers_.empty())
        return nullptr;
    sqlite3* reader = readers_.back();
    readers_.pop_back();
    return reader;
}

void FileImage::release(sqlite3* other) const
{
    if (!complete()) {
        const std::lock_guard lock(readersMutex_);
        if (source_.load()) {
            readers_.push_back(other);
            readerFree_.notify_one();
            return;
        }
    }
    sqlite3_close_v2(other);
}

// ---- ImageCopy

std::shared_ptr<ImageCopy> ImageCopy::begin(std::shared_ptr<FileImage> image, sqlite3* holder,
                                            const QString& fileName, const QString& shownName, qint64 size)
{
    sqlite3* db = readingConnection(holder, fileName);
    if (!db)
        return nullptr;
    std::shared_ptr<ImageCopy> copy(new ImageCopy);
    copy->db_ = db;
    copy->image_ = std::move(image);
    copy->shownName_ = shownName;
    copy->image_->readThrough(holder, size);
    return copy;
}

ImageCopy::~ImageCopy()
{
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    if (memory_)
        ::munmap(memory_, size_t(image_->size()));
    sqlite3_close_v2(db_);
}

void ImageCopy::start(std::function<void()> before, std::function<void()> after)
{
    thread_ = std::thread([this, before = std::move(before), after = std::move(after)] {
        if (before)
            before();
        run();
        if (after)
            after();
    });
}

void ImageCopy::run()
{
    const qint64 size = image_->size();
    memory_ = freshMemory(size);
    error_ = copyFile(db_, memory_, size, &stop_, shownName_);
    done_ = true;
}

QString ImageCopy::finish()
{
    if (thread_.joinable())
        thread_.join();
    else if (!done_ && !stop_)
        run();
    const bool whole = error_.isEmpty() && memory_ && !stop_;
    QString why = image_->finish(whole ? std::exchange(memory_, nullptr) : nullptr, shownName_);
    sqlite3_close_v2(std::exchange(db_, nullptr));
    if (stop_)
        return {};
    if (why.isEmpty() && !whole)
        why = error_;
    return why;
}

// ---- ImageReader

ImageReader::ImageReader(std::shared_ptr<const FileImage> image, const RowLayout& layout)
    : image_(std::move(image)), layout_(layout)
{
}

ImageReader::~ImageReader() = default;

SnapshotRow ImageReader::row(qint64 rowid) const
{
    // From the image once it is complete; until then from the file, which
    // is kept as the image will hold it.
    sqlite3* db = image_->reading();
    if (!db)
        raise(QStringLiteral("The row is not in the snapshot"));
    try {
        if (db != selectOn_) {
            select_.reset();
            on_.reset();
            selectOn_ = nullptr;
            auto on = std::make_unique<sqliterows::Lent>(db);
            select_.emplace(**on, QStringLiteral("SELECT ") + sqliterows::selectList(layout_) + QStringLiteral(" FROM ") + quotedIdentifier(layout_.table) + QStringLiteral(" WHERE ") + layout_.rowidName + QStringLiteral(" = ?1"));
            on_ = std::move(on);
            selectOn_ = db;
        }
        select_->reset();
        if (!select_->bind(1, std::int64_t(rowid)).step())
            raise(QStringLiteral("The row is not in the snapshot"));
        SnapshotRow r = sqliterows::rowFrom(*select_, layout_);
        select_->reset();
        return r;
    } catch (const sqlite::Error& e) {
        raise(QString::fromUtf8(e.what()));
    }
}

SnapshotRow ImageReader::readable(qint64 rowid, std::vector<std::pair<int, Error>>& unreadable) const
{
    unreadable.clear();
    try {
        return row(rowid);
    } catch (const Error&) {
        if (!selectOn_ || selectOn_ != image_->reading())
            throw;
    }
    // The whole row could not be read: each value alone, so that one that
    // lies on a damaged page does not hide the others.
    const sqlite::Connection& db = **on_;
    SnapshotRow r;
    r.rowid = rowid;
    QStringList names = layout_.columns;
    names.append(layout_.extraColumns);
    for (int i = 0; i < int(names.size()); ++i) {
        std::optional<sqlite::Statement> stmt;
        try {
            stmt.emplace(db, QStringLiteral("SELECT ") + quotedIdentifier(names.at(i)) + QStringLiteral(" FROM ") + quotedIdentifier(layout_.table) + QStringLiteral(" WHERE ") + layout_.rowidName + QStringLiteral(" = ?1"));
        } catch (const sqlite::Error& e) {
            raise(QString::fromUtf8(e.what()));
        }
        stmt->bind(1, std::int64_t(rowid));
        try {
            if (!stmt->step())
                raise(QStringLiteral("The row is not in the snapshot"));
            r.values.push_back(sqliterows::columnValue(*stmt, 0));
        } catch (const sqlite::Error& e) {
            r.values.emplace_back();
            unreadable.emplace_back(i, Error(ErrorKind::Ole, sqliterows::cleanText(QString::fromUtf8(e.what()))));
        }
    }
    return r;
}

void ImageReader::readyApart() const
{
    if (image_->complete())
        return;
    // The name under which the engine's connection has the file open.
    if (sqlite3* source = image_->reading())
        if (const char* name = sqlite3_db_filename(source, "main"); name && *name)
            image_->addReaders(QString::fromUtf8(name), 1);
}

std::vector<Value> ImageReader::heads(int column, const std::vector<qint64>& rowids, int bytes) const
{
    std::vector<Value> heads(rowids.size());
    if (rowids.empty() || column < 0 || column >= int(layout_.columns.size()))
        return heads;
    sqlite3* db = image_->connect();
    if (!db)
        return heads;
    const auto release = qScopeGuard([this, db] { image_->release(db); });
    const sqliterows::Lent on(db);
    std::optional<sqlite::Statement> select;
    try {
        select.emplace(*on, QStringLiteral("SELECT ") + quotedIdentifier(layout_.columns.at(column)) + QStringLiteral(" FROM ") + quotedIdentifier(layout_.table) + QStringLiteral(" WHERE ") + layout_.rowidName + QStringLiteral(" = ?1"));
    } catch (const sqlite::Error&) {
        return heads;
    }
    // In the order of the rows in the file, for the pages' sake.
    std::vector<size_t> order(rowids.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rowids[a] < rowids[b]; });
    sqlite3_stmt* stmt = select->get();
    for (const size_t i : order) {
        try {
            select->reset();
            if (!select->bind(1, std::int64_t(rowids[i])).step())
                continue;
            const int type = sqlite3_column_type(stmt, 0);
            if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                const auto* p = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                                                    : static_cast<const char*>(sqlite3_column_blob(stmt, 0));
                const QByteArray head(p, utf8Head(p, sqlite3_column_bytes(stmt, 0), bytes));
                heads[i] = type == SQLITE_TEXT ? Value::text(head) : Value::bytes(head);
            } else {
                heads[i] = sqliterows::columnValue(stmt, 0);
            }
        } catch (const sqlite::Error&) {
            // A damaged page under this row's value: null, as the cursor reads it.
        }
    }
    select->reset();
    return heads;
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sqliterows.h"
#include "store.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A consistent image of the whole content file in memory, opened read-only
// by a connection of its own, so that SQLite reads it as it would the file.
// An image may still be being copied (ImageCopy): until then the file is
// kept as the image will hold it, by read locks that other connections hold,
// and is read where it is: on the engine's thread through the engine's own
// connection (`source`), on other threads through readers taken from a pool
// of connections, each in a read transaction of its own.
class FileImage {
public:
    FileImage() = default;
    ~FileImage();
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;

    // An image complete at once: `data` holds the whole file and is SQLite's
    // to free (`owned`, from sqlite3_serialize) or the image's (mapped by
    // freshMemory). Raises with SQLite's text when SQLite cannot read it.
    void adopt(unsigned char* data, qint64 size, bool owned, const QString& shownName);
    // The image copied here and now from the file `through` has open (under
    // its read lock). Raises with what failed.
    void copyFrom(sqlite3* through, qint64 size, const QString& shownName);
    // An image yet to be copied: read meanwhile through `source`, whose read
    // transaction keeps the file as the image will hold it.
    void readThrough(sqlite3* source, qint64 size);
    // The copy is over: the readers and `source` go; with `memory` (the whole
    // file, mapped by freshMemory) the image is complete, else it cannot be
    // had any more. "" or why the image could not be opened.
    QString finish(void* memory, const QString& shownName);

    qint64 size() const { return size_; }
    // The connection that reads the image on the engine's thread: the
    // image's own once it is complete, until then `source`; null once the
    // image can no longer be had.
    sqlite3* reading() const;
    bool complete() const { return db_.load(std::memory_order_acquire) != nullptr; }

    // Readies up to `wanted` connections to the file for other threads, each
    // taking its read lock while `source` holds one (so that none needs a
    // lock that a program waiting to write could keep from it); how many
    // there are. A complete image gives each thread a connection of its own.
    int addReaders(const QString& fileName, int wanted) const;
    // A connection reading the image for another thread (one thread uses a
    // connection at a time; more threads than connections wait for one),
    // given back with release(). Null when none can be had.
    sqlite3* connect() const;
    void release(sqlite3* other) const;

private:
    static int openMemory(sqlite3** into, unsigned char* data, qint64 size, bool owned);

    void* mapped_ = nullptr;   // memory from freshMemory, read-only once filled
    qint64 size_ = 0;
    unsigned char* data_ = nullptr;   // the image, wherever it is held
    // Written on the engine's thread, read on any: the image's own
    // connection (null until complete), and until then `source`.
    std::atomic<sqlite3*> db_{nullptr};
    std::atomic<sqlite3*> source_{nullptr};
    mutable std::mutex readersMutex_;
    mutable std::condition_variable readerFree_;
    mutable std::vector<sqlite3*> readers_;   // those not in use
    mutable int readersMade_ = 0;
};

// The copy of a file into its image on a thread of its own, through a
// connection whose read transaction keeps other programs from changing the
// file until the image is complete (Engine::settle ends it).
class ImageCopy {
public:
    // Takes the copy's read lock while `holder` holds one, so that the file
    // cannot change in between; null when that cannot be had (the file was
    // moved, or another connection cannot be opened).
    static std::shared_ptr<ImageCopy> begin(std::shared_ptr<FileImage> image, sqlite3* holder,
                                            const QString& fileName, const QString& shownName, qint64 size);
    ~ImageCopy();
    ImageCopy(const ImageCopy&) = delete;
    ImageCopy& operator=(const ImageCopy&) = delete;

    // Starts the copy on its thread: `before` runs there first, `after`
    // once it is done.
    void start(std::function<void()> before, std::function<void()> after);
    bool started() const { return thread_.joinable(); }
    bool done() const { return done_.load(); }
    // The program ends: the copy stops at the next piece.
    void stop() { stop_ = true; }
    bool stopped() const { return stop_.load(); }
    // Waits for the copy (runs it here when it was not started, unless
    // stopped), lets its read lock go and completes the image; "" or why
    // the image could not be completed.
    QString finish();

private:
    ImageCopy() = default;
    void run();

    std::shared_ptr<FileImage> image_;
    QString shownName_;
    sqlite3* db_ = nullptr;    // holds the read lock
    void* memory_ = nullptr;   // freshMemory's, until it goes to the image
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    QString error_;   // why the copy failed, set before done_
};

// Reads rows of one table from an image (FileImage::reading).
class ImageReader : public RowReader {
public:
    ImageReader(std::shared_ptr<const FileImage> image, const RowLayout& layout);
    ~ImageReader() override;
    SnapshotRow row(qint64 rowid) const override;
    SnapshotRow readable(qint64 rowid, std::vector<std::pair<int, Error>>& unreadable) const override;
    // Through a connection of the image's for other threads
    // (FileImage::connect), taken for the call.
    std::vector<Value> heads(int column, const std::vector<qint64>& rowids, int bytes) const override;
    // While the image is still copied: at least one such connection.
    void readyApart() const override;

private:
    std::shared_ptr<const FileImage> image_;
    const RowLayout layout_;
    mutable sqlite3* selectOn_ = nullptr;            // the connection select_ was made on
    mutable std::unique_ptr<sqliterows::Lent> on_;   // selectOn_, through the wrapper
    mutable std::optional<sqlite::Statement> select_;
};

// Memory for a file of `size` bytes, backed by large pages where the system
// can; null when there is not enough.
void* freshMemory(qint64 size);
// Copies the whole file that `through` has open into `memory` through
// SQLite's own handle of it; "" or why it failed. `stop` stops it between
// pieces.
QString copyFile(sqlite3* through, void* memory, qint64 size, const std::atomic<bool>* stop,
                 const QString& shownName);
// A read-only connection to the file in a read transaction, taken while
// `holder` (a connection to the same file) holds its own; null when that
// cannot be had.
sqlite3* readingConnection(sqlite3* holder, const QString& fileName);

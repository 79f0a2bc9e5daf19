// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlitedb.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

// The search index of one content file. It lives in a file of its own in the
// user's cache folder ($XDG_CACHE_HOME/kestuva/), named after the content
// file's identity (its full path, device and inode), and notes the content
// file's size and modification times when it was read: a content file changed
// since (by another program) is indexed anew. The content file is only ever
// opened read-only. Where the folder or the file cannot be made, written or
// read (damaged), the index is made again, or, failing that, kept in memory.
//
// Tables: `entry` (FTS5: name and description) and `names` (FTS5, without
// content: the name again, for matches in names), both keyed by the entry's
// id: its topic times 2^40 plus its rowid in the content table (entryId), or,
// where the table has no rowid in reach, plus 2^39 and its place; `vocab`:
// every folded word indexed whose ASCII form differs, under that form, for
// the queries typed without Turkish letters; `stems`: every folded word
// indexed under its stem keys (stemmer.h), for inflected forms and spelling
// suggestions.
//
// An index file is checked at its first opening (SQLite's quick_check), not
// trusted for its "complete" mark; a damaged one is deleted and made anew.
// In memory, the index is a database of SQLite's memdb VFS, which the query
// connection opens by name: no shared cache, so that a build under way never
// locks the reader out.
namespace search {

using Connection = sqlite::Connection;
using Statement = sqlite::Statement;
using SqliteError = sqlite::Error;

inline constexpr int kTopicShift = 40;
inline constexpr qint64 kUnkeyed = qint64(1) << 39;
inline constexpr qint64 entryId(int topic, qint64 rowid) { return (qint64(topic) << kTopicShift) | rowid; }
inline constexpr int topicOfEntry(qint64 id) { return int(id >> kTopicShift); }
inline constexpr bool inIdRange(qint64 rowid) { return rowid >= 0 && rowid < kUnkeyed; }

class SearchIndex {
public:
    // folder: where index files are kept; empty means in memory only.
    SearchIndex(QString contentFile, QString folder);

    // The user's cache folder for index files.
    static QString defaultFolder();
    // The index file for a content file in `folder`.
    static QString indexFileName(const QString& contentFile, const QString& folder);
    // Size and modification times of the content file (and its write-ahead
    // log): a different stamp means the file was changed.
    static QString stampOf(const QString& contentFile);

    // Opens the index, making it where it is missing or damaged, in memory
    // where no file can be made. Returns whether it must be (re)built:
    // incomplete, of another version, or the content file changed since.
    bool open();
    bool inMemory() const { return inMemory_; }
    // What a reading connection opens (a file name or a memory URI).
    const QString& location() const { return location_; }

    // Reads every entry of the content file into the index. `progress` gets
    // rows done and rows in all, after every row; returning false stops the
    // build, leaving the index incomplete. Throws SqliteError when the content file cannot
    // be read.
    bool build(const std::function<bool(qint64 done, qint64 total)>& progress);

    // The program stored or deleted a row of a content table: the entry is
    // read again from the content file (the whole table where the row's
    // rowid is out of reach).
    void update(const QString& table, std::optional<qint64> rowid);

    // Whether the content file changed since the index read it.
    bool stale() const;

    // Whether SQLite finds the index file whole (always true in memory).
    bool intact() const;
    // Deletes a damaged index file and makes an empty one (in memory where
    // that fails): it must be built.
    void remake();

    // Opens a connection for queries on an index at `location`.
    static Connection openReader(const QString& location);

private:
    void openFile(const QString& path);
    void openMemory();
    void makeTables();
    void setMeta(const char* key, const QString& value);
    QString meta(const char* key) const;
    Connection openContent() const;
    // Adds the rows of one topic (only the row with that rowid, when given).
    void addRows(const Connection& content, int topic, std::optional<qint64> rowid,
                 const std::function<bool()>& row);
    void removeRows(int topic, std::optional<qint64> rowid);
    // Adds the words the tokenizer noted to `vocab` and `stems`.
    void writeVocabulary();

    QString contentFile_;
    QString folder_;
    QString location_;
    bool inMemory_ = false;
    std::unordered_set<std::string> newTerms_;       // noted by the tokenizer since the last write
    std::unordered_set<std::string> writtenTerms_;   // in `vocab` (while building)
    Connection db_;
};

}

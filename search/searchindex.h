// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlitedb.h"
#include "topics.h"

#include <QString>

#include <functional>
#include <memory>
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
// Tables: `entry` (FTS5: name and description) and `names` (FTS5: the name
// again, for matches in names), both without content and without positions
// (detail=none): the texts are read from the content file itself, attached
// to the query's connection (ContentReader), which also checks what FTS5
// cannot tell without positions (a phrase). Both are keyed by the entry's
// id: its topic times 2^40 plus its rowid in the content table (entryId), or,
// where the table has no rowid in reach, plus 2^39 and its place in the
// table's order. A row the program stored or deleted since the build is read
// again under a new id (kMoved and up, in `moved` with the id it stands
// for): what the old id indexed stays, and is left out by the query's check
// of the text; `vocab`: every folded word indexed whose ASCII form differs,
// under that form, for the queries typed without Turkish letters; `stems`:
// every folded word indexed under its stem keys (stemmer.h), for inflected
// forms and spelling suggestions.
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
// Entries added after the build (kept in `moved`, with the id they stand for).
inline constexpr qint64 kMoved = kUnkeyed | (qint64(1) << 38);
// The most of them before the index is made anew.
inline constexpr int kMaxMoved = 5000;
inline constexpr qint64 entryId(int topic, qint64 rowid) { return (qint64(topic) << kTopicShift) | rowid; }
inline constexpr int topicOfEntry(qint64 id) { return int(id >> kTopicShift); }
inline constexpr bool inIdRange(qint64 rowid) { return rowid >= 0 && rowid < kUnkeyed; }

// Attaches the content file an index was made from to a connection on the
// index, as "content" (read-only); throws SqliteError.
void attachContent(const Connection& index);

// Reads entries' names and descriptions from the content file, on a
// connection on the index.
class ContentReader {
public:
    explicit ContentReader(const Connection& index);
    ~ContentReader();
    // The entry an id of `entry` stands for (the same but for entries added
    // after the build); -1 where none.
    qint64 resolve(qint64 id);
    // The entry's texts (UTF-8); false where the content file has no such row.
    bool read(qint64 id, std::string& name, std::string& body, bool* nameNull = nullptr);

private:
    const Connection& index_;
    std::unique_ptr<Statement> keyed_[kSearchTopicCount];
    std::unique_ptr<Statement> place_[kSearchTopicCount];
    std::unique_ptr<Statement> moved_;
};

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
    // rowid is out of reach). Returns whether the index must be built anew
    // (too many entries changed since it was).
    bool update(const QString& table, std::optional<qint64> rowid);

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
    // Adds the rows of one topic (only the row with that rowid, when given);
    // `moved`: under new ids, for rows changed since the build.
    void addRows(const Connection& content, int topic, std::optional<qint64> rowid, bool moved,
                 const std::function<bool()>& row);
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

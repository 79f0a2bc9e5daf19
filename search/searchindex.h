// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cursor.h"
#include "sqlitedb.h"
#include "topics.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// Content that is not in a file (a server's) is indexed in memory from the
// program's own copy of it, and its texts are read there (SnapshotTexts).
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

// Where a query reads the texts of the entries the index finds.
class TextSource {
public:
    virtual ~TextSource() = default;
    // The entry an id of `entry` stands for (the same but for entries added
    // after the build); -1 where none.
    virtual qint64 resolve(qint64 id) = 0;
    // The entry's texts (UTF-8); false where the content has no such entry.
    virtual bool read(qint64 id, std::string& name, std::string& body, bool* nameNull = nullptr) = 0;
};

// Reads entries' names and descriptions from the content file, on a
// connection on the index.
class ContentReader : public TextSource {
public:
    explicit ContentReader(const Connection& index);
    ~ContentReader() override;
    qint64 resolve(qint64 id) override;
    bool read(qint64 id, std::string& name, std::string& body, bool* nameNull = nullptr) override;

private:
    const Connection& index_;
    std::unique_ptr<Statement> keyed_[kSearchTopicCount];
    std::unique_ptr<Statement> place_[kSearchTopicCount];
    std::unique_ptr<Statement> moved_;
};

// The texts of content the program holds itself rather than in a file (a
// server's, read into memory when the program started): the copies of the
// shared cursors' names and descriptions (Cursor::copyColumns) an index was
// built from, and the entries written since. An entry's id is its topic
// times 2^40 plus its number: its row's place in the topic's copy, or, for
// an entry written since, a number after those (in the order written), so
// that results keep the cursors' order and a written entry comes after
// them, as on a file. Nothing is kept twice: the copies share the cursors'
// values and read the descriptions from the snapshot the cursors read.
//
// The state is never changed in place: every change makes a new one, which
// replaces the last under a lock. A query takes the state as it is when it
// begins and reads it on its own thread while the index's goes on.
class SnapshotTexts {
public:
    struct Entry {
        std::string name;
        std::string body;
        bool nameNull = false;
    };
    struct State {
        std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount> copies;   // as built; may be null
        // By id: entries added since the build (shared by the states that follow).
        std::unordered_map<qint64, std::shared_ptr<const Entry>> written;
        std::unordered_set<qint64> gone;   // ids of entries stored anew or deleted since
    };
    // The field of each copy that holds the names and the descriptions.
    static constexpr size_t kNameField = 0;
    static constexpr size_t kBodyField = 1;

    std::shared_ptr<const State> state() const;
    void setState(std::shared_ptr<const State> state);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const State> state_ = std::make_shared<State>();
};

// Reads entries' texts from one state of a SnapshotTexts.
class SnapshotReader : public TextSource {
public:
    explicit SnapshotReader(std::shared_ptr<const SnapshotTexts::State> state) : state_(std::move(state)) {}
    qint64 resolve(qint64 id) override;
    bool read(qint64 id, std::string& name, std::string& body, bool* nameNull = nullptr) override;

private:
    std::shared_ptr<const SnapshotTexts::State> state_;
};

class SearchIndex {
public:
    // folder: where index files are kept; empty means in memory only.
    SearchIndex(QString contentFile, QString folder);
    // The index of content the program holds (SnapshotTexts), in memory
    // only: it lasts as long as the program, which sees no other program's
    // change before its next start anyway. Built from `copies` (a topic's
    // copy by its place in kSearchTopics, the name field and the
    // description asked in that order; null where the topic has no
    // cursor); `texts` gets what queries read.
    SearchIndex(std::shared_ptr<SnapshotTexts> texts,
                std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount> copies);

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

    // Content the program holds: the topic's cursor stored, inserted or
    // deleted a row (`rowid`, where the cursor tells it), `copy` its columns
    // since. The entries whose rows are gone or were written are left out,
    // the written rows added anew. Returns whether the index must be built
    // anew (too many entries changed since it was); before the first build
    // only the copy is kept, for the build.
    bool update(int topic, std::shared_ptr<const Cursor::Columns> copy, std::optional<qint64> rowid);
    bool fromSnapshot() const { return texts_ != nullptr; }

    // Whether the content file changed since the index read it (never for
    // content the program holds).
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
    // Makes the index's tables anew, empty.
    void makeIndexTables();
    // One entry into `names` and `entry` (texts in UTF-8).
    void addEntry(Statement& addName, Statement& addText, qint64 id, std::string_view name, std::string_view body);
    // Content the program holds: every row of every copy.
    bool buildFromCopies(const std::function<bool(qint64 done, qint64 total)>& progress);

    // Content the program holds: the copies to build from (the latest of
    // each topic), and by topic the entries indexed from rows that are
    // still there, as (rowid, id) sorted by rowid, and the next id's number.
    std::shared_ptr<SnapshotTexts> texts_;
    std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount> copies_;
    std::array<std::vector<std::pair<qint64, qint64>>, kSearchTopicCount> live_;
    std::array<qint64, kSearchTopicCount> nextNumber_{};
    qint64 addedSinceBuild_ = 0;   // entries added after the build, live or gone since

    QString contentFile_;
    QString folder_;
    QString location_;
    bool inMemory_ = false;
    std::unordered_set<std::string> newTerms_;       // noted by the tokenizer since the last write
    std::unordered_set<std::string> writtenTerms_;   // in `vocab` (while building)
    Connection db_;
};

}

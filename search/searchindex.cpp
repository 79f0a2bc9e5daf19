// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "searchindex.h"

#include "stemmer.h"
#include "store.h"
#include "tokenizer.h"
#include "topics.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace search {

namespace {

// Bumped whenever the tables or the tokenizer change: an index of another
// version is made anew.
constexpr const char* kVersion = "5";
// Rows per transaction while the index is built: what a query sees grows by
// this much at a time.
constexpr int kBatchRows = 5000;
// The write-ahead log is cut back to this once checkpointed.
constexpr const char* kLogLimit = "PRAGMA journal_size_limit=16777216";

void removeIndexFile(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

std::string utf8(const QString& s) { return s.toStdString(); }
std::string_view sql(const QByteArray& s) { return {s.constData(), size_t(s.size())}; }

int topicOf(const QString& table)
{
    for (int i = 0; i < kSearchTopicCount; ++i)
        if (table.compare(QLatin1String(kSearchTopics[i].table), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString fileStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2.%3").arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

// Read-only, so that nothing here ever writes the content file.
QString contentUri(const QString& contentFile)
{
    return QUrl::fromLocalFile(QFileInfo(contentFile).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=ro");
}

}   // namespace

void attachContent(const Connection& index)
{
    {
        Statement attached(index, "SELECT 1 FROM pragma_database_list WHERE name = 'content'");
        if (attached.step())
            return;
    }
    Statement uri(index, "SELECT value FROM meta WHERE key = 'content'");
    if (!uri.step())
        throw SqliteError(SQLITE_CANTOPEN, "the index names no content file");
    // In the system's own VFS: an attached file otherwise takes the index's,
    // which for an index in memory is memdb.
    std::string file(uri.textView(0));
    if (const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr))
        file += std::string("&vfs=") + vfs->zName;
    Statement(index, "ATTACH ?1 AS content").bind(1, file).run();
}

ContentReader::ContentReader(const Connection& index) : index_(index)
{
    attachContent(index);
    Statement all(index, "SELECT key, value FROM meta WHERE (key LIKE 'keyed%' OR key LIKE 'place%') AND value <> ''");
    while (all.step()) {
        const std::string key = all.text(0);
        const int topic = std::atoi(key.c_str() + 5);
        if (topic < 0 || topic >= kSearchTopicCount)
            continue;
        auto& slot = key.compare(0, 5, "keyed") == 0 ? keyed_[size_t(topic)] : place_[size_t(topic)];
        try {
            slot = std::make_unique<Statement>(index, all.textView(1));
        } catch (const SqliteError&) {
            // The table went: no entries to read.
        }
    }
}

ContentReader::~ContentReader() = default;

qint64 ContentReader::resolve(qint64 id)
{
    if ((id & kMoved) != kMoved)
        return id;
    if (!moved_)
        moved_ = std::make_unique<Statement>(index_, "SELECT entry FROM moved WHERE id = ?1");
    moved_->bind(1, std::int64_t(id));
    const qint64 entry = moved_->step() ? moved_->integer(0) : -1;
    moved_->reset();
    return entry;
}

bool ContentReader::read(qint64 id, std::string& name, std::string& body, bool* nameNull)
{
    const int topic = topicOfEntry(id);
    if (id < 0 || topic >= kSearchTopicCount)
        return false;
    const qint64 key = id & ((qint64(1) << kTopicShift) - 1);
    const bool byPlace = (key & kUnkeyed) != 0;
    Statement* s = byPlace ? place_[size_t(topic)].get() : keyed_[size_t(topic)].get();
    if (!s)
        return false;
    s->bind(1, std::int64_t(byPlace ? key & ~kUnkeyed : key));
    const bool found = s->step();
    if (found) {
        if (nameNull)
            *nameNull = s->isNull(0);
        name.assign(s->textView(0));
        body.assign(s->textView(1));
    }
    s->reset();
    return found;
}

std::shared_ptr<const SnapshotTexts::State> SnapshotTexts::state() const
{
    const std::lock_guard lock(mutex_);
    return state_;
}

void SnapshotTexts::setState(std::shared_ptr<const State> state)
{
    {
        const std::lock_guard lock(mutex_);
        state_.swap(state);
    }
    // The state replaced goes here, outside the lock, once no query holds it.
}

namespace {

// A value's text as UTF-8: text and bytes as held, numbers written out.
std::string_view textOf(const Value& v, std::string& room)
{
    if (v.type() == Value::Type::Text || v.type() == Value::Type::Bytes)
        return {v.rawBytes().constData(), size_t(v.rawBytes().size())};
    room = v.toString().toStdString();
    return room;
}

constexpr qint64 kNumberMask = (qint64(1) << kTopicShift) - 1;

}   // namespace

qint64 SnapshotReader::resolve(qint64 id) { return state_->gone.count(id) != 0 ? -1 : id; }

bool SnapshotReader::read(qint64 id, std::string& name, std::string& body, bool* nameNull)
{
    const int topic = topicOfEntry(id);
    if (id < 0 || topic >= kSearchTopicCount || state_->gone.count(id) != 0)
        return false;
    const qint64 number = id & kNumberMask;
    if (const auto& copy = state_->copies[size_t(topic)]; copy && number < qint64(copy->rowids.size())) {
        std::string room;
        const Value n = copy->value(SnapshotTexts::kNameField, size_t(number));
        name.assign(textOf(n, room));
        body.assign(textOf(copy->wholeValues(SnapshotTexts::kBodyField, {int(number)}).front(), room));
        if (nameNull)
            *nameNull = n.isNull();
        return true;
    }
    const auto it = state_->written.find(id);
    if (it == state_->written.end())
        return false;
    name = it->second->name;
    body = it->second->body;
    if (nameNull)
        *nameNull = it->second->nameNull;
    return true;
}

SearchIndex::SearchIndex(QString contentFile, QString folder)
    : contentFile_(std::move(contentFile)), folder_(std::move(folder))
{
}

SearchIndex::SearchIndex(std::shared_ptr<SnapshotTexts> texts,
                         std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount> copies)
    : texts_(std::move(texts)), copies_(std::move(copies))
{
}

QString SearchIndex::defaultFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/kestuva");
}

QString SearchIndex::indexFileName(const QString& contentFile, const QString& folder)
{
    const QFileInfo info(contentFile);
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(path.toUtf8());
    hash.addData(QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)));
    return folder + u'/' + QString::fromLatin1(hash.result().toHex().left(24)) + QStringLiteral(".index");
}

QString SearchIndex::stampOf(const QString& contentFile)
{
    return fileStamp(contentFile) + u' ' + fileStamp(contentFile + QStringLiteral("-wal"));
}

bool SearchIndex::open()
{
    if (texts_) {
        openMemory();
        return true;
    }
    inMemory_ = false;
    try {
        if (folder_.isEmpty() || !QDir().mkpath(folder_))
            throw SqliteError(SQLITE_CANTOPEN, "no cache folder");
        openFile(indexFileName(contentFile_, folder_));
    } catch (const SqliteError&) {
        openMemory();
    }
    return meta("version") != QLatin1String(kVersion) || meta("complete") != QLatin1String("1") || stale();
}

void SearchIndex::openFile(const QString& path)
{
    for (int attempt = 0;; ++attempt) {
        try {
            db_ = openConnection(utf8(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &newTerms_);
            if (sqlite3_db_readonly(db_.get(), "main") == 1)
                throw SqliteError(SQLITE_READONLY, "index file is read-only");
            db_.exec("PRAGMA journal_mode=WAL");
            db_.exec("PRAGMA synchronous=OFF");
            db_.exec(kLogLimit);
            makeTables();
            meta("version");
            location_ = path;
            return;
        } catch (const SqliteError& e) {
            db_ = Connection();
            const bool damaged = e.code == SQLITE_NOTADB || e.code == SQLITE_CORRUPT;
            if (attempt > 0 || !damaged)
                throw;
            // A damaged file is only a cache: it goes, and is made anew.
            removeIndexFile(path);
        }
    }
}

void SearchIndex::openMemory()
{
    static std::atomic<int> serial{0};
    // The leading "/" makes the memdb database one that other connections of
    // the process open by its name; it lasts while one of them is open.
    location_ = QStringLiteral("file:/kestuva-search-%1-%2?vfs=memdb")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++serial);
    db_ = openConnection(utf8(location_), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &newTerms_);
    makeTables();
    inMemory_ = true;
}

void SearchIndex::makeTables()
{
    db_.exec("PRAGMA cache_size=-65536");
    db_.exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)");
    // Where a query reads the texts: the index keeps no copy of them.
    if (!texts_)
        setMeta("content", contentUri(contentFile_));
}

void SearchIndex::setMeta(const char* key, const QString& value)
{
    Statement(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)").bind(1, key).bind(2, value).run();
}

QString SearchIndex::meta(const char* key) const
{
    Statement s(db_, "SELECT value FROM meta WHERE key = ?1");
    s.bind(1, key);
    return s.step() ? s.text<QString>(0) : QString();
}

bool SearchIndex::stale() const { return !texts_ && meta("stamp") != stampOf(contentFile_); }

bool SearchIndex::intact() const
{
    if (inMemory_)
        return true;
    try {
        Statement check(db_, "PRAGMA quick_check(1)");
        return check.step() && check.textView(0) == "ok";
    } catch (const SqliteError&) {
        return false;
    }
}

void SearchIndex::remake()
{
    db_ = Connection();
    if (!inMemory_ && !location_.isEmpty()) {
        removeIndexFile(location_);
        try {
            openFile(location_);
            return;
        } catch (const SqliteError&) {
        }
    }
    openMemory();
}

Connection SearchIndex::openContent() const
{
    Connection db(utf8(contentUri(contentFile_)), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

void SearchIndex::makeIndexTables()
{
    db_.exec("DROP TABLE IF EXISTS names; DROP TABLE IF EXISTS entry; DROP TABLE IF EXISTS vocab;"
             "DROP TABLE IF EXISTS stems; DROP TABLE IF EXISTS moved;"
             // Without content (the text is the content file's) and without
             // positions: a phrase is checked on the text (searchquery.cpp).
             "CREATE VIRTUAL TABLE names USING fts5(name, tokenize='kestuva', content='', columnsize=0, detail=none);"
             "CREATE VIRTUAL TABLE entry USING fts5(name, body, tokenize='kestuva', content='', columnsize=0, detail=none);"
             // Fewer, larger merges while the index grows.
             "INSERT INTO entry(entry, rank) VALUES('automerge', 8);"
             "CREATE TABLE vocab(ascii TEXT NOT NULL, term TEXT NOT NULL, PRIMARY KEY(ascii, term)) WITHOUT ROWID;"
             "CREATE TABLE stems(stem TEXT NOT NULL, term TEXT NOT NULL, PRIMARY KEY(stem, term)) WITHOUT ROWID;"
             "CREATE TABLE moved(id INTEGER PRIMARY KEY, entry INTEGER NOT NULL);");
    newTerms_.clear();
    writtenTerms_.clear();
    setMeta("version", QLatin1String(kVersion));
    setMeta("complete", QStringLiteral("0"));
}

void SearchIndex::addEntry(Statement& addName, Statement& addText, qint64 id, std::string_view name,
                           std::string_view body)
{
    sqlite3_bind_int64(addName.get(), 1, id);
    sqlite3_bind_text(addName.get(), 2, name.data() ? name.data() : "", int(name.size()), SQLITE_STATIC);
    addName.run();
    sqlite3_bind_int64(addText.get(), 1, id);
    sqlite3_bind_text(addText.get(), 2, name.data() ? name.data() : "", int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(addText.get(), 3, body.data() ? body.data() : "", int(body.size()), SQLITE_STATIC);
    addText.run();
}

bool SearchIndex::buildFromCopies(const std::function<bool(qint64, qint64)>& progress)
{
    if (!progress(0, 0))
        return false;
    qint64 total = 0;
    for (const auto& copy : copies_)
        if (copy)
            total += qint64(copy->rowids.size());
    db_.exec("BEGIN");
    makeIndexTables();
    db_.exec("COMMIT");
    addedSinceBuild_ = 0;
    // The texts first: a query never finds an entry whose texts it cannot read.
    auto state = std::make_shared<SnapshotTexts::State>();
    state->copies = copies_;
    texts_->setState(state);

    qint64 done = 0;
    int batch = 0;
    bool going = progress(0, total);
    db_.exec("BEGIN");
    try {
        std::string nameRoom, bodyRoom;
        for (int topic = 0; topic < kSearchTopicCount && going; ++topic) {
            auto& live = live_[size_t(topic)];
            live.clear();
            nextNumber_[size_t(topic)] = 0;
            const auto& copy = copies_[size_t(topic)];
            if (!copy)
                continue;
            Statement addName(db_, "INSERT INTO names(rowid, name) VALUES(?1, ?2)");
            Statement addText(db_, "INSERT INTO entry(rowid, name, body) VALUES(?1, ?2, ?3)");
            const size_t rows = copy->rowids.size();
            live.reserve(rows);
            for (size_t row = 0; row < rows && going; ++row) {
                const qint64 id = entryId(topic, qint64(row));
                const Value name = copy->value(SnapshotTexts::kNameField, row);
                const Value body = copy->wholeValues(SnapshotTexts::kBodyField, {int(row)}).front();
                addEntry(addName, addText, id, textOf(name, nameRoom), textOf(body, bodyRoom));
                live.emplace_back(copy->rowids[row], id);
                ++done;
                if (++batch == kBatchRows) {
                    batch = 0;
                    writeVocabulary();
                    db_.exec("COMMIT");
                    db_.exec("BEGIN");
                }
                going = progress(done, std::max(done, total));
            }
            nextNumber_[size_t(topic)] = qint64(rows);
            std::sort(live.begin(), live.end());
        }
        writeVocabulary();
        if (going)
            setMeta("complete", QStringLiteral("1"));
        db_.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (going)
        progress(done, done);
    return going;
}

bool SearchIndex::build(const std::function<bool(qint64, qint64)>& progress)
{
    if (texts_)
        return buildFromCopies(progress);
    const QString stamp = stampOf(contentFile_);
    // Under way at once: counting the rows of a large file reads all of it.
    if (!progress(0, 0))
        return false;
    const Connection content = openContent();
    // The rows in all, as far as the largest rowid tells them (no reading of
    // the tables); counted only where a table has no rowid.
    qint64 total = 0;
    for (const SearchTopic& t : kSearchTopics) {
        for (const char* head : {"SELECT max(rowid) FROM ", "SELECT count(*) FROM "}) {
            try {
                Statement count(content, sql(QByteArray(head) + quotedIdentifier(QLatin1String(t.table)).toUtf8()));
                if (count.step())
                    total += count.integer(0);
                break;
            } catch (const SqliteError&) {
                // No rowid, or a table that is missing (no entries).
            }
        }
    }

    db_.exec("BEGIN");
    makeIndexTables();
    db_.exec("COMMIT");

    qint64 done = 0;
    int batch = 0;
    bool going = progress(0, total);
    db_.exec("BEGIN");
    const auto checkpoint = [this] {
        // Passive: a query under way is never waited for; the log is
        // reset (and cut to kLogLimit) once no reader needs it.
        if (!inMemory_)
            sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    };
    try {
        for (int topic = 0; topic < kSearchTopicCount && going; ++topic) {
            addRows(content, topic, std::nullopt, false, [&] {
                ++done;
                if (++batch == kBatchRows) {
                    batch = 0;
                    writeVocabulary();
                    db_.exec("COMMIT");
                    checkpoint();
                    db_.exec("BEGIN");
                }
                return going = progress(done, std::max(done, total));
            });
        }
        writeVocabulary();
        if (going) {
            setMeta("stamp", stamp);
            setMeta("complete", QStringLiteral("1"));
        }
        db_.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!inMemory_)
        sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (going)
        progress(done, done);
    return going;
}

void SearchIndex::addRows(const Connection& content, int topic, std::optional<qint64> rowid, bool moved,
                          const std::function<bool()>& row)
{
    const SearchTopic& t = kSearchTopics[topic];
    const QByteArray table = quotedIdentifier(QLatin1String(t.table)).toUtf8();
    QStringList columns;
    try {
        Statement probe(content, sql("SELECT * FROM " + table + " LIMIT 0"));
        for (int i = 0; i < probe.columnCount(); ++i)
            columns.append(QString::fromUtf8(sqlite3_column_name(probe.get(), i)).toLower());
    } catch (const SqliteError&) {
        return;   // no such table: no entries
    }
    if (!columns.contains(QString::fromLatin1(t.nameColumn).toLower()) || !columns.contains(QStringLiteral("aciklama")))
        return;
    // The rowid under the first of its names that no column takes.
    QByteArray rowidName;
    for (const char* name : {"rowid", "oid", "_rowid_"})
        if (!columns.contains(QLatin1String(name))) {
            rowidName = name;
            break;
        }
    const QByteArray texts = quotedIdentifier(QLatin1String(t.nameColumn)).toUtf8() + ", \"ACIKLAMA\" FROM ";
    const QByteArray tail = ", " + texts + table;
    std::unique_ptr<Statement> read;
    QByteArray order;
    if (!rowidName.isEmpty()) {
        try {
            order = " ORDER BY " + rowidName;
            read = std::make_unique<Statement>(
                content, sql("SELECT " + rowidName + tail + (rowid ? " WHERE " + rowidName + " = ?1" : order)));
        } catch (const SqliteError&) {
            // WITHOUT ROWID: read in the order of its key
            order.clear();
        }
    }
    if (!read) {
        if (rowid)
            return;
        read = std::make_unique<Statement>(content, sql("SELECT NULL" + tail));
    }
    if (rowid)
        read->bind(1, std::int64_t(*rowid));
    // How a query reads an entry's text again (ContentReader): by its rowid,
    // or by its place in the table's order.
    const QByteArray topicKey = QByteArray::number(topic);
    if (!moved) {
        const QByteArray from = "SELECT " + texts + "content." + table;
        setMeta(("keyed" + topicKey).constData(),
                rowidName.isEmpty() || order.isEmpty() ? QString() : QString::fromUtf8(from + " WHERE " + rowidName + " = ?1"));
        setMeta(("place" + topicKey).constData(), QString::fromUtf8(from + order + " LIMIT 1 OFFSET ?1"));
    }

    Statement addName(db_, "INSERT INTO names(rowid, name) VALUES(?1, ?2)");
    Statement addText(db_, "INSERT INTO entry(rowid, name, body) VALUES(?1, ?2, ?3)");
    std::unique_ptr<Statement> addMoved;
    qint64 nextMoved = entryId(topic, kMoved);
    if (moved) {
        // Added after the build: under an id of its own, the one it had (if
        // any) keeping the text it had then, which the query checks and
        // leaves out (searchquery.cpp).
        addMoved = std::make_unique<Statement>(db_, "INSERT INTO moved(id, entry) VALUES(?1, ?2)");
        Statement last(db_, "SELECT max(id) FROM moved WHERE id BETWEEN ?1 AND ?2");
        last.bind(1, std::int64_t(nextMoved)).bind(2, std::int64_t(entryId(topic + 1, 0) - 1));
        if (last.step() && !last.isNull(0))
            nextMoved = last.integer(0) + 1;
    }
    // Rows without a rowid in the id's range go by their place in the table.
    qint64 place = 0;
    sqlite3_stmt* r = read->get();
    while (read->step()) {
        const bool keyed = sqlite3_column_type(r, 0) != SQLITE_NULL && inIdRange(sqlite3_column_int64(r, 0)) && !order.isEmpty();
        qint64 id = keyed ? entryId(topic, sqlite3_column_int64(r, 0)) : entryId(topic, kUnkeyed | place);
        ++place;
        if (addMoved) {
            addMoved->bind(1, std::int64_t(nextMoved)).bind(2, std::int64_t(id)).run();
            id = nextMoved++;
        }
        // Text and text kept as bytes alike: the bytes are UTF-8.
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(r, 1));
        const int nameBytes = sqlite3_column_bytes(r, 1);
        const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(r, 2));
        const int bodyBytes = sqlite3_column_bytes(r, 2);
        addEntry(addName, addText, id, name ? std::string_view(name, size_t(nameBytes)) : std::string_view(),
                 body ? std::string_view(body, size_t(bodyBytes)) : std::string_view());
        if (!row())
            return;
    }
}

void SearchIndex::writeVocabulary()
{
    Statement add(db_, "INSERT OR IGNORE INTO vocab(ascii, term) VALUES(?1, ?2)");
    Statement addStem(db_, "INSERT OR IGNORE INTO stems(stem, term) VALUES(?1, ?2)");
    for (const std::string& term : newTerms_) {
        if (!writtenTerms_.insert(term).second)
            continue;
        const std::string ascii = asciiForm(term);
        if (ascii != term)
            add.bind(1, ascii).bind(2, term).run();
        for (const std::string& key : stemKeys(term))
            addStem.bind(1, key).bind(2, term).run();
    }
    newTerms_.clear();
}

bool SearchIndex::update(const QString& table, std::optional<qint64> rowid)
{
    const int topic = topicOf(table);
    if (texts_ || topic < 0 || meta("complete") != QLatin1String("1"))
        return false;
    const Connection content = openContent();
    db_.exec("BEGIN");
    try {
        // The row again, if the file still holds it (none means it was
        // deleted); the whole table where rows have no rowid in reach.
        if (rowid && !inIdRange(*rowid))
            rowid.reset();
        Statement count(db_, "SELECT count(*) FROM moved");
        if (count.step() && count.integer(0) >= kMaxMoved) {
            // The texts kept by entries since changed are too many: made anew.
            setMeta("complete", QStringLiteral("0"));
            db_.exec("COMMIT");
            return true;
        }
        addRows(content, topic, rowid, true, [] { return true; });
        writeVocabulary();
        setMeta("stamp", stampOf(contentFile_));
        db_.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return false;
}

bool SearchIndex::update(int topic, std::shared_ptr<const Cursor::Columns> copy, std::optional<qint64> rowid)
{
    if (!texts_ || topic < 0 || topic >= kSearchTopicCount || !copy)
        return false;
    copies_[size_t(topic)] = copy;
    if (!db_ || meta("complete") != QLatin1String("1"))
        return false;   // the build to come reads the copy
    const std::shared_ptr<const SnapshotTexts::State> before = texts_->state();
    if (addedSinceBuild_ >= kMaxMoved) {
        // The entries written since are too many: made anew.
        setMeta("complete", QStringLiteral("0"));
        return true;
    }
    // The rows now against the rows indexed, both by rowid: an indexed row
    // no longer there (deleted, or stored under another rowid) is gone; a
    // row not indexed, or the row written where its rowid stayed, is
    // indexed anew.
    std::vector<std::pair<qint64, size_t>> now;
    now.reserve(copy->rowids.size());
    for (size_t row = 0; row < copy->rowids.size(); ++row)
        now.emplace_back(copy->rowids[row], row);
    std::sort(now.begin(), now.end());
    auto after = std::make_shared<SnapshotTexts::State>(*before);
    const auto& live = live_[size_t(topic)];
    std::vector<std::pair<qint64, qint64>> kept;
    kept.reserve(now.size());
    std::vector<size_t> added;
    const auto drop = [&after](qint64 id) {
        after->gone.insert(id);
        after->written.erase(id);
    };
    auto l = live.begin();
    auto n = now.begin();
    while (l != live.end() || n != now.end()) {
        if (n == now.end() || (l != live.end() && l->first < n->first)) {
            drop((l++)->second);
        } else if (l == live.end() || n->first < l->first) {
            added.push_back((n++)->second);
        } else {
            if (rowid && *rowid == l->first) {
                drop(l->second);
                added.push_back(n->second);
            } else {
                kept.push_back(*l);
            }
            ++l;
            ++n;
        }
    }
    // New numbers in the cursor's order.
    std::sort(added.begin(), added.end());
    qint64 next = nextNumber_[size_t(topic)];
    for (size_t row : added) {
        const qint64 id = entryId(topic, next++);
        std::string room;
        auto e = std::make_shared<SnapshotTexts::Entry>();
        const Value name = copy->value(SnapshotTexts::kNameField, row);
        e->name.assign(textOf(name, room));
        e->body.assign(textOf(copy->wholeValues(SnapshotTexts::kBodyField, {int(row)}).front(), room));
        e->nameNull = name.isNull();
        after->written.emplace(id, std::move(e));
        kept.emplace_back(copy->rowids[row], id);
    }
    // The texts first, as in the build: entries gone are left out at once,
    // and an entry found is one whose texts can be read.
    texts_->setState(after);
    db_.exec("BEGIN");
    try {
        Statement addName(db_, "INSERT INTO names(rowid, name) VALUES(?1, ?2)");
        Statement addText(db_, "INSERT INTO entry(rowid, name, body) VALUES(?1, ?2, ?3)");
        for (qint64 id = nextNumber_[size_t(topic)]; id < next; ++id) {
            const SnapshotTexts::Entry& e = *after->written.at(entryId(topic, id));
            addEntry(addName, addText, entryId(topic, id), e.name, e.body);
        }
        writeVocabulary();
        db_.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    addedSinceBuild_ += next - nextNumber_[size_t(topic)];
    nextNumber_[size_t(topic)] = next;
    std::sort(kept.begin(), kept.end());
    live_[size_t(topic)] = std::move(kept);
    return false;
}

Connection SearchIndex::openReader(const QString& location)
{
    Connection db = openConnection(utf8(location), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    try {
        attachContent(db);
    } catch (const SqliteError&) {
        // Tried again by the first query (ContentReader).
    }
    db.exec("PRAGMA query_only=1");
    return db;
}

}

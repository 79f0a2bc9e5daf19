// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "searchservice.h"

#include "cursor.h"
#include "searchindex.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Calls handed to an object's thread: queued under a mutex of this side, the
// target's event loop only woken (a queued call by name, made and read in
// Qt's code alone) to take them. What a call carries (a query's text, a list
// of results) thus passes under a lock the process can see, not only through
// Qt's event queue; the values are copies of their own, shared with nothing
// on the sending thread. A child of the target: it moves and goes with it.
class Mailbox : public QObject {
    Q_OBJECT
public:
    explicit Mailbox(QObject* target) : QObject(target) {}

    void post(std::function<void()> call)
    {
        // The wake-up too under the lock: what Qt makes and frees for it on
        // the posting threads (the index's and the query's post to the same
        // mailbox) is thus ordered for a checker, which sees nothing of Qt's
        // own locks.
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }

private slots:
    // On the target's thread: every call waiting, in the order posted.
    void deliver()
    {
        std::deque<std::function<void()>> calls;
        {
            const std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls)
            call();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// A string with storage of its own (no implicit sharing with the sender's).
QString ownCopy(const QString& s) { return QString(s.constData(), s.size()); }

namespace {

using Copies = std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount>;

int topicOfTable(const QString& table)
{
    for (int i = 0; i < kSearchTopicCount; ++i)
        if (table.compare(QLatin1String(kSearchTopics[i].table), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The names and descriptions of a topic's cursor, as SnapshotTexts reads them.
std::shared_ptr<const Cursor::Columns> copyOf(const Cursor& cursor, int topic)
{
    const auto field = [&cursor](const QString& name) {
        const Field* f = cursor.findField(name);
        return f ? f->index() : -1;
    };
    return cursor.copyColumns({field(QString::fromLatin1(kSearchTopics[topic].nameColumn)),
                               field(QStringLiteral("ACIKLAMA"))});
}

}   // namespace

// Lives on the index thread: opens, builds and updates the index.
class IndexWorker : public QObject {
public:
    IndexWorker(SearchService* service, QString contentFile, QString folder,
                std::shared_ptr<std::atomic<bool>> stopping)
        : service_(service), index_(std::move(contentFile), std::move(folder)), stopping_(std::move(stopping))
    {
    }
    IndexWorker(SearchService* service, std::shared_ptr<search::SnapshotTexts> texts,
                std::shared_ptr<std::atomic<bool>> stopping)
        : service_(service), index_(std::move(texts), {}), stopping_(std::move(stopping))
    {
    }

    Mailbox* inbox = new Mailbox(this);

    void prepare()
    {
        try {
            bool needed = false;
            if (!opened_) {
                needed = index_.open();
                opened_ = true;
                announceOpened();
                // Checked, not trusted: a page damaged anywhere is found here
                // rather than by a query that answers nothing.
                if (!index_.intact()) {
                    index_.remake();
                    announceOpened();
                    needed = true;
                }
            } else {
                needed = !complete_ || index_.stale();
            }
            if (needed)
                build();
            else
                announceReady();
        } catch (const search::SqliteError& e) {
            fail(QString::fromUtf8(e.what()));
        }
    }

    // A query met damage the check at the opening did not see.
    void remake()
    {
        if (!opened_)
            return;
        try {
            index_.remake();
            announceOpened();
            build();
        } catch (const search::SqliteError& e) {
            fail(QString::fromUtf8(e.what()));
        }
    }

    void update(const QString& table, std::optional<qint64> rowid)
    {
        if (!complete_)
            return;   // a build to come reads the row anyway
        try {
            if (index_.update(table, rowid)) {
                build();
                return;
            }
            post([s = service_] { emit s->updated(); });
        } catch (const search::SqliteError&) {
            // The next opening of the search window finds the index out of
            // step (the stamp) and builds it anew.
        }
    }

    // Content the program holds: a topic's columns, copied at the first
    // opening (for the build) or after a write (rowid: the row written).
    void updateCopy(int topic, std::shared_ptr<const Cursor::Columns> copy, std::optional<qint64> rowid)
    {
        try {
            if (index_.update(topic, std::move(copy), rowid)) {
                build();
                return;
            }
            if (complete_)
                post([s = service_] { emit s->updated(); });
        } catch (const search::SqliteError&) {
            // Built anew at the next opening of the search window.
            complete_ = false;
        }
    }

private:
    void post(std::function<void()> f) { service_->inbox_->post(std::move(f)); }

    // Below the interface thread, which thus stays responsive while the
    // index is built (Linux sets a nice value per thread); only once the
    // build's progress is shown, so that it is shown at once on a busy
    // machine.
    void lowerPriority()
    {
#ifdef __linux__
        if (!niced_) {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
            niced_ = true;
        }
#endif
    }

    void build()
    {
        complete_ = false;
        QElapsedTimer sinceShown;
        sinceShown.start();
        const bool done = index_.build([this, &sinceShown](qint64 done, qint64 total) {
            if (sinceShown.elapsed() >= 100 || done == 0 || done == total) {
                sinceShown.restart();
                post([s = service_, done, total] {
                    s->ready_ = false;
                    emit s->progress(done, total);
                });
            }
            if (total > 0)
                lowerPriority();
            return !stopping_->load();
        });
        if (done)
            announceReady();
    }

    void announceOpened()
    {
        post([s = service_, l = ownCopy(index_.location()), m = index_.inMemory()] { s->opened(l, m); });
    }

    void announceReady()
    {
        complete_ = true;
        post([s = service_] {
            s->ready_ = true;
            emit s->ready();
        });
    }

    void fail(const QString& message)
    {
        post([s = service_, m = ownCopy(message)] { emit s->failed(m); });
    }

    SearchService* service_;
    search::SearchIndex index_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    bool opened_ = false;
    bool complete_ = false;
    bool niced_ = false;
};

// Lives on the query thread: runs the newest query on its own connection.
class QueryWorker : public QObject {
public:
    QueryWorker(SearchService* service, std::shared_ptr<std::atomic<int>> latest,
                std::shared_ptr<search::SnapshotTexts> texts)
        : service_(service), latest_(std::move(latest)), texts_(std::move(texts))
    {
    }

    Mailbox* inbox = new Mailbox(this);

    void open(const QString& location)
    {
        location_ = location;
        db_ = search::Connection();
        damageReported_ = false;
        reopen();
    }

    // Opened again at the next query where it failed: never given up on.
    void reopen()
    {
        if (location_.isEmpty())
            return;
        try {
            db_ = search::SearchIndex::openReader(location_);
            // A newer query interrupts this one.
            sqlite3_progress_handler(
                db_.get(), 1000, [](void* self) -> int {
                    auto* w = static_cast<QueryWorker*>(self);
                    return w->serial_ != w->latest_->load() ? 1 : 0;
                },
                this);
        } catch (const search::SqliteError&) {
            db_ = search::Connection();
        }
    }

    void run(int serial, const QString& text, int limit)
    {
        serial_ = serial;
        if (serial != latest_->load())
            return;
        QList<search::Result> results;
        QString suggestion;
        bool more = false;
        if (!db_)
            reopen();
        if (db_) {
            try {
                if (texts_) {
                    // The texts as they are when the query begins.
                    search::SnapshotReader texts(texts_->state());
                    results = search::find(db_, texts, search::parseQuery(text), limit, &more);
                    if (results.size() < search::kFewResults)
                        suggestion = search::suggestion(db_, texts, text);
                } else {
                    results = search::find(db_, search::parseQuery(text), limit, &more);
                    if (results.size() < search::kFewResults)
                        suggestion = search::suggestion(db_, text);
                }
            } catch (const search::SqliteError& e) {
                // Interrupted by a newer query, or the index is being made
                // anew: nothing to show for this text.
                if (serial != latest_->load())
                    return;
                results.clear();
                if ((e.code == SQLITE_CORRUPT || e.code == SQLITE_NOTADB) && !damageReported_) {
                    // Once: the index is made anew and announced again.
                    damageReported_ = true;
                    service_->inbox_->post([s = service_] { s->damaged(); });
                }
            }
        }
        if (serial != latest_->load())
            return;
        service_->inbox_->post([s = service_, serial, t = ownCopy(text), r = std::move(results), more, su = ownCopy(suggestion)] {
            s->answered(serial);
            emit s->results(t, r, more, su);
        });
    }

private:
    SearchService* service_;
    std::shared_ptr<std::atomic<int>> latest_;
    int serial_ = 0;
    bool damageReported_ = false;
    QString location_;
    search::Connection db_;
    std::shared_ptr<search::SnapshotTexts> texts_;   // content the program holds; else null
};

SearchService::SearchService(const QString& contentFile, const QString& folder, QObject* parent)
    : QObject(parent),
      latest_(std::make_shared<std::atomic<int>>(0)),
      stopping_(std::make_shared<std::atomic<bool>>(false)),
      inbox_(std::make_unique<Mailbox>(this))
{
    indexWorker_ = new IndexWorker(this, contentFile, folder, stopping_);
    queryWorker_ = new QueryWorker(this, latest_, nullptr);
    start();
}

SearchService::SearchService(const QList<Cursor*>& content, QObject* parent)
    : QObject(parent),
      latest_(std::make_shared<std::atomic<int>>(0)),
      stopping_(std::make_shared<std::atomic<bool>>(false)),
      inbox_(std::make_unique<Mailbox>(this)),
      content_(content),
      texts_(std::make_shared<search::SnapshotTexts>())
{
    indexWorker_ = new IndexWorker(this, texts_, stopping_);
    queryWorker_ = new QueryWorker(this, latest_, texts_);
    start();
}

void SearchService::start()
{
    indexWorker_->moveToThread(&indexThread_);
    queryWorker_->moveToThread(&queryThread_);
    indexThread_.setObjectName(QStringLiteral("search index"));
    queryThread_.setObjectName(QStringLiteral("search query"));
    indexThread_.start();
    queryThread_.start();
}

SearchService::~SearchService()
{
    stopping_->store(true);
    latest_->fetch_add(1);   // stops a query that runs
    // Each worker's last call tells, under a lock, that it is done with its
    // state: what it wrote is then safely this thread's to destroy (the
    // threads' end alone, QThread::wait, orders nothing a checker can see).
    std::mutex mutex;
    std::condition_variable doneCondition;
    int running = 2;
    const auto finish = [&] {
        // Told under the lock: the condition lives on this thread's stack
        // and goes as soon as this thread may go on.
        const std::lock_guard lock(mutex);
        --running;
        doneCondition.notify_all();
    };
    indexWorker_->inbox->post(finish);
    queryWorker_->inbox->post(finish);
    {
        std::unique_lock lock(mutex);
        doneCondition.wait(lock, [&] { return running == 0; });
    }
    indexThread_.quit();
    queryThread_.quit();
    indexThread_.wait();
    queryThread_.wait();
    delete indexWorker_;
    delete queryWorker_;
}

void SearchService::prepare()
{
    if (texts_ && !copied_) {
        copied_ = true;
        copyNext();
        return;
    }
    if (texts_ && copying_ < kSearchTopicCount)
        return;   // the copies, once taken, go with the index's preparation
    indexWorker_->inbox->post([w = indexWorker_] { w->prepare(); });
}

void SearchService::copyNext()
{
    // The content as the cursors hold it now, for the build: a vector of
    // each column, the texts shared with the cursors'.
    const int topic = copying_++;
    for (const Cursor* c : content_)
        if (topicOfTable(c->tableName()) == topic)
            copies_[size_t(topic)] = copyOf(*c, topic);
    if (copying_ < kSearchTopicCount) {
        QTimer::singleShot(0, this, &SearchService::copyNext);
        return;
    }
    indexWorker_->inbox->post([w = indexWorker_, copies = std::exchange(copies_, {})] {
        for (int t = 0; t < kSearchTopicCount; ++t)
            if (copies[size_t(t)])
                w->updateCopy(t, copies[size_t(t)], std::nullopt);
        w->prepare();
    });
}

void SearchService::opened(const QString& location, bool inMemory)
{
    location_ = location;
    reader_ = search::Connection();
    inMemory_ = inMemory;
    queryWorker_->inbox->post([w = queryWorker_, l = ownCopy(location)] { w->open(l); });
}

void SearchService::damaged()
{
    ready_ = false;
    indexWorker_->inbox->post([w = indexWorker_] { w->remake(); });
}

void SearchService::followWrites(const QList<Cursor*>& cursors)
{
    for (Cursor* c : cursors)
        c->setWriteListener([s = QPointer<SearchService>(this)](const Cursor& cursor, std::optional<qint64> rowid) {
            if (s)
                s->written(cursor, rowid);
        });
}

void SearchService::search(const QString& text, int limit)
{
    if (running_ && text == runningText_ && limit == runningLimit_) {
        // The same again (the index grew): run once the one under way is
        // answered, rather than stop it, which a query slower than the
        // index's progress reports would be, again and again.
        again_ = true;
        return;
    }
    running_ = true;
    again_ = false;
    runningText_ = text;
    runningLimit_ = limit;
    const int serial = latest_->fetch_add(1) + 1;
    queryWorker_->inbox->post([w = queryWorker_, serial, t = ownCopy(text), limit] { w->run(serial, t, limit); });
}

void SearchService::answered(int serial)
{
    if (serial != latest_->load())
        return;
    running_ = false;
    if (again_) {
        again_ = false;
        search(runningText_, runningLimit_);
    }
}

void SearchService::rowWritten(const QString& table, std::optional<qint64> rowid)
{
    if (texts_) {
        for (const Cursor* c : content_)
            if (c->tableName().compare(table, Qt::CaseInsensitive) == 0) {
                written(*c, rowid);
                return;
            }
        return;
    }
    indexWorker_->inbox->post([w = indexWorker_, t = ownCopy(table), rowid] { w->update(t, rowid); });
}

void SearchService::written(const Cursor& cursor, std::optional<qint64> rowid)
{
    if (!texts_) {
        rowWritten(cursor.tableName(), rowid);
        return;
    }
    // Before the first opening the copies for the build, taken then, hold
    // the write; while they are taken, the topic's is taken again.
    const int topic = topicOfTable(cursor.tableName());
    if (!copied_ || topic < 0)
        return;
    if (copying_ < kSearchTopicCount) {
        if (topic < copying_)
            copies_[size_t(topic)] = copyOf(cursor, topic);
        return;
    }
    indexWorker_->inbox->post([w = indexWorker_, topic, copy = copyOf(cursor, topic), rowid] {
        w->updateCopy(topic, copy, rowid);
    });
}

search::EntryText SearchService::entryText(qint64 id)
{
    if (texts_) {
        search::SnapshotReader texts(texts_->state());
        return search::entryText(texts, id);
    }
    try {
        if (!reader_ && !location_.isEmpty())
            reader_ = search::SearchIndex::openReader(location_);
        if (reader_)
            return search::entryText(reader_, id);
    } catch (const search::SqliteError&) {
    }
    return {};
}

#include "searchservice.moc"

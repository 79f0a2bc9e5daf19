// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "searchservice.h"

#include "cursor.h"
#include "searchindex.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QPointer>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Lives on the index thread: opens, builds and updates the index.
class IndexWorker : public QObject {
public:
    IndexWorker(SearchService* service, QString contentFile, QString folder,
                std::shared_ptr<std::atomic<bool>> stopping)
        : service_(service), index_(std::move(contentFile), std::move(folder)), stopping_(std::move(stopping))
    {
    }

    void prepare()
    {
#ifdef __linux__
        // Below the interface thread, which thus stays responsive while the
        // index is built (Linux sets a nice value per thread).
        if (!niced_) {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
            niced_ = true;
        }
#endif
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
            index_.update(table, rowid);
            post([s = service_] { emit s->updated(); });
        } catch (const search::SqliteError&) {
            // The next opening of the search window finds the index out of
            // step (the stamp) and builds it anew.
        }
    }

private:
    template <class F>
    void post(F f)
    {
        QMetaObject::invokeMethod(service_, std::move(f), Qt::QueuedConnection);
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
            return !stopping_->load();
        });
        if (done)
            announceReady();
    }

    void announceOpened()
    {
        post([s = service_, l = index_.location(), m = index_.inMemory()] { s->opened(l, m); });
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
        post([s = service_, message] { emit s->failed(message); });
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
    QueryWorker(SearchService* service, std::shared_ptr<std::atomic<int>> latest)
        : service_(service), latest_(std::move(latest))
    {
    }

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
                results = search::find(db_, search::parseQuery(text), limit, &more);
                if (results.size() < search::kFewResults)
                    suggestion = search::suggestion(db_, text);
            } catch (const search::SqliteError& e) {
                // Interrupted by a newer query, or the index is being made
                // anew: nothing to show for this text.
                if (serial != latest_->load())
                    return;
                results.clear();
                if ((e.code == SQLITE_CORRUPT || e.code == SQLITE_NOTADB) && !damageReported_) {
                    // Once: the index is made anew and announced again.
                    damageReported_ = true;
                    QMetaObject::invokeMethod(
                        service_, [s = service_] { s->damaged(); }, Qt::QueuedConnection);
                }
            }
        }
        if (serial != latest_->load())
            return;
        QMetaObject::invokeMethod(
            service_, [s = service_, text, results, more, suggestion] {
                emit s->results(text, results, more, suggestion);
            },
            Qt::QueuedConnection);
    }

private:
    SearchService* service_;
    std::shared_ptr<std::atomic<int>> latest_;
    int serial_ = 0;
    bool damageReported_ = false;
    QString location_;
    search::Connection db_;
};

SearchService::SearchService(const QString& contentFile, const QString& folder, QObject* parent)
    : QObject(parent),
      latest_(std::make_shared<std::atomic<int>>(0)),
      stopping_(std::make_shared<std::atomic<bool>>(false))
{
    indexWorker_ = new IndexWorker(this, contentFile, folder, stopping_);
    queryWorker_ = new QueryWorker(this, latest_);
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
    indexThread_.quit();
    queryThread_.quit();
    indexThread_.wait();
    queryThread_.wait();
    delete indexWorker_;
    delete queryWorker_;
}

void SearchService::prepare()
{
    QMetaObject::invokeMethod(
        indexWorker_, [w = indexWorker_] { w->prepare(); }, Qt::QueuedConnection);
}

void SearchService::opened(const QString& location, bool inMemory)
{
    location_ = location;
    reader_ = search::Connection();
    inMemory_ = inMemory;
    QMetaObject::invokeMethod(
        queryWorker_, [w = queryWorker_, location] { w->open(location); },
        Qt::QueuedConnection);
}

void SearchService::damaged()
{
    ready_ = false;
    QMetaObject::invokeMethod(
        indexWorker_, [w = indexWorker_] { w->remake(); }, Qt::QueuedConnection);
}

void SearchService::followWrites(const QList<Cursor*>& cursors)
{
    for (Cursor* c : cursors)
        c->setWriteListener([s = QPointer<SearchService>(this)](const Cursor& cursor, std::optional<qint64> rowid) {
            if (s)
                s->rowWritten(cursor.tableName(), rowid);
        });
}

void SearchService::search(const QString& text, int limit)
{
    const int serial = latest_->fetch_add(1) + 1;
    QMetaObject::invokeMethod(
        queryWorker_, [w = queryWorker_, serial, text, limit] { w->run(serial, text, limit); },
        Qt::QueuedConnection);
}

void SearchService::rowWritten(const QString& table, std::optional<qint64> rowid)
{
    QMetaObject::invokeMethod(
        indexWorker_, [w = indexWorker_, table, rowid] { w->update(table, rowid); },
        Qt::QueuedConnection);
}

search::EntryText SearchService::entryText(qint64 id)
{
    try {
        if (!reader_ && !location_.isEmpty())
            reader_ = search::SearchIndex::openReader(location_);
        if (reader_)
            return search::entryText(reader_, id);
    } catch (const search::SqliteError&) {
    }
    return {};
}

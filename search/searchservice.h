// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "searchindex.h"
#include "searchquery.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class Cursor;
class IndexWorker;
class Mailbox;
class QueryWorker;

// Search for the program: the index is opened, built and kept in step on a
// worker thread, queries run on another, so that the interface thread only
// posts requests and takes results. Neither ever writes the content file.
class SearchService : public QObject {
    Q_OBJECT
public:
    // folder: where the index file is kept (SearchIndex::defaultFolder() for
    // the program; empty for an index in memory).
    SearchService(const QString& contentFile, const QString& folder, QObject* parent = nullptr);
    // Search of content that is not in a file (a server's): the index is
    // built in memory from copies of these cursors' names and descriptions
    // (Cursor::copyColumns, taken at the first prepare) and the texts are
    // read from them (SnapshotTexts). The cursors must outlive the service.
    explicit SearchService(const QList<Cursor*>& content, QObject* parent = nullptr);
    ~SearchService() override;

    // Opens the index and, where it is missing, incomplete or the content
    // file changed since, builds it in the background (progress, then ready).
    void prepare();
    bool isReady() const { return ready_; }
    bool inMemory() const { return inMemory_; }

    // Runs a query; its results come with `results`. A newer query makes an
    // older one stop and its results go unannounced.
    void search(const QString& text, int limit);

    // The program stored or deleted a row of a content table (for content
    // not in a file, the table's cursor among those given is copied again).
    void rowWritten(const QString& table, std::optional<qint64> rowid);
    // Keeps the index in step with what these cursors store and delete
    // (their write listener; a listener that outlives the service does
    // nothing).
    void followWrites(const QList<Cursor*>& cursors);

    // The stored name and description of a result's entry (read at once).
    search::EntryText entryText(qint64 id);

signals:
    void progress(qint64 done, qint64 total);
    void ready();
    // The index is in step again after a store or delete.
    void updated();
    // `suggestion`: where little or nothing is found, the text spelled as
    // the index's words are (search::suggestion), else empty.
    void results(const QString& text, const QList<search::Result>& results, bool more, const QString& suggestion);
    // Search is impossible: no index could be made, not even in memory.
    void failed(const QString& message);

private:
    friend class IndexWorker;
    friend class QueryWorker;
    void start();
    // The cursor's rows were written: for content not in a file, its topic's
    // copy is taken anew and handed to the index.
    void written(const Cursor& cursor, std::optional<qint64> rowid);
    void opened(const QString& location, bool inMemory);
    // A query met a damaged index: it is made anew.
    void damaged();
    // The newest query's results came (or an older one's, left unannounced).
    void answered(int serial);

    QThread indexThread_;
    QThread queryThread_;
    IndexWorker* indexWorker_;
    QueryWorker* queryWorker_;
    std::shared_ptr<std::atomic<int>> latest_;   // the newest query's serial
    std::shared_ptr<std::atomic<bool>> stopping_;
    // Calls from the workers, taken on this thread.
    std::unique_ptr<Mailbox> inbox_;
    QString location_;
    search::Connection reader_;   // for entryText, on this thread
    // Content not in a file: the copies for the build are taken one cursor
    // per turn of the event loop, so that the interface never waits for
    // all of them at once, then handed to the index.
    void copyNext();
    // Content not in a file: its cursors, and the texts the queries read;
    // `copied_`: the copies for the build were begun; `copying_`: how many
    // topics' copies were taken, into `copies_`, until they go to the index.
    QList<Cursor*> content_;
    std::shared_ptr<search::SnapshotTexts> texts_;
    bool copied_ = false;
    int copying_ = 0;
    std::array<std::shared_ptr<const Cursor::Columns>, kSearchTopicCount> copies_;
    bool ready_ = false;
    bool inMemory_ = false;
    // The newest query, while it is not answered; `again_`: asked again meanwhile.
    QString runningText_;
    int runningLimit_ = 0;
    bool running_ = false;
    bool again_ = false;
};

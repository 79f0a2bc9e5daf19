// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cursor.h"
#include "timelinecontent.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>

namespace timeline {

// Makes the timeline's content from the shared cursors, the snapshot every
// window reads, without holding up the interface: each lane's names (and the
// sultans' year fields) are taken from its cursor as an immutable copy that
// shares the cursor's values (Cursor::copyColumns), a lane a turn of events;
// threads of the loader's own read them into entries and read the starts of
// the descriptions still needed from the same snapshot (Columns::textStarts),
// a lane each, then one reads the years and places the marks. A store, an insert or a delete
// through any window (a cursor leaving editing, or its count of rows
// changing) makes the content anew; the content shown stays until the new
// one is ready.
class Loader : public QObject {
    Q_OBJECT
public:
    // The lanes' cursors, in lane order; a null or closed one gives an empty lane.
    explicit Loader(const std::array<Cursor*, LaneCount>& cursors, QObject* parent = nullptr);
    ~Loader() override;

    // Starts making the content anew (a making under way is dropped).
    void start();
    bool busy() const { return stage_ != Stage::Idle; }
    std::shared_ptr<const Content> content() const { return content_; }
    Cursor* cursor(int lane) const { return cursors_[size_t(lane)]; }

signals:
    // 0 ... 1000 while the content is made.
    void progress(int permille);
    void ready();

private:
    enum class Stage { Idle,
                       Copy,
                       Work };
    // What the thread does, for the progress shown.
    enum Phase { Reading,
                 Building };
    struct Watch;
    void copyLane();
    void runWork();
    void changed();
    void report();
    void track(QFuture<void> future);

    std::array<Cursor*, LaneCount> cursors_;
    std::vector<std::unique_ptr<Watch>> watches_;
    Stage stage_ = Stage::Idle;
    // Read by the thread, to stop early what was dropped.
    std::atomic<int> generation_{0};
    std::array<std::shared_ptr<const Cursor::Columns>, LaneCount> copies_;
    int lane_ = 0;   // the lane copied next
    qint64 rowsTotal_ = 1;
    std::atomic<int> phase_{Reading};
    std::atomic<qint64> done_{0};   // of the phase: rows read, entries placed
    // The threads the content is made on: a pool of the loader's own, as
    // Qt's painting of the windows takes threads of the global one and
    // waits for them (a busy global pool holds up the interface).
    QThreadPool pool_;
    QList<QFuture<void>> work_;   // the threads' work under way, waited for at the end
    QTimer copyTimer_;
    QTimer progressTimer_;
    QTimer restartTimer_;
    std::shared_ptr<const Content> content_;
};

}

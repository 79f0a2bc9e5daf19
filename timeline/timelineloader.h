// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cursor.h"
#include "timelinecontent.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>

namespace timeline {

// Makes the timeline's content from the shared cursors, the snapshot every
// window reads, without holding up the interface: each lane's names (and the
// sultans' year fields) are taken from its cursor as an immutable copy
// (Cursor::copyColumns), a few milliseconds each, and read into entries on a
// thread of their own; the descriptions that are still needed (long text,
// which only the cursor's thread reads) are taken in slices of a few
// milliseconds between the events; the years are read and the marks placed
// on a thread again. A store, an insert or a delete through any window (a
// cursor leaving editing, or its count of rows changing) makes the content
// anew; the content shown stays until the new one is ready.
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

    // The longest time one slice kept the interface thread, in milliseconds.
    static constexpr int kSliceMs = 12;

signals:
    // 0 ... 1000 while the content is made.
    void progress(int permille);
    void ready();

private:
    enum class Stage { Idle,
                       Copy,
                       Read,
                       Describe,
                       Build };
    struct Watch;
    void slice();
    void copyLane();
    bool describe(qint64 until);
    void runRead();
    void runBuild();
    void changed();
    void report();
    void track(QFuture<void> future);

    std::array<Cursor*, LaneCount> cursors_;
    std::vector<std::unique_ptr<Watch>> watches_;
    Stage stage_ = Stage::Idle;
    int generation_ = 0;
    std::array<std::shared_ptr<const Cursor::Columns>, LaneCount> copies_;
    int lane_ = 0;   // the lane copied next
    std::vector<RawEntry> raw_;
    std::vector<int> need_;   // entries whose description is read
    size_t needAt_ = 0;
    qint64 rowsTotal_ = 1;
    std::shared_ptr<std::atomic<qint64>> done_ = std::make_shared<std::atomic<qint64>>(0);
    QList<QFuture<void>> work_;   // the threads' work under way, waited for at the end
    QTimer sliceTimer_;
    QTimer progressTimer_;
    QTimer restartTimer_;
    std::shared_ptr<const Content> content_;
};

}

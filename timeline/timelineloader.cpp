// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "timelineloader.h"

#include "cursor.h"
#include "datasource.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

namespace timeline {

namespace {
// How much of a description is kept for its leading date.
constexpr int kDescriptionStart = 160;
}

// Follows one cursor: a store (the cursor leaving editing) or an insert or
// delete (its count of rows changing) makes the content anew.
struct Loader::Watch : DataObserver {
    // The watch keeps the state and row count at the start, so the first event is compared against
    // them. An inactive cursor counts 0 rows.
    Watch(Loader* loader, Cursor* cursor)
        : loader(loader), source(QStringLiteral("timeline"), cursor), state(cursor->state()),
          count(cursor->active() ? cursor->recordCount() : 0)
    {
        source.addObserver(this);
    }
    ~Watch() override { source.removeObserver(this); }
    void dataEvent(DataEvent event, int) override
    {
        Cursor* c = source.cursor();
        const Cursor::State now = c->state();
        const int rows = c->active() ? c->recordCount() : 0;
        // This is true when the cursor goes from Edit or Insert back to Browse or Inactive.
        const bool left = (state == Cursor::State::Edit || state == Cursor::State::Insert)
            && (now == Cursor::State::Browse || now == Cursor::State::Inactive);
        const bool activity = event == DataEvent::ActiveChanged;
        // The state is updated on every event, so the next event is compared with the latest one.
        state = now;
        if (left || rows != count || activity) {
            count = rows;
            loader->changed();
        }
    }
    Loader* loader;
    DataSource source;
    Cursor::State state;
    int count;
};

Loader::Loader(const std::array<Cursor*, LaneCount>& cursors, QObject* parent) : QObject(parent), cursors_(cursors)
{
    // Only non-null cursors are watched.
    for (Cursor* c : cursors_)
        if (c)
            watches_.push_back(std::make_unique<Watch>(this, c));
    // With a zero interval, one lane is copied per turn of the event loop.
    copyTimer_.setSingleShot(true);
    copyTimer_.setInterval(0);
    connect(&copyTimer_, &QTimer::timeout, this, &Loader::copyLane);
    progressTimer_.setInterval(30);
    connect(&progressTimer_, &QTimer::timeout, this, &Loader::report);
    // Several changed() calls in one turn restart the load only once.
    restartTimer_.setSingleShot(true);
    restartTimer_.setInterval(0);
    connect(&restartTimer_, &QTimer::timeout, this, &Loader::start);
}

Loader::~Loader()
{
    // Raising the generation makes running work see dropped() and stop early. The wait is needed
    // because the workers use `this`.
    ++generation_;
    for (QFuture<void>& f : work_)
        f.waitForFinished();
}

void Loader::track(QFuture<void> future)
{
    // Finished futures are pruned first, so the list holds only the work that may still run.
    work_.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    work_.append(future);
}

void Loader::changed()
{
    // What is under way reads rows that may have moved: dropped at once, made
    // anew once the notices of this change are all in.
    ++generation_;
    copyTimer_.stop();
    restartTimer_.start();
}

void Loader::start()
{
    // What a thread still makes for an earlier start is dropped when it comes.
    ++generation_;
    restartTimer_.stop();
    copies_ = {};
    lane_ = 0;
    rowsTotal_ = 1;
    for (Cursor* c : cursors_)
        if (c && c->active())
            rowsTotal_ += c->recordCount();
    done_ = 0;
    stage_ = Stage::Copy;
    progressTimer_.start();
    emit progress(0);
    copyTimer_.start();
}

void Loader::report()
{
    // Copying 0-50, reading the rows and descriptions 50-600, placing 600-1000.
    const qint64 total = std::max<qint64>(1, rowsTotal_);
    int permille = 0;
    switch (stage_) {
    case Stage::Idle: return;
    case Stage::Copy: permille = 50 * lane_ / LaneCount; break;
    case Stage::Work:
        switch (phase_.load()) {
        case Reading: permille = 50 + int(550 * done_ / total); break;
        default: permille = 600 + int(400 * done_ / total); break;
        }
        break;
    }
    emit progress(std::clamp(permille, 0, 1000));
}

void Loader::copyLane()
{
    // A lane each turn: its rowids; the values are shared with the cursor.
    if (stage_ != Stage::Copy)
        return;
    const int lane = lane_++;
    Cursor* c = cursors_[size_t(lane)];
    if (c && c->active()) {
        // A missing field gives -1. Without its name column a lane is not copied, and its copy
        // stays empty.
        const auto field = [c](const char* name) {
            const Field* f = c->findField(QString::fromLatin1(name));
            return f ? f->index() : -1;
        };
        // The position in `fields` is the column the worker reads: 0 is the name, then for sultans
        // 1-3 are reign, birth and death, and for the others 1 is the description.
        std::vector<int> fields{field(laneNameColumn(lane))};
        if (fields.front() >= 0) {
            if (lane == Sultans)
                fields.insert(fields.end(), {field("SALTANATI"), field("DOGUMU"), field("OLUMU")});
            else
                fields.push_back(field("ACIKLAMA"));
            copies_[size_t(lane)] = c->copyColumns(fields);
        }
    }
    if (lane_ < LaneCount)
        copyTimer_.start();
    else
        runWork();
}

void Loader::runWork()
{
    stage_ = Stage::Work;
    const int generation = generation_;
    phase_ = Reading;
    done_ = 0;
    // std::exchange empties copies_ for the next start. The captured generation tells this run
    // whether a later change has dropped it.
    track(QtConcurrent::run(&pool_, [this, copies = std::exchange(copies_, {}), generation] {
        const auto dropped = [this, generation] { return generation != generation_.load(); };
        // Each lane on a thread of the pool as one is free (this one too):
        // its rows into entries, the years of their names, the starts of
        // the descriptions still needed, from the snapshot the copy was
        // taken of.
        std::array<std::vector<RawEntry>, LaneCount> lanes;
        std::vector<int> laneOrder(LaneCount);
        std::iota(laneOrder.begin(), laneOrder.end(), 0);
        // Each lane writes only its own vector in `lanes`; done_ is the one counter they share.
        QtConcurrent::blockingMap(&pool_, laneOrder, [&](int lane) {
            const auto& copy = copies[size_t(lane)];
            if (!copy || dropped())
                return;
            std::vector<RawEntry>& raw = lanes[size_t(lane)];
            raw.reserve(copy->rowids.size());
            for (size_t row = 0; row < copy->rowids.size(); ++row) {
                RawEntry r;
                r.lane = quint8(lane);
                r.row = int(row);
                r.name = copy->value(0, row).toString();
                if (lane == Sultans) {
                    r.reign = copy->value(1, row).toString();
                    r.birth = copy->value(2, row).toString();
                    r.death = copy->value(3, row).toString();
                }
                raw.push_back(std::move(r));
                // Progress is counted in steps of 1024 rows; the last partial step is not counted.
                if ((row & 1023) == 1023)
                    done_ += 1024;
            }
            const std::vector<int> need = needingDescription(raw);
            // Descriptions are read in batches of 4096, checking for a drop between batches, and
            // only their first kDescriptionStart characters are read.
            for (size_t at = 0; at < need.size() && !dropped();) {
                const size_t end = std::min(need.size(), at + 4096);
                std::vector<int> rows;
                rows.reserve(end - at);
                for (size_t i = at; i < end; ++i)
                    rows.push_back(raw[size_t(need[i])].row);
                const std::vector<QString> starts = copy->textStarts(1, rows, kDescriptionStart);
                for (size_t i = at; i < end; ++i) {
                    RawEntry& r = raw[size_t(need[i])];
                    r.description = starts[i - at];
                    r.descriptionRead = true;
                }
                at = end;
            }
        });
        std::vector<RawEntry> raw;
        size_t rows = 0;
        for (const auto& lane : lanes)
            rows += lane.size();
        raw.reserve(rows);
        // Lanes are joined in lane order, so build sees entries by lane and then by row. The swap
        // frees each lane's memory as soon as it is moved.
        for (auto& lane : lanes) {
            std::move(lane.begin(), lane.end(), std::back_inserter(raw));
            std::vector<RawEntry>().swap(lane);
        }
        if (dropped())
            return;
        // done_ restarts at 0 so that report counts placing from 600.
        done_ = 0;
        phase_ = Building;
        std::shared_ptr<const Content> built = build(raw, [this](qsizetype n) { done_ = n; });
        // The result is handed over on the loader's thread. The generation is checked there too,
        // since a change may come after the build has finished.
        QMetaObject::invokeMethod(
            this, [this, built, generation] {
                if (generation != generation_)
                    return;
                content_ = built;
                stage_ = Stage::Idle;
                progressTimer_.stop();
                emit progress(1000);
                emit ready();
            },
            Qt::QueuedConnection);
    }));
}

}

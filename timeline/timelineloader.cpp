// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "timelineloader.h"

#include "cursor.h"
#include "datasource.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace timeline {

namespace {
// How much of a description is kept for its leading date.
constexpr int kDescriptionStart = 160;
}

// Follows one cursor: a store (the cursor leaving editing) or an insert or
// delete (its count of rows changing) makes the content anew.
struct Loader::Watch : DataObserver {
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
        const bool left = (state == Cursor::State::Edit || state == Cursor::State::Insert)
            && (now == Cursor::State::Browse || now == Cursor::State::Inactive);
        const bool activity = event == DataEvent::ActiveChanged;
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
    for (Cursor* c : cursors_)
        if (c)
            watches_.push_back(std::make_unique<Watch>(this, c));
    copyTimer_.setSingleShot(true);
    copyTimer_.setInterval(0);
    connect(&copyTimer_, &QTimer::timeout, this, &Loader::copyLane);
    progressTimer_.setInterval(30);
    connect(&progressTimer_, &QTimer::timeout, this, &Loader::report);
    restartTimer_.setSingleShot(true);
    restartTimer_.setInterval(0);
    connect(&restartTimer_, &QTimer::timeout, this, &Loader::start);
}

Loader::~Loader()
{
    ++generation_;
    for (QFuture<void>& f : work_)
        f.waitForFinished();
}

void Loader::track(QFuture<void> future)
{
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
    // Copying 0-50, reading the rows 50-400, descriptions 400-600, placing 600-1000.
    const qint64 total = std::max<qint64>(1, rowsTotal_);
    int permille = 0;
    switch (stage_) {
    case Stage::Idle: return;
    case Stage::Copy: permille = 50 * lane_ / LaneCount; break;
    case Stage::Work:
        switch (phase_.load()) {
        case Reading: permille = 50 + int(350 * done_ / total); break;
        case Describing: permille = 400 + int(200 * done_ / std::max<qint64>(1, described_)); break;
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
        const auto field = [c](const char* name) {
            const Field* f = c->findField(QString::fromLatin1(name));
            return f ? f->index() : -1;
        };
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
    track(QtConcurrent::run([this, copies = std::exchange(copies_, {}), generation] {
        const auto dropped = [this, generation] { return generation != generation_.load(); };
        std::vector<RawEntry> raw;
        size_t rows = 0;
        for (const auto& copy : copies)
            if (copy)
                rows += copy->rowids.size();
        raw.reserve(rows);
        for (int lane = 0; lane < LaneCount && !dropped(); ++lane) {
            const auto& copy = copies[size_t(lane)];
            if (!copy)
                continue;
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
                if ((row & 1023) == 0)
                    done_ = qint64(raw.size());
            }
        }
        // The descriptions of the entries whose name gives no year, lane by
        // lane, from the snapshot the copies were taken of.
        const std::vector<int> need = needingDescription(raw);
        described_ = std::max<qint64>(1, qint64(need.size()));
        done_ = 0;
        phase_ = Describing;
        for (size_t at = 0; at < need.size() && !dropped();) {
            const int lane = raw[size_t(need[at])].lane;
            size_t end = at;
            std::vector<int> rowsOf;
            for (; end < need.size() && raw[size_t(need[end])].lane == lane && rowsOf.size() < 4096; ++end)
                rowsOf.push_back(raw[size_t(need[end])].row);
            const std::vector<QString> starts = copies[size_t(lane)]->textStarts(1, rowsOf, kDescriptionStart);
            for (size_t i = at; i < end; ++i) {
                RawEntry& r = raw[size_t(need[i])];
                r.description = starts[i - at];
                r.descriptionRead = true;
            }
            at = end;
            done_ = qint64(at);
        }
        if (dropped())
            return;
        done_ = 0;
        phase_ = Building;
        std::shared_ptr<const Content> built = build(raw, [this](qsizetype n) { done_ = n; });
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

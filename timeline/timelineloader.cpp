// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "timelineloader.h"

#include "cursor.h"
#include "datasource.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace timeline {

namespace {
// How much of a description is kept for its leading date.
constexpr int kDescriptionStart = 160;
QElapsedTimer& clock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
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
    sliceTimer_.setSingleShot(true);
    sliceTimer_.setInterval(0);
    connect(&sliceTimer_, &QTimer::timeout, this, &Loader::slice);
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
    sliceTimer_.stop();
    restartTimer_.start();
}

void Loader::start()
{
    // What a thread still makes for an earlier start is dropped when it comes.
    ++generation_;
    restartTimer_.stop();
    copies_ = {};
    raw_.clear();
    need_.clear();
    needAt_ = 0;
    lane_ = 0;
    rowsTotal_ = 1;
    for (Cursor* c : cursors_)
        if (c && c->active())
            rowsTotal_ += c->recordCount();
    done_->store(0);
    stage_ = Stage::Copy;
    progressTimer_.start();
    emit progress(0);
    sliceTimer_.start();
}

void Loader::report()
{
    // Copying 0-50, reading the rows 50-400, descriptions 400-600, placing 600-1000.
    const qint64 total = std::max<qint64>(1, rowsTotal_);
    int permille = 0;
    switch (stage_) {
    case Stage::Idle: return;
    case Stage::Copy: permille = 50 * lane_ / LaneCount; break;
    case Stage::Read: permille = 50 + int(350 * done_->load() / total); break;
    case Stage::Describe:
        permille = 400 + int(200 * qint64(needAt_) / std::max<qint64>(1, qint64(need_.size())));
        break;
    case Stage::Build: permille = 600 + int(400 * done_->load() / total); break;
    }
    emit progress(std::clamp(permille, 0, 1000));
}

void Loader::slice()
{
    if (stage_ == Stage::Copy) {
        // A lane each time: a vector of values per column, the texts shared.
        copyLane();
        if (lane_ < LaneCount)
            sliceTimer_.start();
        else
            runRead();
        return;
    }
    if (stage_ != Stage::Describe)
        return;
    if (!describe(clock().elapsed() + kSliceMs)) {
        sliceTimer_.start();
        return;
    }
    runBuild();
}

void Loader::copyLane()
{
    const int lane = lane_++;
    Cursor* c = cursors_[size_t(lane)];
    if (!c || !c->active())
        return;
    const auto field = [c](const char* name) {
        const Field* f = c->findField(QString::fromLatin1(name));
        return f ? f->index() : -1;
    };
    std::vector<int> fields{field(laneNameColumn(lane))};
    if (fields.front() < 0)
        return;
    if (lane == Sultans)
        fields.insert(fields.end(), {field("SALTANATI"), field("DOGUMU"), field("OLUMU")});
    copies_[size_t(lane)] = c->copyColumns(fields);
}

void Loader::runRead()
{
    stage_ = Stage::Read;
    const int generation = generation_;
    done_->store(0);
    track(QtConcurrent::run([this, copies = copies_, generation, done = done_] {
        auto raw = std::make_shared<std::vector<RawEntry>>();
        qsizetype rows = 0;
        for (const auto& copy : copies)
            if (copy)
                rows += qsizetype(copy->rowids.size());
        raw->reserve(size_t(rows));
        const auto read = [](const std::vector<Value>& column, size_t row) {
            return row < column.size() ? column[row].toString() : QString();
        };
        for (int lane = 0; lane < LaneCount; ++lane) {
            const auto& copy = copies[size_t(lane)];
            if (!copy)
                continue;
            const auto& v = copy->values;
            for (size_t row = 0; row < copy->rowids.size(); ++row) {
                RawEntry r;
                r.lane = quint8(lane);
                r.row = int(row);
                r.name = read(v[0], row);
                if (lane == Sultans) {
                    r.reign = read(v[1], row);
                    r.birth = read(v[2], row);
                    r.death = read(v[3], row);
                }
                raw->push_back(std::move(r));
                if ((row & 1023) == 0)
                    done->store(qint64(raw->size()));
            }
        }
        std::vector<int> need = needingDescription(*raw);
        QMetaObject::invokeMethod(
            this, [this, raw, generation, need = std::move(need)]() mutable {
                if (generation != generation_)
                    return;
                copies_ = {};
                raw_ = std::move(*raw);
                need_ = std::move(need);
                needAt_ = 0;
                stage_ = Stage::Describe;
                sliceTimer_.start();
            },
            Qt::QueuedConnection);
    }));
}

bool Loader::describe(qint64 until)
{
    for (; needAt_ < need_.size(); ++needAt_) {
        if ((needAt_ & 15) == 0 && clock().elapsed() >= until)
            return false;
        RawEntry& r = raw_[size_t(need_[needAt_])];
        Cursor* c = cursors_[r.lane];
        const Field* description = c ? c->findField(QStringLiteral("ACIKLAMA")) : nullptr;
        if (description && r.row < c->recordCount()) {
            // Only the start is needed; a long text is cut where it is read.
            r.description = c->valueAt(r.row, description->index()).toString().left(kDescriptionStart);
        }
        r.descriptionRead = true;
    }
    return true;
}

void Loader::runBuild()
{
    stage_ = Stage::Build;
    const int generation = generation_;
    auto raw = std::make_shared<std::vector<RawEntry>>(std::move(raw_));
    raw_.clear();
    done_->store(0);
    track(QtConcurrent::run([this, raw, generation, done = done_] {
        std::shared_ptr<const Content> built = build(*raw, [done](qsizetype n) { done->store(n); });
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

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

void Loader::changed() { restartTimer_.start(); }

void Loader::start()
{
    // What a thread still makes for an earlier start is dropped when it comes.
    ++generation_;
    raw_.clear();
    need_.clear();
    needAt_ = 0;
    lane_ = 0;
    row_ = 0;
    rowsTotal_ = 1;
    for (Cursor* c : cursors_)
        if (c && c->active())
            rowsTotal_ += c->recordCount();
    raw_.reserve(size_t(rowsTotal_));
    done_->store(0);
    stage_ = Stage::Gather;
    progressTimer_.start();
    emit progress(0);
    sliceTimer_.start();
}

void Loader::report()
{
    // Gathering 0-400, finding 400-500, descriptions 500-700, building 700-1000.
    const qint64 total = std::max<qint64>(1, rowsTotal_);
    int permille = 0;
    switch (stage_) {
    case Stage::Idle: return;
    case Stage::Gather: permille = int(400 * qint64(raw_.size()) / total); break;
    case Stage::Find: permille = 400 + int(100 * done_->load() / total); break;
    case Stage::Describe:
        permille = 500 + int(200 * qint64(needAt_) / std::max<qint64>(1, qint64(need_.size())));
        break;
    case Stage::Build: permille = 700 + int(300 * done_->load() / total); break;
    }
    emit progress(std::clamp(permille, 0, 1000));
}

void Loader::slice()
{
    const qint64 until = clock().elapsed() + kSliceMs;
    bool finished = false;
    if (stage_ == Stage::Gather)
        finished = gather(until);
    else if (stage_ == Stage::Describe)
        finished = describe(until);
    if (!finished) {
        sliceTimer_.start();
        return;
    }
    if (stage_ == Stage::Gather)
        runFind();
    else if (stage_ == Stage::Describe)
        runBuild();
}

bool Loader::gather(qint64 until)
{
    for (; lane_ < LaneCount; ++lane_, row_ = 0) {
        Cursor* c = cursors_[size_t(lane_)];
        if (!c || !c->active())
            continue;
        const Field* name = c->findField(QString::fromLatin1(laneNameColumn(lane_)));
        if (!name)
            continue;
        const Field* reign = lane_ == Sultans ? c->findField(QStringLiteral("SALTANATI")) : nullptr;
        const Field* birth = lane_ == Sultans ? c->findField(QStringLiteral("DOGUMU")) : nullptr;
        const Field* death = lane_ == Sultans ? c->findField(QStringLiteral("OLUMU")) : nullptr;
        const int rows = c->recordCount();
        for (; row_ < rows; ++row_) {
            if ((row_ & 127) == 0 && clock().elapsed() >= until)
                return false;
            RawEntry r;
            r.lane = quint8(lane_);
            r.row = row_;
            r.name = c->valueAt(row_, name->index()).toString();
            if (reign)
                r.reign = c->valueAt(row_, reign->index()).toString();
            if (birth)
                r.birth = c->valueAt(row_, birth->index()).toString();
            if (death)
                r.death = c->valueAt(row_, death->index()).toString();
            raw_.push_back(std::move(r));
        }
    }
    return true;
}

void Loader::runFind()
{
    stage_ = Stage::Find;
    const int generation = generation_;
    auto raw = std::make_shared<std::vector<RawEntry>>(std::move(raw_));
    raw_.clear();
    track(QtConcurrent::run([this, raw, generation] {
        std::vector<int> need = needingDescription(*raw);
        QMetaObject::invokeMethod(
            this, [this, raw, generation, need = std::move(need)]() mutable {
                if (generation != generation_)
                    return;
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

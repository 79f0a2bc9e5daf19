// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "pausetimer.h"

#include <algorithm>

namespace {
PauseClock* g_clock = nullptr;
}

PauseTimer::PauseTimer(QObject* parent) : QObject(parent)
{
    // The pauses are short and meant to the millisecond: a coarse timer may
    // fire 5 % early or late.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PauseTimer::timeout);
}

PauseTimer::~PauseTimer() { stop(); }

void PauseTimer::start(int ms)
{
    stop();
    if (!g_clock) {
        m_timer.start(ms);
        return;
    }
    m_clock = g_clock;
    m_due = m_clock->m_now + std::max(ms, 0);
    m_clock->m_running.append(this);
}

void PauseTimer::stop()
{
    m_timer.stop();
    if (m_clock)
        m_clock->m_running.removeOne(this);
    m_clock = nullptr;
}

bool PauseTimer::isActive() const { return m_clock || m_timer.isActive(); }

PauseClock::PauseClock()
{
    Q_ASSERT(!g_clock);
    g_clock = this;
}

PauseClock::~PauseClock()
{
    for (PauseTimer* t : std::as_const(m_running))
        t->m_clock = nullptr;
    g_clock = nullptr;
}

void PauseClock::advance(int ms)
{
    const qint64 until = m_now + std::max(ms, 0);
    for (;;) {
        // The next pause due by then; a pause that a firing one starts counts too.
        const auto next = std::min_element(m_running.cbegin(), m_running.cend(),
                                           [](const PauseTimer* a, const PauseTimer* b) { return a->m_due < b->m_due; });
        if (next == m_running.cend() || (*next)->m_due > until)
            break;
        PauseTimer* due = *next;
        m_now = due->m_due;
        m_running.removeOne(due);
        due->m_clock = nullptr;
        emit due->timeout();
    }
    m_now = until;
}

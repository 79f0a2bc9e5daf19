// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

class PauseClock;

// A single-shot pause of the program (a hint's delays, say): it runs on a
// precise QTimer, or on a PauseClock while one is set, whose time a test moves
// by hand instead of waiting.
class PauseTimer : public QObject {
    Q_OBJECT
public:
    explicit PauseTimer(QObject* parent = nullptr);
    ~PauseTimer() override;

    void start(int ms);   // starts anew when running
    void stop();
    bool isActive() const;

signals:
    void timeout();

private:
    friend class PauseClock;
    QTimer m_timer;
    PauseClock* m_clock = nullptr;   // the clock the pause runs on, when one
    qint64 m_due = 0;                // on that clock
};

// The time of every PauseTimer started while it lives: nothing fires by
// itself; advance() moves the time and fires the pauses that come due, in the
// order they come due. One at a time.
class PauseClock {
public:
    PauseClock();
    ~PauseClock();
    PauseClock(const PauseClock&) = delete;
    PauseClock& operator=(const PauseClock&) = delete;

    void advance(int ms);
    qint64 now() const { return m_now; }

private:
    friend class PauseTimer;
    qint64 m_now = 0;
    QList<PauseTimer*> m_running;
};

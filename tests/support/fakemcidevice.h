// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mci.h"

#include <QStringList>

namespace testsupport {

// A media device whose time runs only when the test says so: it "plays" an
// element of `length` milliseconds, its position moves by advance(), and the
// completion notices the real device would send are sent there and then
// (Superseded at a second play, Aborted at stop or close, Successful when
// advance() reaches the end). Every command is written into `commands`.
class FakeMciDevice : public mci::Device {
public:
    explicit FakeMciDevice(quint64 length = 2000) : m_length(length) {}

    QStringList commands;
    mci::Result nextPlayResult = mci::NoError;   // a play that fails returns this once

    bool playing() const { return m_playing; }
    void advance(quint64 ms)
    {
        if (!m_playing)
            return;
        m_position = std::min(m_position + ms, m_length);
        if (m_position == m_length) {
            m_playing = false;
            endPlay(mci::Notify::Successful);
        }
    }

    mci::Result open(const QString& element) override
    {
        commands.append(QStringLiteral("open ") + element);
        m_id = 1;
        m_position = 0;
        return mci::NoError;
    }
    mci::Result play(bool notify) override
    {
        commands.append(QStringLiteral("play"));
        if (const mci::Result r = std::exchange(nextPlayResult, mci::NoError))
            return r;
        endPlay(mci::Notify::Superseded);
        m_playing = m_position < m_length;
        m_waiting = notify;
        if (!m_playing && m_waiting)
            endPlay(mci::Notify::Successful);
        return mci::NoError;
    }
    mci::Result stop() override
    {
        commands.append(QStringLiteral("stop"));
        m_playing = false;
        endPlay(mci::Notify::Aborted);
        return mci::NoError;
    }
    mci::Result seekToStart() override
    {
        commands.append(QStringLiteral("seekToStart"));
        m_position = 0;
        return mci::NoError;
    }
    mci::Result status(mci::StatusItem item, quint64& value) override
    {
        value = item == mci::StatusItem::Length ? m_length : m_position;
        return mci::NoError;
    }
    mci::Result close() override
    {
        commands.append(QStringLiteral("close"));
        m_playing = false;
        endPlay(mci::Notify::Aborted);
        m_id = 0;
        return mci::NoError;
    }

private:
    void endPlay(mci::Notify kind)
    {
        if (std::exchange(m_waiting, false))
            emit notified(kind);
    }

    quint64 m_length;
    quint64 m_position = 0;
    bool m_playing = false;
    bool m_waiting = false;   // a play sent with notification awaits its notice
};

}

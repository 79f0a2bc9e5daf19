// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "marchplayer.h"

#include "drivepath.h"
#include "error.h"

MarchPlayer::MarchPlayer(QObject* parent, std::unique_ptr<mci::Device> device)
    : QObject(parent), m_device(std::move(device))
{
    setObjectName(QStringLiteral("mp"));
    // Records the kind before re-emitting it, so notifyValue() already reports it to every
    // receiver of notified().
    connect(m_device.get(), &mci::Device::notified, this, [this](mci::Notify kind) {
        m_notifyValue = kind;
        emit notified(kind);
    });
}

MarchPlayer::~MarchPlayer() { close(); }

void MarchPlayer::open()
{
    const mci::Result result = m_device->open(mapWindowsPath(FileName));
    // Stored before the check, so a failed open leaves its code in lastError() as well.
    m_lastError = result;
    if (result != mci::NoError)
        throw Error(ErrorKind::MciDevice, m_device->errorString(result));
    m_deviceId = m_device->id();
    m_open = true;
}

void MarchPlayer::checkOpen() const
{
    if (!m_open)
        throw Error(ErrorKind::MciDevice, QStringLiteral("No MCI device open"));
}

quint64 MarchPlayer::statusOf(mci::StatusItem item) const
{
    quint64 value = 0;
    // The device's result code is ignored; when the call leaves the value unset, 0 is returned.
    m_device->status(item, value);
    return value;
}

void MarchPlayer::play()
{
    checkOpen();
    // A position equal to the length means the march ended, so it seeks back; a stopped march
    // resumes where it was.
    if (AutoRewind && statusOf(mci::StatusItem::Position) == statusOf(mci::StatusItem::Length))
        m_device->seekToStart();
    m_lastError = m_device->play(true);
}

void MarchPlayer::stop()
{
    checkOpen();
    m_lastError = m_device->stop();
}

void MarchPlayer::close()
{
    // Only a held id is closed, so a second close(), as from the destructor, sends the device
    // nothing.
    if (m_deviceId != 0)
        m_lastError = m_device->close();
    m_deviceId = 0;
    m_open = false;
}

QString MarchPlayer::lastErrorText() const
{
    return m_lastError == mci::NoError ? QString() : m_device->errorString(m_lastError);
}

quint64 MarchPlayer::position() const { return m_open ? statusOf(mci::StatusItem::Position) : 0; }
quint64 MarchPlayer::length() const { return m_open ? statusOf(mci::StatusItem::Length) : 0; }

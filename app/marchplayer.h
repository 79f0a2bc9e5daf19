// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "mci.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The hidden march player `mp` of the main window: it opens its file while
// the main window is built and is driven by play and stop only. Play with
// AutoRewind starts again from the beginning when the march has ended; stop
// keeps the position. Device errors of play and stop only become the last
// error; a failed open raises EMCIDeviceError.
class MarchPlayer : public QObject {
    Q_OBJECT
public:
    explicit MarchPlayer(QObject* parent = nullptr,
                         std::unique_ptr<mci::Device> device = mci::createMpegAudioDevice());
    ~MarchPlayer() override;

    // Settings. FileName is a Windows path ("C:\\KESTUVA\\kestuva.mp3") found
    // through mapWindowsPath(); a path without a drive letter is used as it is.
    QString FileName;
    bool AutoOpen = true;
    bool AutoRewind = true;

    // Opens the device on FileName and waits for it; raises EMCIDeviceError
    // with the device's text when that fails.
    void open();
    void play();
    void stop();
    // Closes the device if one is held; playback ends.
    void close();

    bool isOpen() const { return m_open; }
    mci::DeviceId deviceId() const { return m_deviceId; }
    mci::Result lastError() const { return m_lastError; }
    QString lastErrorText() const;
    // The kind of the last completion notice, none before the first.
    std::optional<mci::Notify> notifyValue() const { return m_notifyValue; }
    // Position and length in milliseconds (0 when not open).
    quint64 position() const;
    quint64 length() const;

    mci::Device* device() const { return m_device.get(); }

signals:
    void notified(mci::Notify kind);

private:
    void checkOpen() const;
    quint64 statusOf(mci::StatusItem item) const;

    std::unique_ptr<mci::Device> m_device;
    bool m_open = false;
    mci::DeviceId m_deviceId = 0;
    mci::Result m_lastError = mci::NoError;
    std::optional<mci::Notify> m_notifyValue;
};

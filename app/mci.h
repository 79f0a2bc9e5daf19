// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <memory>

// A small media-device interface in the manner of a media control interface:
// a device plays one element (file); commands return a result code (0 is
// success) and completion notices arrive as signals on the thread the device
// lives on (the interface thread), never on the thread that renders sound.
namespace mci {

using DeviceId = quint16;
using Result = quint32;

// Result codes.
enum : Result {
    NoError = 0,
    ErrFileNotFound = 1,
    ErrCannotReadFile = 2,
    ErrNotAnMp3 = 3,
    ErrNoOutputDevice = 4,
    ErrDeviceNotOpen = 5,
    ErrDecoderFailure = 6,
    ErrAlreadyOpen = 7,
};

// Kinds of completion notice for a play command sent with notification.
enum class Notify {
    Successful = 1,   // it played to the end
    Superseded = 2,   // a later play command took its place
    Aborted = 4,      // a stop or close cut it short
    Failure = 8,      // the device failed while playing
};

enum class StatusItem { Length,
                        Position };

class Device : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the element and waits until the device has it.
    virtual Result open(const QString& element) = 0;
    // Plays from the current position to the end and returns at once. With
    // `notify`, a completion notice follows; an earlier play still waiting
    // for its notice gets Superseded.
    virtual Result play(bool notify) = 0;
    // Stops and waits until the device has stopped; the position stays. A
    // play waiting for its notice gets Aborted.
    virtual Result stop() = 0;
    virtual Result seekToStart() = 0;
    // Length and position in milliseconds, one unit for both.
    virtual Result status(StatusItem item, quint64& value) = 0;
    // Ends any playback and lets the element go.
    virtual Result close() = 0;

    DeviceId id() const { return m_id; }
    // The text for a result code; "Unknown error code" for a code the device
    // does not know.
    virtual QString errorString(Result code) const;

signals:
    void notified(mci::Notify kind);

protected:
    DeviceId m_id = 0;
};

// The device for MP3 files: decodes with libmpg123 and plays through SDL's
// audio output.
std::unique_ptr<Device> createMpegAudioDevice();

QString notifyName(Notify kind);

}   // namespace mci

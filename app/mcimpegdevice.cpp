// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The MP3 device: libmpg123 decodes, SDL's audio output plays. The file is
// checked when it is opened and measured exactly (a pass over all of it) when
// its length or position is first needed; the sound device is taken at the
// first play, so that a machine without one still opens the file. The SDL
// library (and the sound servers and codecs it pulls in) is loaded only then
// too: a program that never plays does not pay for loading it at start.
#include "mci.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>

#include <SDL.h>
#include <mpg123.h>

#include <atomic>
#include <cstring>

namespace mci {
namespace {

// The few SDL functions the device uses, looked up in the SDL library when
// the first play needs them. The library stays loaded to the end of the
// process: its audio threads may outlive a device.
struct SdlAudio {
#define KESTUVA_SDL_FUNCTIONS(X)                                               \
    X(SDL_SetHint)                                                             \
    X(SDL_GetError) X(SDL_InitSubSystem) X(SDL_QuitSubSystem)                  \
        X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) \
            X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice)
#define KESTUVA_SDL_POINTER(name) decltype(&::name) name = nullptr;
    KESTUVA_SDL_FUNCTIONS(KESTUVA_SDL_POINTER)
#undef KESTUVA_SDL_POINTER
    QString loadError;   // empty once every function was found

    // The table, loaded on the first call; loadError tells why it cannot be used.
    static const SdlAudio& get()
    {
        static const SdlAudio table = [] {
            SdlAudio t;
            QLibrary library(QStringLiteral("SDL2-2.0"), 0);
            if (!library.load()) {
                t.loadError = library.errorString();
                return t;
            }
#define KESTUVA_SDL_RESOLVE(name)                                        \
    t.name = reinterpret_cast<decltype(t.name)>(library.resolve(#name)); \
    if (!t.name && t.loadError.isEmpty())                                \
        t.loadError = library.errorString();
            KESTUVA_SDL_FUNCTIONS(KESTUVA_SDL_RESOLVE)
#undef KESTUVA_SDL_RESOLVE
            return t;
        }();
        return table;
    }
#undef KESTUVA_SDL_FUNCTIONS
};

// For the paths that run only once an output was opened, and so with every
// function found.
const SdlAudio& sdl() { return SdlAudio::get(); }

class MpegAudioDevice final : public Device {
public:
    MpegAudioDevice() = default;
    ~MpegAudioDevice() override { close(); }

    Result open(const QString& element) override;
    Result play(bool notify) override;
    Result stop() override;
    Result seekToStart() override;
    Result status(StatusItem item, quint64& value) override;
    Result close() override;
    QString errorString(Result code) const override;

private:
    static void audioCallback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);
    Result openOutput();
    void measure();
    void post(Notify kind);
    void playEnded(quint64 generation, Notify kind);
    quint64 milliseconds(qint64 frames) const { return quint64(frames) * 1000 / quint64(m_rate); }

    // Locks out the audio thread while the decoder is touched here.
    struct AudioLock {
        explicit AudioLock(SDL_AudioDeviceID d) : device(d)
        {
            if (device) sdl().SDL_LockAudioDevice(device);
        }
        ~AudioLock()
        {
            if (device) sdl().SDL_UnlockAudioDevice(device);
        }
        SDL_AudioDeviceID device;
    };

    QString m_element;
    QString m_detail;   // what the decoder or the sound system said last
    mpg123_handle* m_decoder = nullptr;
    long m_rate = 0;
    int m_channels = 0;
    qint64 m_length = 0;   // in frames; estimated until measured
    bool m_measured = false;
    std::atomic<qint64> m_position{0};
    std::atomic<bool> m_playing{false};
    std::atomic<quint64> m_generation{0};
    bool m_notifyPending = false;   // a play waits for its completion notice
    bool m_audioInit = false;
    SDL_AudioDeviceID m_output = 0;
};

DeviceId nextDeviceId()
{
    static DeviceId last = 0;
    if (++last == 0)
        ++last;
    return last;
}

Result MpegAudioDevice::open(const QString& element)
{
    if (m_decoder)
        return ErrAlreadyOpen;
    m_element = element;
    m_detail.clear();
    const QFileInfo info(element);
    if (!info.exists())
        return ErrFileNotFound;
    QFile probe(element);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        m_detail = info.isFile() ? probe.errorString() : QStringLiteral("it is not a file");
        return ErrCannotReadFile;
    }
    probe.close();

    int err = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &err);
    if (!decoder) {
        m_detail = QString::fromUtf8(mpg123_plain_strerror(err));
        return ErrDecoderFailure;
    }
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Always 16-bit signed samples, at whatever rate and channel count the file has.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    auto refuse = [&](Result code) {
        m_detail = QString::fromUtf8(mpg123_strerror(decoder));
        mpg123_delete(decoder);
        return code;
    };
    if (mpg123_open(decoder, QFile::encodeName(element).constData()) != MPG123_OK)
        return refuse(ErrCannotReadFile);
    int encoding = 0;
    long rate = 0;
    int channels = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0
        || channels <= 0) {
        mpg123_close(decoder);
        return refuse(ErrNotAnMp3);
    }
    // An estimate from the first frame and the file's size: enough to tell a
    // march from a file without any length.
    const off_t length = mpg123_length(decoder);
    if (length <= 0) {
        mpg123_close(decoder);
        return refuse(ErrNotAnMp3);
    }
    mpg123_seek(decoder, 0, SEEK_SET);

    m_decoder = decoder;
    m_rate = rate;
    m_channels = channels;
    m_length = length;
    m_measured = false;
    m_position = 0;
    m_playing = false;
    m_notifyPending = false;
    m_id = nextDeviceId();
    return NoError;
}

Result MpegAudioDevice::openOutput()
{
    if (m_output)
        return NoError;
    const SdlAudio& lib = SdlAudio::get();
    if (!lib.loadError.isEmpty()) {
        m_detail = lib.loadError;
        return ErrNoOutputDevice;
    }
    lib.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!m_audioInit) {
        if (lib.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            m_detail = QString::fromUtf8(lib.SDL_GetError());
            return ErrNoOutputDevice;
        }
        m_audioInit = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = int(m_rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = Uint8(m_channels);
    wanted.samples = 2048;
    wanted.callback = &MpegAudioDevice::audioCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    m_output = lib.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!m_output) {
        m_detail = QString::fromUtf8(lib.SDL_GetError());
        return ErrNoOutputDevice;
    }
    return NoError;
}

// The exact length from a scan of every frame (which puts the decoder back
// where it was); the estimate stays when the scan fails.
void MpegAudioDevice::measure()
{
    if (m_measured)
        return;
    m_measured = true;
    AudioLock lock(m_output);
    if (mpg123_scan(m_decoder) == MPG123_OK)
        if (const off_t exact = mpg123_length(m_decoder); exact > 0)
            m_length = exact;
}

void MpegAudioDevice::audioCallback(void* self, Uint8* stream, int length)
{
    static_cast<MpegAudioDevice*>(self)->fill(stream, length);
}

// Runs on the audio thread.
void MpegAudioDevice::fill(Uint8* stream, int length)
{
    size_t filled = 0;
    if (m_playing) {
        const size_t frameBytes = size_t(m_channels) * 2;
        Notify ending = Notify::Successful;
        bool ended = false;
        while (filled < size_t(length)) {
            size_t done = 0;
            const int rc = mpg123_read(m_decoder, stream + filled, size_t(length) - filled, &done);
            filled += done;
            m_position = std::min(m_length, m_position + qint64(done / frameBytes));
            if (rc == MPG123_NEW_FORMAT)
                continue;
            if (rc == MPG123_DONE || (rc == MPG123_OK && done == 0)) {
                ended = true;
                break;
            }
            if (rc != MPG123_OK) {
                ended = true;
                ending = Notify::Failure;
                break;
            }
        }
        if (!ended && m_position >= m_length)
            ended = true;
        if (ended) {
            if (ending == Notify::Successful)
                m_position = m_length;
            m_playing = false;
            const quint64 generation = m_generation;
            QMetaObject::invokeMethod(
                this, [this, generation, ending] { playEnded(generation, ending); }, Qt::QueuedConnection);
        }
    }
    std::memset(stream + filled, 0, size_t(length) - filled);
}

void MpegAudioDevice::post(Notify kind)
{
    QMetaObject::invokeMethod(
        this, [this, kind] { emit notified(kind); }, Qt::QueuedConnection);
}

void MpegAudioDevice::playEnded(quint64 generation, Notify kind)
{
    if (generation != m_generation || !m_notifyPending)
        return;
    m_notifyPending = false;
    if (m_output)
        sdl().SDL_PauseAudioDevice(m_output, 1);
    emit notified(kind);
}

Result MpegAudioDevice::play(bool notify)
{
    if (!m_decoder)
        return ErrDeviceNotOpen;
    measure();
    if (const Result r = openOutput(); r != NoError)
        return r;
    {
        AudioLock lock(m_output);
        ++m_generation;
        m_playing = true;
    }
    if (m_notifyPending)
        post(Notify::Superseded);
    m_notifyPending = notify;
    sdl().SDL_PauseAudioDevice(m_output, 0);
    return NoError;
}

Result MpegAudioDevice::stop()
{
    if (!m_decoder)
        return ErrDeviceNotOpen;
    {
        AudioLock lock(m_output);
        ++m_generation;
        m_playing = false;
    }
    if (m_output)
        sdl().SDL_PauseAudioDevice(m_output, 1);
    if (m_notifyPending) {
        m_notifyPending = false;
        post(Notify::Aborted);
    }
    return NoError;
}

Result MpegAudioDevice::seekToStart()
{
    if (!m_decoder)
        return ErrDeviceNotOpen;
    AudioLock lock(m_output);
    if (mpg123_seek(m_decoder, 0, SEEK_SET) < 0) {
        m_detail = QString::fromUtf8(mpg123_strerror(m_decoder));
        return ErrDecoderFailure;
    }
    m_position = 0;
    return NoError;
}

Result MpegAudioDevice::status(StatusItem item, quint64& value)
{
    if (!m_decoder)
        return ErrDeviceNotOpen;
    measure();
    value = milliseconds(item == StatusItem::Length ? m_length : qint64(m_position));
    return NoError;
}

Result MpegAudioDevice::close()
{
    if (m_output) {
        sdl().SDL_CloseAudioDevice(m_output);   // waits for the audio thread
        m_output = 0;
    }
    if (m_audioInit) {
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_audioInit = false;
    }
    m_playing = false;
    m_notifyPending = false;
    if (!m_decoder)
        return ErrDeviceNotOpen;
    mpg123_close(m_decoder);
    mpg123_delete(m_decoder);
    m_decoder = nullptr;
    m_id = 0;
    return NoError;
}

QString MpegAudioDevice::errorString(Result code) const
{
    const QString file = QDir::toNativeSeparators(m_element);
    switch (code) {
    case ErrFileNotFound:
        return QStringLiteral("The file \"%1\" does not exist").arg(file);
    case ErrCannotReadFile:
        return QStringLiteral("The file \"%1\" cannot be read (%2)").arg(file, m_detail);
    case ErrNotAnMp3:
        return QStringLiteral("The file \"%1\" is not an MP3 file with a length").arg(file);
    case ErrNoOutputDevice:
        return QStringLiteral("No sound output device is available (%1)").arg(m_detail);
    case ErrDecoderFailure:
        return QStringLiteral("The MP3 decoder failed (%1)").arg(m_detail);
    default:
        return Device::errorString(code);
    }
}

}   // namespace

std::unique_ptr<Device> createMpegAudioDevice()
{
    static const bool decoderReady = [] {
        mpg123_init();
        return true;
    }();
    Q_UNUSED(decoderReady);
    return std::make_unique<MpegAudioDevice>();
}

}   // namespace mci

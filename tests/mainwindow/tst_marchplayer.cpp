// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "drivepath.h"
#include "fakemcidevice.h"
#include "marchplayer.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kMarch = QStringLiteral(KESTUVA_SOURCE_DIR "/tests/mainwindow/march.mp3");   // 2.0 s

QList<mci::Notify> kinds(const QSignalSpy& spy)
{
    QList<mci::Notify> list;
    for (const QList<QVariant>& call : spy)
        list.append(call.at(0).value<mci::Notify>());
    return list;
}

// Whether the sound library is mapped into this process.
bool soundLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libSDL2");
}

}   // namespace

class tst_MarchPlayer : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("SDL_AUDIODRIVER", "dummy"); }

    void openRefusesWhatIsNoMarch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");   // null: not made
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "kestuva.mp3" << QByteArray() << "does not exist";
        QTest::newRow("text named .mp3") << "kestuva.mp3" << QByteArray("This is no music at all.\n")
                                         << "is not an MP3 file";
        QTest::newRow("empty") << "kestuva.mp3" << QByteArray("") << "is not an MP3 file";
        QTest::newRow("folder") << "folder.mp3" << QByteArray("<dir>") << "cannot be read";
    }
    void openRefusesWhatIsNoMarch()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content == "<dir>") {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        MarchPlayer mp;
        mp.FileName = path;
        try {
            mp.open();
            QFAIL("open succeeded");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("EMCIDeviceError"));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
        QVERIFY(!mp.isOpen());
        QCOMPARE(mp.deviceId(), mci::DeviceId(0));
    }

    void playAndStopWithoutDeviceRaise()
    {
        MarchPlayer mp;
        for (auto operation : {&MarchPlayer::play, &MarchPlayer::stop}) {
            try {
                (mp.*operation)();
                QFAIL("no error");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), QStringLiteral("EMCIDeviceError"));
                QCOMPARE(e.message(), QStringLiteral("No MCI device open"));
            }
        }
    }

    // The player's states: stopped at the start, playing, stopped at p,
    // stopped at the end; with the notices each change brings. On a device
    // whose time the test moves.
    void stateTable()
    {
        auto owned = std::make_unique<testsupport::FakeMciDevice>(2000);
        testsupport::FakeMciDevice& device = *owned;
        MarchPlayer mp(nullptr, std::move(owned));
        mp.FileName = QStringLiteral("C:\\KESTUVA\\kestuva.mp3");
        QSignalSpy notices(&mp, &MarchPlayer::notified);
        mp.open();
        QVERIFY(mp.isOpen());
        QVERIFY(mp.deviceId() != 0);
        QCOMPARE(device.commands, QStringList{QStringLiteral("open ") + mapWindowsPath(mp.FileName)});
        QCOMPARE(mp.position(), quint64(0));
        QCOMPARE(mp.length(), quint64(2000));

        // Open, stopped at the start: stop stays silent.
        mp.stop();
        QCOMPARE(mp.lastError(), mci::NoError);
        QCOMPARE(notices.size(), 0);

        // Play from the start.
        mp.play();
        QVERIFY(device.playing());
        device.advance(300);
        QCOMPARE(mp.position(), quint64(300));

        // Play while playing: no jump back; the first play is superseded.
        mp.play();
        QCOMPARE(mp.position(), quint64(300));
        QCOMPARE(kinds(notices), QList<mci::Notify>{mci::Notify::Superseded});

        // Stop keeps the position; the running play is aborted.
        device.advance(300);
        mp.stop();
        QCOMPARE(mp.position(), quint64(600));
        QCOMPARE(kinds(notices), (QList<mci::Notify>{mci::Notify::Superseded, mci::Notify::Aborted}));
        device.advance(500);
        QCOMPARE(mp.position(), quint64(600));

        // Stop while stopped: nothing, no notice.
        mp.stop();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(mp.position(), quint64(600));

        // Play continues from where it stopped and runs to the end, once.
        mp.play();
        QCOMPARE(mp.position(), quint64(600));
        device.advance(1399);
        QCOMPARE(notices.size(), 2);
        device.advance(1);
        QCOMPARE(kinds(notices).last(), mci::Notify::Successful);
        QCOMPARE(mp.notifyValue(), std::optional(mci::Notify::Successful));
        QCOMPARE(mp.position(), mp.length());
        device.advance(1000);
        QCOMPARE(notices.size(), 3);

        // Play at the end rewinds and plays from the start; without
        // AutoRewind it ends at once where it stands.
        device.commands.clear();
        mp.play();
        QCOMPARE(device.commands, (QStringList{"seekToStart", "play"}));
        QCOMPARE(mp.position(), quint64(0));
        device.advance(2000);
        mp.AutoRewind = false;
        device.commands.clear();
        mp.play();
        QCOMPARE(device.commands, QStringList{"play"});
        QCOMPARE(mp.position(), mp.length());

        // A failing play becomes the last error only; the next stop clears it.
        device.nextPlayResult = mci::ErrNoOutputDevice;
        mp.play();
        QCOMPARE(mp.lastError(), mci::ErrNoOutputDevice);
        QVERIFY(!mp.lastErrorText().isEmpty());
        mp.stop();
        QCOMPARE(mp.lastError(), mci::NoError);

        mp.close();
        QVERIFY(!mp.isOpen());
        QCOMPARE(mp.deviceId(), mci::DeviceId(0));
        QCOMPARE(device.commands.last(), QStringLiteral("close"));
    }

    // The real device on the test march: it loads the sound output at the
    // first play only, stops where it is, and plays to the end once.
    void realDevicePlaysTheMarch()
    {
        MarchPlayer mp;
        mp.FileName = kMarch;
        QSignalSpy notices(&mp, &MarchPlayer::notified);
        mp.open();
        QVERIFY2(mp.length() >= 1950 && mp.length() <= 2100, qPrintable(QString::number(mp.length())));
        QVERIFY(!soundLibraryLoaded());
        mp.play();
        QCOMPARE(mp.lastError(), mci::NoError);
        QVERIFY(soundLibraryLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(mp.position() >= 300, 3000);
        mp.stop();   // returns once the device has stopped
        const quint64 stoppedAt = mp.position();
        QVERIFY(stoppedAt < mp.length());
        QTRY_COMPARE(kinds(notices), QList<mci::Notify>{mci::Notify::Aborted});
        QCOMPARE(mp.position(), stoppedAt);
        mp.play();
        QVERIFY(mp.position() >= stoppedAt && mp.position() < stoppedAt + 250);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 4000);
        QCOMPARE(kinds(notices).last(), mci::Notify::Successful);
        QCOMPARE(mp.position(), mp.length());
        testsupport::deliverPostedEvents();
        QCOMPARE(notices.size(), 2);   // played once, nothing repeats it
        mp.close();
    }

    void noSoundDeviceFailsPlaySilently()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        MarchPlayer mp;
        mp.FileName = kMarch;
        QSignalSpy notices(&mp, &MarchPlayer::notified);
        mp.open();   // the file alone decides
        QVERIFY(mp.isOpen());
        mp.play();
        QCOMPARE(mp.lastError(), mci::ErrNoOutputDevice);
        QVERIFY(!mp.lastErrorText().isEmpty());
        QCOMPARE(mp.position(), quint64(0));
        mp.stop();
        QCOMPARE(mp.lastError(), mci::NoError);
        testsupport::deliverPostedEvents();
        QCOMPARE(notices.size(), 0);
    }

    void destroyedWhilePlayingEndsPlayback()
    {
        auto mp = std::make_unique<MarchPlayer>();
        mp->FileName = kMarch;
        mp->open();
        mp->play();
        QTRY_VERIFY(mp->position() > 0);
        mp.reset();   // must neither hang nor deliver a notice to a dead object
        testsupport::deliverPostedEvents();
    }
};

KESTUVA_TEST_MAIN(tst_MarchPlayer)
#include "tst_marchplayer.moc"

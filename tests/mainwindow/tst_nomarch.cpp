// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The real program, built once more with its drive root inside the build
// tree, started as a person would start it: with the march missing it must
// end after the last-resort box, before it opens the database.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace testsupport;

class tst_NoMarch : public QObject {
    Q_OBJECT

private slots:
    void start_data()
    {
        QTest::addColumn<QString>("march");   // "missing", "there", or what the file holds
        QTest::addColumn<int>("exitCode");
        QTest::newRow("march missing") << QStringLiteral("missing") << 1;
        QTest::newRow("march not a sound") << QStringLiteral("Bu bir mektup, marş değil.") << 1;
        QTest::newRow("march there") << QStringLiteral("there") << 0;
    }
    void start()
    {
        QFETCH(QString, march);
        QFETCH(int, exitCode);
        const bool marchThere = march == QLatin1String("there");

        const QString marchFile = QStringLiteral(KESTUVA_NOMARCH_DRIVES "/c/KESTUVA/kestuva.mp3");
        QDir().mkpath(QFileInfo(marchFile).path());
        QFile::remove(marchFile);
        if (marchThere) {
            QVERIFY(QFile::copy(QStringLiteral(KESTUVA_SOURCE_DIR "/tests/mainwindow/march.mp3"), marchFile));
        } else if (march != QLatin1String("missing")) {
            QFile file(marchFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(march.toUtf8());
        }

        TestDatabase db(contentSchemaWithRows());
        const QString log = db.folder() + QStringLiteral("/boxes.log");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KESTUVA_BOXWATCH_DIR));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("boxwatch:") + log);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(db.folder());
        program.start(QStringLiteral(KESTUVA_NOMARCH_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (!marchThere) {
            // One box, nothing else: no window appeared, no database box came.
            QCOMPARE(lines.size(), 1);
            const QStringList box = lines.first().split(u'\t');
            QCOMPARE(box.value(0), QStringLiteral("box"));
            QCOMPARE(box.value(1), QStringLiteral("Application Error"));
            const QString text = box.value(2);
            QVERIFY2(text.startsWith(QStringLiteral("Exception EMCIDeviceError in module kestuva at ")),
                     qPrintable(text));
            const QStringList parts = text.split(QStringLiteral("\\n"));
            QCOMPARE(parts.size(), 2);
            QVERIFY2(QRegularExpression(QStringLiteral("^Exception EMCIDeviceError in module kestuva at [0-9A-F]{8}\\.$"))
                         .match(parts.at(0))
                         .hasMatch(),
                     qPrintable(parts.at(0)));
            QVERIFY2(parts.at(1).contains(QDir::toNativeSeparators(marchFile)), qPrintable(parts.at(1)));
            QVERIFY2(parts.at(1).endsWith(u'.'), qPrintable(parts.at(1)));
            QCOMPARE(box.value(3), QStringLiteral("stop"));
            QCOMPARE(box.value(4), QStringLiteral("db-closed"));
        } else {
            // The same start with the march in place opens the database and
            // shows the main window (so the check above can see both).
            QCOMPARE(lines, QStringList{QStringLiteral("window\tanaform\tdb-open")});
        }
    }
};

KESTUVA_TEST_MAIN(tst_NoMarch)
#include "tst_nomarch.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsupport.h"

#include "application.h"
#include "datamodule.h"
#include "form.h"
#include "windowset.h"

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Every Recorder and the Probe append to this shared list, and tests compare it with exact
// sequences, so the order of the appends is what each test checks; init empties it before every
// test.
QStringList events;   // what the recording objects saw, in order

// A form that logs its build and its destruction under its object name, so a test can see in which
// order the application builds and destroys the windows it creates.
class Recorder : public Form {
public:
    explicit Recorder(const char* name) { setObjectName(QString::fromLatin1(name)); }
    // The destructor's line lets lifecycleOrder and the failure tests see destruction order, which
    // they expect to be the reverse of creation.
    ~Recorder() override { events.append(QStringLiteral("destroy ") + objectName()); }
    void build() override { events.append(QStringLiteral("build ") + objectName()); }
};
struct First : Recorder {
    First() : Recorder("first") {}
};
struct Second : Recorder {
    Second() : Recorder("second") {}
};
struct Third : Recorder {
    Third() : Recorder("third") {}
};
// build logs first, so "build broken" appears, and then throws an MCI device error; the start-up
// failure test expects this to end the program with status 1 and no later window created.
struct Broken : Recorder {
    Broken() : Recorder("broken") {}
    void build() override
    {
        Recorder::build();
        throw Error(ErrorKind::MciDevice, QStringLiteral("The march file could not be opened"));
    }
};

// The tests hand these references to createWindow and, after execute, expect every one of them
// null again, so each test starts with them null.
First* first = nullptr;
Second* second = nullptr;
Third* third = nullptr;
Broken* broken = nullptr;

struct Probe : Form {
    void build() override;
};
Probe* probe = nullptr;
// Appends "1" only if the global reference already points at this object while build runs;
// referenceSetBeforeBuilding expects exactly that, so createWindow must store the reference before
// it calls build.
void Probe::build() { events.append(QString::number(probe == this)); }

// Ends the event loop as soon as it runs.
void quitSoon()
{
    // A zero-delay single shot runs on the first pass of the event loop, so when called before
    // execute the loop ends right after the start function has run.
    QTimer::singleShot(0, [] { KApplication::instance()->terminate(); });
}

// The process's standard error, caught into a file while this lives.
class StandardErrorCapture {
public:
    // stderr is flushed before the switch so output buffered earlier goes to the real stream;
    // descriptor 2 is duplicated to keep the original, then pointed at the temporary file.
    StandardErrorCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StandardErrorCapture() { restore(); }
    // Restores first, which flushes everything written so far into the file and sends later output
    // back to the real stream; the file is then read from its start.
    QString text()
    {
        restore();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

private:
    void restore()
    {
        // saved_ is -1 once restored, so the destructor after text(), or a second text(), does not
        // close or redirect anything again.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// Counts the show events of the windows it watches.
class ShowWatcher : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only counts; the base filter returns false, so the Show event is still delivered to the
        // window.
        if (event->type() == QEvent::Show)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// The working folder changed while this lives.
class InFolder {
public:
    // The previous folder is kept before changing, and the destructor puts it back even when a
    // failed comparison returns early from the test.
    explicit InFolder(const QString& folder) : previous_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~InFolder() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// A request from outside to end the program: a signal, or (0) the desktop
// session's end, which Qt passes on as a Quit event.
void requestEnd(int signal)
{
    // A real signal is raised in this process, so it goes through whatever handler the application
    // installed; zero instead sends the Quit event synchronously to the application object.
    if (signal != 0) {
        std::raise(signal);
        return;
    }
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

// The text typeIntoChronology enters; the end tests look for it in the database or in what
// standard error received.
const QString kNewText = QStringLiteral("Yeni metin");
// The refusal text expected when the row was changed by someone else between the edit and the
// store.
const QString kRefused = QStringLiteral(
    "Row cannot be located for updating. Some values may have been changed since it was last read.");

// Starts an edit of the chronology's first description.
void typeIntoChronology()
{
    // The edit is left pending: nothing here posts it, so whatever the end sequence's storeEdits
    // hook does decides its fate.
    DataModule2->kronot.edit();
    DataModule2->kronot.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(kNewText);
}

}

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void init() { events.clear(); }

    // The title is the file name after the last backslash or slash, cut at its first full stop,
    // with the first letter kept and the rest lowercased: "C:\\x\\READER.V2.EXE" gives "READER",
    // then "Reader"; a stop in a folder name, as in "A.B", plays no part.
    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << "C:\\KESTUVA\\KESTUVA.EXE"
                                    << "Kestuva";
        QTest::newRow("lower case") << "C:\\prog\\kestuva.exe"
                                    << "kestuva";
        QTest::newRow("several stops") << "C:\\x\\READER.V2.EXE"
                                       << "Reader";
        QTest::newRow("stop in folder") << "C:\\A.B\\prog.exe"
                                        << "prog";
        QTest::newRow("unix path") << "/usr/bin/Kestuva"
                                   << "Kestuva";
        QTest::newRow("first kept") << "/opt/kESTUVA"
                                    << "kestuva";
        QTest::newRow("one letter") << "/bin/K.exe"
                                    << "K";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(KApplication::titleFromPath(path), title);
    }

    // A full stop is added after a final letter (including Turkish ones such as "ı"), digit or
    // slash; nothing is added to an empty text or after ".", "!", ")", a quote or a space.
    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::newRow("digit") << "Error 5"
                               << "Error 5.";
        QTest::newRow("Turkish letter") << "Kayıt bulunamadı"
                                        << "Kayıt bulunamadı.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("parenthesis") << "(none)"
                                     << "(none)";
        QTest::newRow("quote") << "Field 'A'"
                               << "Field 'A'";
        QTest::newRow("space") << "Trailing "
                               << "Trailing ";
        QTest::newRow("slash") << "a/b"
                               << "a/b.";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(withFullStop(message), shown);
    }

    // An error thrown from a slot is caught and shown as one critical box captioned with the
    // program's title, the message given a full stop and a single OK button; the second click's
    // second box shows the event loop kept running.
    void standardErrorBoxForAnErrorInAHandler()
    {
        testsupport::BoxAnswerer boxes;
        QPushButton button(QStringLiteral("go"));
        QObject::connect(&button, &QPushButton::clicked, [] {
            throw Error(ErrorKind::Database, QStringLiteral("donemt: Cannot perform this operation on a closed dataset"));
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        const testsupport::Box& box = boxes.boxes.first();
        QCOMPARE(box.caption, KApplication::instance()->title());
        QCOMPARE(box.text, QStringLiteral("donemt: Cannot perform this operation on a closed dataset."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // The program goes on: the button still works.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
    }

    // An Abort error, unlike the database error above, produces no box at all.
    void abortIsSilent()
    {
        testsupport::BoxAnswerer boxes;
        QPushButton button(QStringLiteral("go"));
        QObject::connect(&button, &QPushButton::clicked, [] { throw Error(ErrorKind::Abort, QString()); });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);   // the handler runs, and its box is asked, inside the click
        QVERIFY(boxes.boxes.isEmpty());
    }

    // The three windows are built in creation order and destroyed in reverse when the loop ends;
    // the references are cleared and the application owns nothing afterwards.
    void lifecycleOrder()
    {
        KApplication& app = *KApplication::instance();
        quitSoon();
        const int status = app.execute([&app] {
            app.createWindow(first);
            app.createWindow(second);
            app.createWindow(third);
        });
        QCOMPARE(status, 0);
        QCOMPARE(events, (QStringList{"build first", "build second", "build third", "destroy third", "destroy second", "destroy first"}));
        QVERIFY(!first && !second && !third);
        QVERIFY(app.ownedObjects().isEmpty());
    }

    void referenceSetBeforeBuilding()
    {
        KApplication& app = *KApplication::instance();
        quitSoon();
        app.execute([&app] { app.createWindow(probe); });
        QCOMPARE(events, QStringList{QStringLiteral("1")});
    }

    // No quitSoon here: the exception out of the start function ends execute by itself with status
    // 1, before second is created.
    void failedStartShowsLastResortBoxAndEndsWithStatusOne()
    {
        testsupport::BoxAnswerer boxes;
        KApplication& app = *KApplication::instance();
        const int status = app.execute([&app] {
            app.createWindow(first);
            app.createWindow(broken);
            app.createWindow(second);   // never reached
        });
        QCOMPARE(status, 1);
        QCOMPARE(boxes.boxes.size(), 1);
        const testsupport::Box& box = boxes.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("Application Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // The last-resort text names the error kind and the module, eight uppercase hexadecimal
        // digits, then the message with a full stop on its own line.
        const QRegularExpression text(QStringLiteral(
            "^Exception EMCIDeviceError in module tst_application at [0-9A-F]{8}\\.\\n"
            "The march file could not be opened\\.$"));
        QVERIFY2(text.match(box.text).hasMatch(), qPrintable(box.text));
        // The failed object was undone, then the exit processing ran for the rest.
        QCOMPARE(events, (QStringList{"build first", "build broken", "destroy broken", "destroy first"}));
        QVERIFY(!broken && !first && !second);
    }

    // A message already ending in a full stop gets no second one; an empty message leaves the text
    // ending with the line break that would precede it.
    void lastResortTextKeepsAnEndingFullStop()
    {
        const QString text = KApplication::instance()->lastResortText(
            Error(ErrorKind::Generic, QStringLiteral("Already ended.")));
        QVERIFY(text.endsWith(QStringLiteral("\nAlready ended.")));
        const QString empty = KApplication::instance()->lastResortText(Error(ErrorKind::Generic, QString()));
        QVERIFY(empty.endsWith(u'\n'));
    }

    // An empty temporary folder as working folder means kestuva.dat is missing, so building the
    // data module gives nine error boxes and leaves every cursor closed; the folder is restored
    // before the checks so a failure does not leave the test run inside it.
    void nineBoxesForAMissingDatabase()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        testsupport::BoxAnswerer boxes;
        KApplication& app = *KApplication::instance();
        app.createWindow(DataModule2);
        QDir::setCurrent(previous);
        QCOMPARE(boxes.boxes.size(), 9);
        for (const testsupport::Box& box : boxes.boxes) {
            QCOMPARE(box.caption, app.title());
            QCOMPARE(box.icon, QMessageBox::Critical);
            QVERIFY2(box.text.contains(QStringLiteral("kestuva.dat")), qPrintable(box.text));
        }
        for (Cursor* c : DataModule2->cursors())
            QVERIFY(!c->active());
        quitSoon();
        // An empty start function is enough: the module created above is still owned by the
        // application, whose end sequence destroys it and clears DataModule2.
        app.execute([] {});   // runs the end sequence for the module
        QVERIFY(!DataModule2);
    }

    void pendingEditStoredAtProgramEnd()
    {
        testsupport::TestDatabase db(testsupport::contentSchemaWithRows());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(db.folder());
        KApplication& app = *KApplication::instance();
        // The end sequence calls this hook, which stores the pending edit; it is reset afterwards
        // so later tests do not call into a destroyed module.
        app.storeEdits = [] { DataModule2->storePendingEdits(); };
        quitSoon();
        const int status = app.execute([&app] {
            app.createWindow(DataModule2);
            DataModule2->kronot.edit();
            DataModule2->kronot.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Yeni metin"));
        });
        app.storeEdits = nullptr;
        QDir::setCurrent(previous);
        QCOMPARE(status, 0);
        QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")).toString(),
                 QStringLiteral("Yeni metin"));
    }

    void endsFromOutside_data()
    {
        QTest::addColumn<int>("signal");   // 0: the desktop session ends
        QTest::addColumn<bool>("modal");   // a window is shown modally then
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("session end") << 0 << false;
        QTest::newRow("SIGTERM while modal") << SIGTERM << true;
        QTest::newRow("session end while modal") << 0 << true;
    }
    // The normal end sequence, with the pending edit stored and no box that
    // would wait for a click; a second signal during it cuts nothing short.
    void endsFromOutside()
    {
        QFETCH(int, signal);
        QFETCH(bool, modal);
        // Default dispositions first: the application keeps a signal ignored if it was ignored at
        // start, so a disposition left over from elsewhere could stop the raised signal from
        // ending the program.
        for (int s : {SIGTERM, SIGHUP, SIGINT})
            std::signal(s, SIG_DFL);
        testsupport::TestDatabase db(testsupport::contentSchemaWithRows());
        const InFolder here(db.folder());
        testsupport::BoxAnswerer boxes;
        KApplication& app = *KApplication::instance();
        // The hook raises SIGTERM and SIGINT again in the middle of the end sequence; the expected
        // list, with "stored" once and status 0, shows those second signals neither repeat nor
        // interrupt it.
        app.storeEdits = [] {
            std::raise(SIGTERM);
            std::raise(SIGINT);
            DataModule2->storePendingEdits();
            events.append(QStringLiteral("stored"));
        };
        const int status = app.execute([&app, signal, modal] {
            app.createWindow(first);
            app.createWindow(DataModule2);
            app.createWindow(second);
            typeIntoChronology();
            // In the modal rows the end is requested from inside second's modal loop; "modal
            // showing ended" is expected before "stored", so the modal showing returns before the
            // edits are stored.
            QTimer::singleShot(0, [signal, modal] {
                if (!modal) {
                    requestEnd(signal);
                    return;
                }
                QTimer::singleShot(0, [signal] { requestEnd(signal); });
                second->showModal();
                events.append(QStringLiteral("modal showing ended"));
            });
        });
        app.storeEdits = nullptr;
        QCOMPARE(status, 0);
        // The data module logs nothing and third is never created, so only first and second
        // appear.
        QStringList expected{"build first", "build second", "stored", "destroy second", "destroy first"};
        if (modal)
            expected.insert(2, QStringLiteral("modal showing ended"));
        QCOMPARE(events, expected);
        QVERIFY(!DataModule2);
        QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")).toString(), kNewText);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void refusedStoreAtTheEnd_data()
    {
        QTest::addColumn<bool>("fromOutside");
        QTest::newRow("closed by the user: a box") << false;
        QTest::newRow("SIGTERM: standard error") << true;
    }
    // A store refused at the end: a box when the user closed the program, a
    // line on standard error when the end was asked from outside; either way
    // the text that could not be stored reaches standard error.
    void refusedStoreAtTheEnd()
    {
        QFETCH(bool, fromOutside);
        std::signal(SIGTERM, SIG_DFL);
        testsupport::TestDatabase db(testsupport::contentSchemaWithRows());
        const InFolder here(db.folder());
        testsupport::BoxAnswerer boxes;
        KApplication& app = *KApplication::instance();
        app.storeEdits = storePendingEdits;
        StandardErrorCapture standardError;
        const int status = app.execute([&app, &db, fromOutside] {
            app.createWindow(DataModule2);
            DataModule2->os.settle();   // as the event loop does once the file's image is complete
            typeIntoChronology();
            // Another writer changes the row after the edit began, which makes the store at the
            // end be refused with kRefused.
            db.exec(QStringLiteral("UPDATE KRONOLOJI SET ACIKLAMA = 'başkası' WHERE rowid = 1"));
            QTimer::singleShot(0, [fromOutside] {
                if (fromOutside)
                    std::raise(SIGTERM);
                else
                    KApplication::instance()->terminate();
            });
        });
        app.storeEdits = nullptr;
        const QString written = standardError.text();
        QCOMPARE(status, 0);
        QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")).toString(),
                 QStringLiteral("başkası"));
        const QString title = app.title();
        // Whatever the end's cause, the refused value reaches standard error as a line naming the
        // cursor, its table and row, the field and the text not stored.
        QVERIFY2(written.contains(title + QStringLiteral(": not stored: kronot (KRONOLOJI Çaldıran): ACIKLAMA = ")
                                  + kNewText + u'\n'),
                 qPrintable(written));
        const QString line = title + QStringLiteral(": ") + kRefused + u'\n';
        // From outside there is no box, only the refusal line on standard error; when the user
        // ended the program the refusal is a box whose text carries no title, and the line is not
        // written.
        if (fromOutside) {
            QVERIFY(boxes.boxes.isEmpty());
            QVERIFY2(written.contains(line), qPrintable(written));
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().text, kRefused);
            QVERIFY(!written.contains(line));
        }
    }

    // The desktop session asks the program to commit its data: pending edits
    // are stored there and then, a refusal goes to standard error since the
    // session manager waits, and the program goes on as before.
    void commitDataStoresAndGoesOn()
    {
        testsupport::TestDatabase db(testsupport::contentSchemaWithRows());
        const InFolder here(db.folder());
        testsupport::BoxAnswerer boxes;
        KApplication& app = *KApplication::instance();
        app.storeEdits = storePendingEdits;
        StandardErrorCapture standardError;
        QString kronot, boxesDuringCommit;
        const int status = app.execute([&] {
            app.createWindow(first);
            app.createWindow(DataModule2);
            DataModule2->os.settle();   // as the event loop does once the file's image is complete
            typeIntoChronology();
            DataModule2->donemt.edit();
            DataModule2->donemt.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("benim"));
            // Two pending edits, kronot's storable and donemt's made stale by this outside change,
            // so the commit must store one and report the other.
            db.exec(QStringLiteral("UPDATE DONEM SET ACIKLAMA = 'başkası' WHERE rowid = 1"));
            QTimer::singleShot(0, [&] {
                app.commitData();
                // Counted inside the timer, right after commitData: no box was shown while
                // committing; donemt is then cancelled so the later end sequence has nothing to
                // refuse.
                boxesDuringCommit = QString::number(boxes.boxes.size());
                kronot = db.value(QStringLiteral("SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")).toString();
                QVERIFY(!app.reportsToStandardError());
                DataModule2->donemt.cancel();
                events.append(QStringLiteral("running"));
                app.terminate();
            });
        });
        app.storeEdits = nullptr;
        const QString written = standardError.text();
        QCOMPARE(status, 0);
        QCOMPARE(kronot, kNewText);
        QCOMPARE(boxesDuringCommit, QStringLiteral("0"));
        QVERIFY2(written.contains(app.title() + QStringLiteral(": ") + kRefused + u'\n'), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("not stored: donemt (DONEM Çaldıran): ACIKLAMA = benim")),
                 qPrintable(written));
        // "running" between build and destroy shows the program went on after the commit until its
        // own terminate.
        QCOMPARE(events, (QStringList{"build first", "running", "destroy first"}));
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A signal that comes while start-up shows a box closes that box; the
    // errors after it go to standard error, the main window is never shown.
    void signalWhileStartUpShowsABox()
    {
        std::signal(SIGTERM, SIG_DFL);
        QTemporaryDir empty;   // no database: nine errors
        const InFolder here(empty.path());
        StandardErrorCapture standardError;
        ShowWatcher shows;
        // Only the quit request may close the first box and end the program;
        // should it not, that is done here after a while, so that the test
        // fails instead of hanging.
        bool endedHere = false;
        QTimer safety;
        safety.setInterval(20000);
        QObject::connect(&safety, &QTimer::timeout, [&endedHere] {
            endedHere = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->done(0);
            KApplication::instance()->terminate();
        });
        safety.start();
        KApplication& app = *KApplication::instance();
        const int status = app.execute([&app, &shows] {
            app.createWindow(first);
            first->installEventFilter(&shows);
            // createWindow(DataModule2) shows its first error box straight away, so this zero
            // timer fires inside that box's loop and the signal arrives while the box is open.
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            app.createWindow(DataModule2);
        });
        const QString written = standardError.text();
        QCOMPARE(status, 0);
        QVERIFY(!endedHere);
        QCOMPARE(shows.count, 0);
        QCOMPARE(events, (QStringList{"build first", "destroy first"}));
        // Eight of the nine errors reach standard error: the first was the box the signal closed.
        QCOMPARE(written.count(QStringLiteral("kestuva.dat")), 8);
    }

    // A signal ignored when the program started (nohup) stays ignored; the
    // dispositions found at the start are in place again afterwards.
    void ignoredSignalStaysIgnored()
    {
        // SIGHUP is ignored before execute, as nohup would leave it, so the application finds it
        // ignored at start.
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGTERM, SIG_DFL);
        KApplication& app = *KApplication::instance();
        const int status = app.execute([&app] {
            app.createWindow(first);
            QTimer::singleShot(0, [] {
                std::raise(SIGHUP);
                // A signal taken reaches the event loop through a socket,
                // readable at once: it has had its turn after this.
                testsupport::deliverPostedEvents();
                events.append(KApplication::instance()->reportsToStandardError() ? QStringLiteral("ending")
                                                                                 : QStringLiteral("still running"));
                KApplication::instance()->terminate();
            });
        });
        QCOMPARE(status, 0);
        QCOMPARE(events, (QStringList{"build first", "still running", "destroy first"}));
        // After execute the dispositions are read back: SIGHUP is still ignored and SIGTERM is
        // default again, as found at start.
        struct sigaction hup {
        }, term{};
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGTERM, nullptr, &term);
        // SIGHUP is reset before the checks, so a failed QVERIFY does not leave it ignored for
        // later tests.
        std::signal(SIGHUP, SIG_DFL);
        QVERIFY(hup.sa_handler == SIG_IGN);
        QVERIFY(term.sa_handler == SIG_DFL);
    }
};

KESTUVA_TEST_MAIN(TestApplication)
#include "tst_application.moc"

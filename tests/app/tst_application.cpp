#include "testsupport.h"

#include "application.h"
#include "datamodule.h"
#include "form.h"

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

QStringList events;   // what the recording objects saw, in order

class Recorder : public Form {
public:
    explicit Recorder(const char* name) { setObjectName(QString::fromLatin1(name)); }
    ~Recorder() override { events.append(QStringLiteral("destroy ") + objectName()); }
    void build() override { events.append(QStringLiteral("build ") + objectName()); }
};
struct First : Recorder { First() : Recorder("first") {} };
struct Second : Recorder { Second() : Recorder("second") {} };
struct Third : Recorder { Third() : Recorder("third") {} };
struct Broken : Recorder {
    Broken() : Recorder("broken") {}
    void build() override
    {
        Recorder::build();
        throw Error(ErrorKind::MciDevice, QStringLiteral("The march file could not be opened"));
    }
};

First* first = nullptr;
Second* second = nullptr;
Third* third = nullptr;
Broken* broken = nullptr;

struct Probe : Form {
    void build() override;
};
Probe* probe = nullptr;
void Probe::build() { events.append(QString::number(probe == this)); }

// Ends the event loop as soon as it runs.
void quitSoon()
{
    QTimer::singleShot(0, [] { KApplication::instance()->terminate(); });
}

}

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void init() { events.clear(); }

    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << "C:\\KESTUVA\\KESTUVA.EXE" << "Kestuva";
        QTest::newRow("lower case") << "C:\\prog\\kestuva.exe" << "kestuva";
        QTest::newRow("several stops") << "C:\\x\\READER.V2.EXE" << "Reader";
        QTest::newRow("stop in folder") << "C:\\A.B\\prog.exe" << "prog";
        QTest::newRow("unix path") << "/usr/bin/Kestuva" << "Kestuva";
        QTest::newRow("first kept") << "/opt/kESTUVA" << "kestuva";
        QTest::newRow("one letter") << "/bin/K.exe" << "K";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(KApplication::titleFromPath(path), title);
    }

    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("letter") << "Disk full" << "Disk full.";
        QTest::newRow("digit") << "Error 5" << "Error 5.";
        QTest::newRow("Turkish letter") << "Kayıt bulunamadı" << "Kayıt bulunamadı.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation") << "Stop!" << "Stop!";
        QTest::newRow("parenthesis") << "(none)" << "(none)";
        QTest::newRow("quote") << "Field 'A'" << "Field 'A'";
        QTest::newRow("space") << "Trailing " << "Trailing ";
        QTest::newRow("slash") << "a/b" << "a/b.";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(withFullStop(message), shown);
    }

    void standardErrorBoxForAnErrorInAHandler()
    {
        testsupport::BoxAnswerer boxes;
        QPushButton button(QStringLiteral("go"));
        QObject::connect(&button, &QPushButton::clicked, [] {
            throw Error(ErrorKind::Database, QStringLiteral("donemt: Cannot perform this operation on a closed dataset"));
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        const testsupport::Box& box = boxes.boxes.first();
        QCOMPARE(box.caption, KApplication::instance()->title());
        QCOMPARE(box.text, QStringLiteral("donemt: Cannot perform this operation on a closed dataset."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // The program goes on: the button still works.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(boxes.boxes.size(), 2);
    }

    void abortIsSilent()
    {
        testsupport::BoxAnswerer boxes;
        QPushButton button(QStringLiteral("go"));
        QObject::connect(&button, &QPushButton::clicked, [] { throw Error(ErrorKind::Abort, QString()); });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(boxes.boxes.isEmpty());
    }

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
        QCOMPARE(events, (QStringList{"build first", "build second", "build third",
                                      "destroy third", "destroy second", "destroy first"}));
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
        const QRegularExpression text(QStringLiteral(
            "^Exception EMCIDeviceError in module tst_application at [0-9A-F]{8}\\.\\n"
            "The march file could not be opened\\.$"));
        QVERIFY2(text.match(box.text).hasMatch(), qPrintable(box.text));
        // The failed object was undone, then the exit processing ran for the rest.
        QCOMPARE(events, (QStringList{"build first", "build broken", "destroy broken", "destroy first"}));
        QVERIFY(!broken && !first && !second);
    }

    void lastResortTextKeepsAnEndingFullStop()
    {
        const QString text = KApplication::instance()->lastResortText(
            Error(ErrorKind::Generic, QStringLiteral("Already ended.")));
        QVERIFY(text.endsWith(QStringLiteral("\nAlready ended.")));
        const QString empty = KApplication::instance()->lastResortText(Error(ErrorKind::Generic, QString()));
        QVERIFY(empty.endsWith(u'\n'));
    }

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
        app.execute([] {});   // runs the end sequence for the module
        QVERIFY(!DataModule2);
    }

    void pendingEditStoredAtProgramEnd()
    {
        testsupport::TestDatabase db(testsupport::contentSchemaWithRows());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(db.folder());
        KApplication& app = *KApplication::instance();
        app.beforeTeardown = [] { DataModule2->storePendingEdits(); };
        quitSoon();
        const int status = app.execute([&app] {
            app.createWindow(DataModule2);
            DataModule2->kronot.edit();
            DataModule2->kronot.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Yeni metin"));
        });
        app.beforeTeardown = nullptr;
        QDir::setCurrent(previous);
        QCOMPARE(status, 0);
        QCOMPARE(db.value(QStringLiteral("SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")).toString(),
                 QStringLiteral("Yeni metin"));
    }
};

KESTUVA_TEST_MAIN(TestApplication)
#include "tst_application.moc"

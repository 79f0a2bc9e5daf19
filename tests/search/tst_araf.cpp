// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The search window "Ara" in the whole window set: Ctrl+F in the main window,
// typing, choosing a result (Enter, a click) and what then shows, Esc.
#include "anaform.h"
#include "araf.h"
#include "datamodule.h"
#include "drivepath.h"
#include "padisahf.h"
#include "searchservice.h"
#include "testsupport.h"
#include "topicwindow.h"
#include "windowset.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace testsupport;

namespace {

// Runs `inside` once a modal window of that name is up; it may close it.
void onModal(const QString& name, const std::function<void(QWidget*)>& inside)
{
    auto* poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("modalPoll"));
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, name, inside] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != name || !modal->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        inside(modal);
    });
    poll->start();
}

void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const char* kContent =
    "INSERT INTO PADISAH(KODU, ADI, ACIKLAMA) VALUES(1, 'Osman Gazi', 'Beyliğin kurucusu.');"
    "INSERT INTO PADISAH(KODU, ADI, ACIKLAMA) VALUES(10, 'Kanuni Sultan Süleyman', 'Mohaç zaferi.');"
    "INSERT INTO SAVASLAR VALUES('Niğbolu Savaşı', 'Haçlı ordusu yenildi.');"
    "INSERT INTO SAVASLAR VALUES('Mohaç Meydan Savaşı', 'Macar ordusu iki saatte dağıldı.');"
    "INSERT INTO SAVASLAR VALUES('Preveze Deniz Savaşı', 'Barbaros Hayreddin Paşa.');"
    "INSERT INTO KRONOLOJI VALUES('1453', 'İstanbul''un fethi.');";

}   // namespace

class tst_araf : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_cache;
    QString m_oldDir;

    // Ctrl+F in the main window; `inside` runs while "Ara" is shown.
    void search(const std::function<void(Taraf*)>& inside)
    {
        onModal(QStringLiteral("araf"), [inside](QWidget* w) { inside(static_cast<Taraf*>(w)); });
        QTest::keyClick(anaform->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    }
    // Types and waits until the list shows the results of the text.
    static bool typeAndWait(Taraf* w, const QString& text, int rows)
    {
        w->Edit1->clear();
        typeText(w->Edit1, text);
        if (!QTest::qWaitFor([&] { return w->ListBox1->model()->rowCount() == rows; }, 10000))
            return false;
        QTest::qWait(50);   // later answers to earlier texts are dropped
        return w->ListBox1->model()->rowCount() == rows;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
        setDriveRoot(QStringLiteral(KESTUVA_ARAF_DRIVES));
        const QString march = mapWindowsPath(QStringLiteral("C:\\KESTUVA\\kestuva.mp3"));
        QDir().mkpath(QFileInfo(march).path());
        QFile::remove(march);
        QVERIFY(QFile::copy(QStringLiteral(KESTUVA_SOURCE_DIR "/tests/mainwindow/march.mp3"), march));

        m_db = std::make_unique<TestDatabase>(contentSchema() + QString::fromUtf8(kContent));
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_db->folder());
        createWindowSet(*KApplication::instance());
        anaform->show();
        anaform->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(anaform));
        QVERIFY(!araf);   // nothing of search exists before Ctrl+F
    }

    void cleanupTestCase() { QDir::setCurrent(m_oldDir); }

    void init()
    {
        anaform->activateWindow();
        QTRY_VERIFY(anaform->isActiveWindow());
    }

    void cleanup()
    {
        qDeleteAll(qApp->findChildren<QTimer*>(QStringLiteral("modalPoll"), Qt::FindDirectChildrenOnly));
    }

    // GIVEN the wars window on its first row WHEN "mohac" is searched and
    // Enter pressed THEN "Ara" closes and the wars window shows the battle.
    void enterShowsTheTopicWindow()
    {
        Cursor& savast = DataModule2->savast;
        QCOMPARE(savast.recNo(), 1);
        bool listed = false;
        QString shownCaption;
        // (Ctrl+F returns when the windows it shows are closed.)
        onModal(QStringLiteral("savasf"), [&](QWidget* w) {
            shownCaption = w->windowTitle();
            w->close();
        });
        search([&](Taraf* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Ara"));
            QCOMPARE(QApplication::focusWidget(), w->Edit1);
            listed = typeAndWait(w, QStringLiteral("mohac"), 2);
            QTest::keyClick(w->Edit1, Qt::Key_Return);
        });
        QTRY_VERIFY(!shownCaption.isEmpty());
        QVERIFY(listed);
        QVERIFY(!araf->isVisible());
        QCOMPARE(shownCaption, QStringLiteral("Savaşlar"));
        QCOMPARE(savast.recNo(), 2);
        QCOMPARE(savast.fieldByName(QStringLiteral("SAVAS"))->asString(), QStringLiteral("Mohaç Meydan Savaşı"));
        // The index lives in the cache folder.
        QVERIFY(!araf->service()->inMemory());
        QVERIFY(!QDir(m_cache.filePath(QStringLiteral("kestuva"))).entryList(QDir::Files).isEmpty());
    }

    // A click on the second result (the sultan, ranked after the name match)
    // opens a new sultan window on him.
    void clickShowsANewSultanWindow()
    {
        const int before = ownedWindows<Tpadisahf>().size();
        search([&](Taraf* w) {
            if (!typeAndWait(w, QStringLiteral("Mohaç"), 2))
                return;
            const QModelIndex second = w->ListBox1->model()->index(1, 0);
            QTest::mouseClick(w->ListBox1->viewport(), Qt::LeftButton, {},
                              w->ListBox1->visualRect(second).center());
        });
        QTRY_COMPARE(ownedWindows<Tpadisahf>().size(), before + 1);
        QCOMPARE(DataModule2->padisaht.fieldByName(QStringLiteral("ADI"))->asString(),
                 QStringLiteral("Kanuni Sultan Süleyman"));
        QVERIFY(padisahf->isVisible());
        padisahf->close();
    }

    // Esc closes "Ara" and changes nothing; the text is kept for the next opening.
    void escapeChangesNothing()
    {
        Cursor& savast = DataModule2->savast;
        savast.first();
        bool listed = false;
        search([&](Taraf* w) {
            listed = typeAndWait(w, QStringLiteral("preveze"), 1);
            QTest::keyClick(w->Edit1, Qt::Key_Escape);
        });
        QTRY_VERIFY(araf && !araf->isVisible() && QApplication::activeModalWidget() == nullptr);
        QVERIFY(listed);
        QCOMPARE(savast.recNo(), 1);
        anaform->activateWindow();
        QTRY_VERIFY(anaform->isActiveWindow());

        QString kept;
        search([&](Taraf* w) {
            kept = w->Edit1->selectedText();
            w->close();
        });
        QTRY_COMPARE(kept, QStringLiteral("preveze"));
    }

    // For a screen reader: every control named, the count and "Sonuç yok"
    // in a label's name, the focus in the field while the user types and in
    // the list once the arrows take them there.
    void namedAndFocused()
    {
        QStringList problems;
        search([&](Taraf* w) {
            const auto expect = [&](bool ok, const char* what) {
                if (!ok)
                    problems.append(QString::fromLatin1(what));
            };
            expect(!w->Edit1->accessibleName().isEmpty(), "field unnamed");
            expect(w->Edit1->accessibleDescription().contains(QStringLiteral("Ctrl+F")), "no Ctrl+F");
            expect(w->ListBox1->accessibleName() == QStringLiteral("Sonuçlar"), "list unnamed");
            typeText(w->Edit1, QStringLiteral("x"));   // the clear button shows with text
            const QList<QToolButton*> buttons = w->Edit1->findChildren<QToolButton*>();
            expect(!buttons.isEmpty(), "no clear button");
            for (QToolButton* b : buttons) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
                expect(a && a->text(QAccessible::Name) == QStringLiteral("Temizle"), "clear button unnamed");
            }
            expect(typeAndWait(w, QStringLiteral("yokyokyok"), 0), "results");
            expect(QTest::qWaitFor([&] { return w->Label1->text() == QStringLiteral("Sonuç yok"); }, 5000), "Sonuç yok");
            expect(w->Label1->accessibleName() == QStringLiteral("Sonuç yok"), "Sonuç yok unnamed");
            expect(typeAndWait(w, QStringLiteral("savaşı"), 3), "three results");
            expect(QTest::qWaitFor([&] { return w->Label1->text() == QStringLiteral("3 sonuç"); }, 5000), "count");
            expect(QApplication::focusWidget() == w->Edit1, "focus left the field");
            expect(w->ListBox1->currentIndex().row() == 0, "no current row");
            expect(w->ListBox1->selectionModel()->selectedIndexes().isEmpty(), "selected while typing");
            QTest::keyClick(w->Edit1, Qt::Key_Down);
            expect(QApplication::focusWidget() == w->ListBox1, "arrows keep the focus");
            expect(w->ListBox1->currentIndex().row() == 0, "first arrow skipped the first row");
            QTest::keyClick(w->ListBox1, Qt::Key_Down);
            expect(w->ListBox1->currentIndex().row() == 1, "second arrow");
            QTest::keyClicks(w->ListBox1, QStringLiteral("m"));   // typing goes on in the field
            expect(QApplication::focusWidget() == w->Edit1, "typing in the list");
            expect(w->Edit1->text() == QStringLiteral("savaşım"), "typed text lost");
            w->close();
        });
        QTRY_VERIFY(araf && !araf->isVisible());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
    }

    // A misspelling: the suggestion offered, Enter takes it.
    void suggestionTaken()
    {
        QString offered, taken;
        int rows = -1;
        search([&](Taraf* w) {
            typeAndWait(w, QStringLiteral("Mohaç Savşı"), 0);
            static_cast<void>(QTest::qWaitFor([&] { return w->Label2->isVisible(); }, 5000));
            offered = w->Label2->accessibleName();
            QTest::keyClick(w->Edit1, Qt::Key_Return);
            taken = w->Edit1->text();
            static_cast<void>(QTest::qWaitFor([&] { return w->ListBox1->model()->rowCount() == 1; }, 5000));
            rows = w->ListBox1->model()->rowCount();
            w->close();
        });
        QTRY_VERIFY(araf && !araf->isVisible());
        QCOMPARE(offered, QStringLiteral("Bunu mu demek istediniz: Mohaç Savaşı?"));
        QCOMPARE(taken, QStringLiteral("Mohaç Savaşı"));
        QCOMPARE(rows, 1);
    }

    // A description stored in a topic window is found at once.
    void storedEditIsFound()
    {
        Cursor& kronot = DataModule2->kronot;
        kronot.first();
        kronot.edit();
        kronot.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Konstantiniyye alındı."));
        kronot.next();   // stores
        int rows = -1;
        search([&](Taraf* w) {
            typeAndWait(w, QStringLiteral("konstantiniyye"), 1);
            rows = w->ListBox1->model()->rowCount();
            w->close();
        });
        QTRY_COMPARE(rows, 1);
    }

    // GIVEN content on a database server that could not be read WHEN "Ara"
    // opens and a word is typed THEN it searches what the cursors hold
    // (nothing), in memory, and writes no index file.
    void serverContentSearchedInMemory()
    {
        TDataModule2 server(ContentSource::server(QStringLiteral("host=/nonexistent dbname=kestuva")));
        QVERIFY_THROWS_EXCEPTION(Error, server.os.open(QStringLiteral("host=/nonexistent dbname=kestuva")));
        const QDir cache(m_cache.filePath(QStringLiteral("kestuva")));
        const QStringList files = cache.entryList(QDir::Files);
        TDataModule2* const kept = DataModule2;
        DataModule2 = &server;
        Taraf window;
        window.build();
        DataModule2 = kept;
        window.show();
        QTest::keyClicks(window.Edit1, QStringLiteral("savas"));
        QTRY_COMPARE(window.Label1->text(), QStringLiteral("Sonuç yok"));
        QCOMPARE(window.ListBox1->model()->rowCount(), 0);
        QTRY_VERIFY(window.ProgressBar1->isHidden());
        QVERIFY(window.service()->inMemory());
        QCOMPARE(cache.entryList(QDir::Files), files);
    }
};

KESTUVA_TEST_MAIN(tst_araf)
#include "tst_araf.moc"

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline "Zaman Çizelgesi" in the whole window set: Ctrl+T, its lanes
// against a small content, the keyboard, type-ahead, what assistive
// technology hears, opening an entry, staying in step with stores and
// deletes, and the pictures written.
#include "accessible.h"
#include "anaform.h"
#include "datamodule.h"
#include "drivepath.h"
#include "testsupport.h"
#include "timelinef.h"
#include "timelineloader.h"
#include "timelineview.h"
#include "topicwindow.h"
#include "windowset.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTouchEvent>

#include <numeric>
#include <thread>

using namespace testsupport;

namespace {

const char* kContent =
    "INSERT INTO PADISAH(KODU, ADI, DOGUMU, OLUMU, SALTANATI, ACIKLAMA) VALUES"
    " (7, 'II. Mehmed (Fatih)', '1432, Edirne', '1481, Gebze', '1444-1446, 1451-1481', 'Fetih.'),"
    " (99, 'Adı bilinen', 'bilinmiyor', '', '', 'Yok.');"
    "INSERT INTO DONEM VALUES ('Kuruluş Dönemi (1299-1453)', 'A.'), ('Fetret Devri (1402-1413)', 'B.'),"
    " ('Kadınlar Saltanatı (16.-17. yüzyıl)', 'C.');"
    "INSERT INTO SAVASLAR VALUES ('Mohaç Meydan Savaşı (1526)', 'Macar ordusu dağıldı.'),"
    " ('Niğbolu Savaşı', '1396: Haçlı ordusu yenildi.');"
    "INSERT INTO KRONOLOJI VALUES ('1453 İstanbul''un Fethi', 'Fetih.');"
    "INSERT INTO KISILER VALUES ('Evliya Çelebi', 'On yedinci yüzyılda gezdi.'), ('Şeyh Edebali', 'Bilge.');";

QStringList events;
void listen(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && event->accessibleInterface())
        events.append(event->accessibleInterface()->text(QAccessible::Name));
}

// Runs `inside` once a modal window of that name is up.
void onModal(const QString& name, const std::function<void(QWidget*)>& inside)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, name, inside] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        inside(modal);
    });
    poll->start();
}

// The marks of an entry, by name.
std::vector<timeline::Mark> marksOf(const timeline::Content& c, const QString& name)
{
    std::vector<timeline::Mark> found;
    for (const timeline::Mark& m : c.marks)
        if (c.entries[size_t(m.entry)].name == name)
            found.push_back(m);
    return found;
}

int positionOf(const timeline::Content& c, const QString& name)
{
    for (int p = 0; p < int(c.order.size()); ++p)
        if (c.entries[size_t(c.marks[size_t(c.order[size_t(p)])].entry)].name == name)
            return p;
    return -1;
}

// What a PDF file holds: its pages, whether the first is wider than high,
// and the rectangles its drawings fill or stroke ("re"), their streams
// inflated.
struct PdfPages {
    int pages = 0;
    bool landscape = false;
    int rectangles = 0;
};

PdfPages readPdf(const QString& path)
{
    PdfPages pdf;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pdf;
    const QByteArray bytes = file.readAll();
    pdf.pages = int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page/")
                    + bytes.count("/Type /Page>"));
    const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)"));
    if (const auto m = box.match(QString::fromLatin1(bytes)); m.hasMatch())
        pdf.landscape = m.captured(3).toDouble() - m.captured(1).toDouble() > m.captured(4).toDouble() - m.captured(2).toDouble();
    for (qsizetype at = 0; (at = bytes.indexOf("stream", at)) >= 0;) {
        qsizetype start = at + 6;
        if (bytes.mid(start, 2) == "\r\n")
            start += 2;
        else if (bytes.at(start) == '\n')
            ++start;
        const qsizetype end = bytes.indexOf("endstream", start);
        if (end < 0)
            break;
        at = end + 9;
        const QByteArray data = bytes.mid(start, end - start);
        const qsizetype dictionary = bytes.lastIndexOf("obj", start);
        const bool deflated = bytes.mid(dictionary, start - dictionary).contains("/FlateDecode");
        // zlib's stream as qUncompress takes it: behind a length it grows past.
        const QByteArray drawing = deflated ? qUncompress(QByteArray("\0\0\x10\0", 4) + data) : data;
        pdf.rectangles += int(drawing.count(" re\n") + drawing.count(" re "));
    }
    return pdf;
}

}   // namespace

class tst_timeline : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_out;
    QString m_oldDir;

    static const timeline::Content& content()
    {
        if (!QTest::qWaitFor([] { return !timelinef->loader()->busy() && timelinef->View1->content(); }, 10000))
            qFatal("the timeline's content was not made");
        return *timelinef->View1->content();
    }

private slots:
    void initTestCase()
    {
        setDriveRoot(QStringLiteral(KESTUVA_TIMELINE_DRIVES));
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
        QVERIFY(!timelinef);
        // The main window names both keys to screen readers, and offers both in its menu.
        QVERIFY(anaform->accessibleDescription().contains(QStringLiteral("Ctrl+T")));
        QVERIFY(anaform->accessibleDescription().contains(QStringLiteral("Ctrl+F")));
        QCOMPARE(anaform->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList commands;
        for (QAction* a : anaform->actions())
            commands.append(a->text().section(u'\t', 0, 0));
        QCOMPARE(commands, (QStringList{QStringLiteral("Ara"), QStringLiteral("Zaman Çizelgesi")}));

        QTest::keyClick(anaform->windowHandle(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(timelinef && timelinef->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(timelinef));
    }

    void cleanupTestCase() { QDir::setCurrent(m_oldDir); }

    // Each lane against the content: two reigns and a life, periods inside
    // the one that holds them, a year from a description, the unknown listed.
    void lanes()
    {
        const timeline::Content& c = content();
        const auto fatih = marksOf(c, QStringLiteral("II. Mehmed (Fatih)"));
        QCOMPARE(fatih.size(), size_t(3));
        int reigns = 0;
        for (const timeline::Mark& m : fatih) {
            QCOMPARE(m.row, fatih.front().row);
            if (m.shape == timeline::Shape::Life)
                QCOMPARE(std::pair(m.from, m.to), std::pair(1432, 1481));
            else
                ++reigns;
        }
        QCOMPARE(reigns, 2);

        const timeline::Mark outer = marksOf(c, QStringLiteral("Kuruluş Dönemi (1299-1453)")).front();
        const timeline::Mark inner = marksOf(c, QStringLiteral("Fetret Devri (1402-1413)")).front();
        QVERIFY(inner.row > outer.row);
        QVERIFY(outer.bottomRow >= inner.row);
        const timeline::Mark women = marksOf(c, QStringLiteral("Kadınlar Saltanatı (16.-17. yüzyıl)")).front();
        QCOMPARE(std::pair(women.from, women.to), std::pair(1500, 1699));
        QVERIFY(women.approximate);

        const timeline::Mark nigbolu = marksOf(c, QStringLiteral("Niğbolu Savaşı")).front();
        QCOMPARE(nigbolu.from, 1396);
        QCOMPARE(marksOf(c, QStringLiteral("1453 İstanbul'un Fethi")).front().from, 1453);
        QCOMPARE(marksOf(c, QStringLiteral("Evliya Çelebi")).front().from, 1600);

        QCOMPARE(int(c.unknown.size()), 2);
        QCOMPARE(timelinef->Button2->text(), QStringLiteral("Yılı bilinmeyen (2)"));
        QStringList unknown;
        for (int i = 0; i < timelinef->ListBox1->model()->rowCount(); ++i)
            unknown.append(timelinef->ListBox1->model()->index(i, 0).data().toString());
        QCOMPARE(unknown, (QStringList{QStringLiteral("Adı bilinen (Padişahlar)"), QStringLiteral("Şeyh Edebali (Önemli Kişiler)")}));
        QCOMPARE(c.placed[timeline::Sultans], 1);
        QCOMPARE(c.total[timeline::Sultans], 2);
    }

    // Zoom and pan by keys, down to the fewest years and back to the whole.
    void zoomAndPan()
    {
        TimelineView* view = timelinef->View1;
        timelinef->activateWindow();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->showWhole();
        const auto [wholeFrom, wholeTo] = view->wholeSpan();
        const double whole = view->viewTo() - view->viewFrom();
        QCOMPARE(whole, wholeTo - wholeFrom);
        QTest::keyClick(view, Qt::Key_Plus);
        QVERIFY(std::abs((view->viewTo() - view->viewFrom()) - whole / 1.5) < 1e-6);
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(view->viewTo() - view->viewFrom(), TimelineView::kFewestYears);
        const double before = view->viewFrom();
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(view->viewFrom() > before);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->viewFrom(), wholeFrom);
        QCOMPARE(view->viewTo() - view->viewFrom(), TimelineView::kFewestYears);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->viewTo(), wholeTo);
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(view, Qt::Key_Minus);
        QCOMPARE(view->viewTo() - view->viewFrom(), whole);   // never wider than the whole span
        QTest::keyClick(view, Qt::Key_Plus);
        QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view->viewFrom(), wholeFrom);
    }

    // Moving by keys and by typing a name; each move is announced as the
    // focus on an item named by name, lane and years.
    void keyboardAndAccessible()
    {
        TimelineView* view = timelinef->View1;
        const timeline::Content& c = content();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), int(c.order.size()));
        for (int i = 0; i < list->childCount(); ++i)
            QCOMPARE(list->child(i)->text(QAccessible::Name), c.describe(c.order[size_t(i)]));

        events.clear();
        accessible::setObserver(listen);
        view->setCurrent(positionOf(c, QStringLiteral("II. Mehmed (Fatih)")));
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);   // his second reign
        QCOMPARE(events.value(events.size() - 1),
                 QStringLiteral("II. Mehmed (Fatih), Padişahlar, saltanat 1451-1481 (saltanatları 1444-1446, "
                                "1451-1481), hayatı 1432-1481"));
        QVERIFY(list->focusChild());
        QCOMPARE(list->focusChild()->text(QAccessible::Name), events.last());
        QVERIFY(list->focusChild()->state().focused && list->focusChild()->state().selected);

        QTest::keyClick(view, Qt::Key_Down);   // the periods' lane, nearest in time
        QCOMPARE(events.last().section(u',', 1, 1).trimmed(), QStringLiteral("Dönemler"));

        for (QChar ch : QStringLiteral("moh"))
            QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QCOMPARE(events.last(), QStringLiteral("Mohaç Meydan Savaşı (1526), Savaşlar, 1526"));
        QTest::keyClick(view, Qt::Key_Escape);
        QTest::qWait(1300);                           // a pause starts a new search
        for (QChar ch : QStringLiteral("İSTANBUL"))   // Turkish letter case, inside the name
            QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QCOMPARE(events.last(), QStringLiteral("1453 İstanbul'un Fethi, Kronoloji, 1453"));
        accessible::setObserver(nullptr);
    }

    // Enter opens the entry as "Ara" does: the cursor on it, its window shown.
    void enterOpensEntry()
    {
        TimelineView* view = timelinef->View1;
        const timeline::Content& c = content();
        view->setFocus();
        view->setCurrent(positionOf(c, QStringLiteral("Niğbolu Savaşı")));
        DataModule2->savast.first();
        QString shown;
        onModal(QStringLiteral("savasf"), [&shown](QWidget* w) {
            shown = DataModule2->savast.fieldByName(QStringLiteral("SAVAS"))->asString();
            w->close();
        });
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(shown, QStringLiteral("Niğbolu Savaşı"));
    }

    // A store and a delete through the shared cursors show at once.
    void keptInStep()
    {
        Cursor& kisilert = DataModule2->kisilert;
        QVERIFY(kisilert.locate(QStringLiteral("KISI"), QStringLiteral("Şeyh Edebali")));
        kisilert.edit();
        kisilert.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("1326'da öldü."));
        kisilert.post();
        QTRY_VERIFY_WITH_TIMEOUT(!marksOf(content(), QStringLiteral("Şeyh Edebali")).empty(), 5000);
        QCOMPARE(marksOf(content(), QStringLiteral("Şeyh Edebali")).front().from, 1326);
        QCOMPARE(timelinef->Button2->text(), QStringLiteral("Yılı bilinmeyen (1)"));

        Cursor& padisaht = DataModule2->padisaht;
        QVERIFY(padisaht.locate(QStringLiteral("ADI"), QStringLiteral("II. Mehmed (Fatih)")));
        padisaht.remove();
        QTRY_VERIFY_WITH_TIMEOUT(marksOf(content(), QStringLiteral("II. Mehmed (Fatih)")).empty(), 5000);
        QCOMPARE(content().total[timeline::Sultans], 1);
    }

    // The copy the timeline reads apart: the cursor's rows as they stand,
    // stores and inserts included, and unchanged by what the cursor does
    // after it was taken; the descriptions' starts read from the snapshot
    // on another thread as the cursor reads them.
    void copiedColumns()
    {
        Cursor& c = DataModule2->donemt;
        const int name = c.fieldByName(QStringLiteral("DONEM"))->index();
        const int memo = c.fieldByName(QStringLiteral("ACIKLAMA"))->index();
        const auto texts = [](const Cursor::Columns& copy) {
            QStringList list;
            for (size_t row = 0; row < copy.rowids.size(); ++row)
                list.append(copy.value(0, row).toString());
            return list;
        };
        const auto starts = [](const Cursor::Columns& copy, int chars) {
            std::vector<int> rows(copy.rowids.size() + 2);
            std::iota(rows.begin(), rows.end(), -1);   // -1 and one past the end: empty
            std::vector<QString> read;
            std::thread([&] { read = copy.textStarts(1, rows, chars); }).join();
            return QStringList(read.begin(), read.end());
        };
        const std::shared_ptr<const Cursor::Columns> before = c.copyColumns({name, memo, -1});
        QCOMPARE(before->rowids.size(), size_t(c.recordCount()));
        QVERIFY(before->holds(0));
        QVERIFY(!before->holds(1));   // long text: read through the snapshot only
        QVERIFY(before->value(1, 0).isNull());
        QVERIFY(!before->holds(2));
        const QStringList was = texts(*before);
        QCOMPARE(was.size(), 3);
        QStringList described{QString()};
        for (int row = 0; row < c.recordCount(); ++row)
            described.append(c.valueAt(row, memo).toString());
        described.append(QString());
        QCOMPARE(starts(*before, 160), described);
        QCOMPARE(starts(*before, 1), (QStringList{{}, described[1].left(1), described[2].left(1), described[3].left(1), {}}));

        QVERIFY(c.locate(QStringLiteral("DONEM"), QStringLiteral("Fetret Devri (1402-1413)")));
        const int at = c.currentIndex();
        c.edit();
        c.fieldByName(QStringLiteral("DONEM"))->setValue(QStringLiteral("Fetret Devri (1402-1414)"));
        c.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(QStringLiteral("Çelebiler birbiriyle savaştı."));
        c.post();
        Cursor& olayt = DataModule2->olayt;   // empty: an edit inserts
        const int olay = olayt.fieldByName(QStringLiteral("OLAY"))->index();
        QVERIFY(olayt.copyColumns({olay})->rowids.empty());
        olayt.edit();
        QCOMPARE(olayt.state(), Cursor::State::Insert);
        olayt.fieldByName(QStringLiteral("OLAY"))->setValue(QStringLiteral("Lale Devri (1718-1730)"));
        QVERIFY(olayt.copyColumns({olay})->rowids.empty());   // not yet stored
        olayt.post();
        const std::shared_ptr<const Cursor::Columns> inserted = olayt.copyColumns({olay});
        QCOMPARE(inserted->rowids.size(), size_t(1));
        QVERIFY(inserted->rowids[0] > 0);
        QCOMPARE(inserted->value(0, 0).toString(), QStringLiteral("Lale Devri (1718-1730)"));

        QCOMPARE(texts(*before), was);
        QCOMPARE(starts(*before, 160), described);   // the snapshot's, not the store's
        const std::shared_ptr<const Cursor::Columns> after = c.copyColumns({name, memo});
        QCOMPARE(after->rowids.size(), size_t(c.recordCount()));
        for (int row = 0; row < c.recordCount(); ++row)
            QCOMPARE(after->value(0, size_t(row)).toString(), c.valueAt(row, name).toString());
        QCOMPARE(after->value(0, size_t(at)).toString(), QStringLiteral("Fetret Devri (1402-1414)"));
        QCOMPARE(after->rowids[size_t(at)], before->rowids[size_t(at)]);
        described[at + 1] = QStringLiteral("Çelebiler birbiriyle savaştı.");
        QCOMPARE(starts(*after, 160), described);
        QCOMPARE(starts(*after, 3)[at + 1], QStringLiteral("Çel"));
        QTRY_VERIFY_WITH_TIMEOUT(!marksOf(content(), QStringLiteral("Lale Devri (1718-1730)")).empty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!marksOf(content(), QStringLiteral("Fetret Devri (1402-1414)")).empty(), 5000);
        QCOMPARE(marksOf(content(), QStringLiteral("Fetret Devri (1402-1414)")).front().to, 1414);

        Cursor closed(QStringLiteral("closed"), QStringLiteral("DONEM"),
                      {{QStringLiteral("DONEM"), FieldKind::WideString}});
        const std::shared_ptr<const Cursor::Columns> none = closed.copyColumns({0});
        QVERIFY(none->rowids.empty());
        QVERIFY(!none->holds(0));
        QVERIFY(none->textStarts(0, {0}, 10).front().isEmpty());
    }

    // A store made while the content is being made: what was under way is
    // dropped, the content made anew shows the store, at every stage.
    void changeWhileMaking()
    {
        Cursor& kronot = DataModule2->kronot;
        timeline::Loader* loader = timelinef->loader();
        QString name = QStringLiteral("1453 İstanbul'un Fethi");
        for (int stage = 0; stage < 4; ++stage) {
            content();
            loader->start();
            // Let the making go on a little: through 0, 1, 2 or 3 turns of events.
            for (int turn = 0; turn < stage; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(kronot.locate(QStringLiteral("KRONOLOJI"), name));
            name = QStringLiteral("%1 İstanbul'un Fethi").arg(1460 + stage);
            kronot.edit();
            kronot.fieldByName(QStringLiteral("KRONOLOJI"))->setValue(name);
            kronot.post();
            QTRY_VERIFY_WITH_TIMEOUT(!loader->busy() && !marksOf(content(), name).empty(), 5000);
            QCOMPARE(marksOf(content(), name).front().from, 1460 + stage);
            QCOMPARE(content().total[timeline::Chronology], kronot.recordCount());
        }
    }

    // Printing through the print dialog, to a PDF file: one landscape page
    // whose drawing holds the marks (a filled rectangle each, past those of
    // a page of years without marks).
    void printing()
    {
        const timeline::Content& c = content();
        TimelineView* view = timelinef->View1;
        view->showWhole();
        const QString path = m_out.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(path);
        QString title;
        onModal(QStringLiteral("printDialog"), [&](QWidget* w) {
            auto* dialog = static_cast<QPrintDialog*>(w);
            title = dialog->windowTitle();
            // The dialog's own field for the file: what the printer takes on Print.
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(fileName);
            fileName->setText(path);
            dialog->accept();
        });
        timelinef->print();
        QCOMPARE(title, QStringLiteral("Yazdır"));
        const PdfPages printed = readPdf(path);
        QCOMPARE(printed.pages, 1);
        QVERIFY(printed.landscape);

        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_out.filePath(QStringLiteral("direct.pdf")));
        const int drawn = timelinef->printTo(printer);
        QVERIFY2(drawn >= int(c.order.size()) / 2, qPrintable(QString::number(drawn)));
        const PdfPages direct = readPdf(printer.outputFileName());
        QCOMPARE(direct.rectangles, printed.rectangles);
        // The fewest years at the end of the span: fewer marks, fewer rectangles.
        view->setView(view->wholeSpan().second - TimelineView::kFewestYears, view->wholeSpan().second);
        printer.setOutputFileName(m_out.filePath(QStringLiteral("fewer.pdf")));
        const int fewer = timelinef->printTo(printer);
        QVERIFY(fewer < drawn);
        const PdfPages less = readPdf(printer.outputFileName());
        QCOMPARE(less.pages, 1);
        QVERIFY2(printed.rectangles > less.rectangles,
                 qPrintable(QStringLiteral("%1 rectangles for %2 marks, %3 for %4")
                                .arg(printed.rectangles)
                                .arg(drawn)
                                .arg(less.rectangles)
                                .arg(fewer)));
        view->showWhole();
    }

    // Pinching zooms around the fingers' year: the platform's zoom gesture,
    // and a pinch of two touch points.
    void pinch()
    {
        content();
        TimelineView* view = timelinef->View1;
        view->showWhole();
        const double whole = view->viewTo() - view->viewFrom();
        const QPoint centre = view->rect().center();
        std::unique_ptr<QPointingDevice> pad(QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad));
        QNativeGestureEvent zoomIn(Qt::ZoomNativeGesture, pad.get(), 2, centre, view->mapTo(view->window(), centre),
                                   view->mapToGlobal(centre), 0.5, QPointF(), 0);
        QApplication::sendEvent(view, &zoomIn);
        const double zoomed = view->viewTo() - view->viewFrom();
        QVERIFY(std::abs(zoomed - whole / 1.5) < whole * 0.01);
        QNativeGestureEvent zoomOut(Qt::ZoomNativeGesture, pad.get(), 2, centre, view->mapTo(view->window(), centre),
                                    view->mapToGlobal(centre), -0.9, QPointF(), 0);
        QApplication::sendEvent(view, &zoomOut);
        QCOMPARE(view->viewTo() - view->viewFrom(), whole);   // never wider than the whole span
        view->showWhole();
        QNativeGestureEvent fourTimes(Qt::ZoomNativeGesture, pad.get(), 2, centre, view->mapTo(view->window(), centre),
                                      view->mapToGlobal(centre), 3, QPointF(), 0);
        QApplication::sendEvent(view, &fourTimes);
        const std::pair<double, double> native(view->viewFrom(), view->viewTo());
        view->showWhole();

        // Two fingers moving apart on a touch screen. The touch events go to
        // the view itself: Qt hands synthesized touch points to whatever
        // window is on top at that place of the screen (a question for the
        // window manager, and wrong at a scale factor), not to the window
        // asked for. The window manager may activate the window at any
        // moment, here in the middle of the pinch, with no current mark
        // yet: the years stay as the fingers put them.
        const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        const auto touch = [&](QEvent::Type type, const QList<std::pair<QEventPoint::State, QPoint>>& fingers) {
            QList<QEventPoint> points;
            for (const auto& [state, at] : fingers)
                points.append(QEventPoint(int(points.size()), state, at, view->mapToGlobal(at)));
            QTouchEvent event(type, screen.get(), Qt::NoModifier, points);
            QApplication::sendEvent(view, &event);
            QVERIFY(event.isAccepted());
        };
        using S = QEventPoint::State;
        const QPoint a = centre - QPoint(40, 0), b = centre + QPoint(40, 0);
        touch(QEvent::TouchBegin, {{S::Pressed, a}, {S::Pressed, b}});
        for (int step = 1; step <= 10; ++step) {
            touch(QEvent::TouchUpdate, {{S::Updated, a - QPoint(step * 12, 0)}, {S::Updated, b + QPoint(step * 12, 0)}});
            if (step == 5) {
                view->setCurrent(-1);
                const std::pair<double, double> was(view->viewFrom(), view->viewTo());
                QFocusEvent activated(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
                QApplication::sendEvent(view, &activated);
                QCOMPARE(std::make_pair(view->viewFrom(), view->viewTo()), was);
                QVERIFY(view->current() >= 0);
                const timeline::Mark& m = content().marks[size_t(content().order[size_t(view->current())])];
                QVERIFY(m.to + 1 > was.first && m.from < was.second);   // a mark among the years shown
            }
        }
        touch(QEvent::TouchEnd, {{S::Released, a - QPoint(120, 0)}, {S::Released, b + QPoint(120, 0)}});
        // 80 pixels apart, then 320, about the same point: as the gesture zooming four times.
        const double pinched = view->viewTo() - view->viewFrom();
        QVERIFY2(std::abs(view->viewFrom() - native.first) < whole * 0.01
                     && std::abs(view->viewTo() - native.second) < whole * 0.01,
                 qPrintable(QStringLiteral("%1-%2, %3-%4")
                                .arg(view->viewFrom())
                                .arg(view->viewTo())
                                .arg(native.first)
                                .arg(native.second)));

        // One finger moves the years, keeping their width.
        const double from = view->viewFrom();
        touch(QEvent::TouchBegin, {{S::Pressed, centre}});
        for (int step = 1; step <= 5; ++step)
            touch(QEvent::TouchUpdate, {{S::Updated, centre + QPoint(step * 20, 0)}});
        touch(QEvent::TouchEnd, {{S::Released, centre + QPoint(100, 0)}});
        QVERIFY(view->viewFrom() < from);
        QVERIFY(std::abs((view->viewTo() - view->viewFrom()) - pinched) < 1e-6);

        // Focus with no current mark: from the window manager the years
        // stay and a mark among them becomes current; from the keyboard the
        // first mark is brought into view.
        view->setView(1700, 1730);
        view->setCurrent(-1);
        QFocusEvent activated(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(view, &activated);
        QCOMPARE(std::make_pair(view->viewFrom(), view->viewTo()), std::make_pair(1700.0, 1730.0));
        QVERIFY(view->current() >= 0);
        const timeline::Mark& shown = content().marks[size_t(content().order[size_t(view->current())])];
        QVERIFY(shown.to + 1 > 1700 && shown.from < 1730);
        view->setCurrent(-1);
        QFocusEvent tabbed(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(view, &tabbed);
        QCOMPARE(view->current(), 0);
        const timeline::Mark& first = content().marks[size_t(content().order[0])];
        QVERIFY(view->viewFrom() < first.to + 1 && view->viewTo() > first.from);
        view->showWhole();
    }

    void exports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("whole");
        QTest::newRow("png small") << "a.png" << QSize(400, 300) << false;
        QTest::newRow("png large") << "b.png" << QSize(4800, 1600) << true;
        QTest::newRow("svg") << "c.svg" << QSize(3000, 1200) << true;
        QTest::newRow("pdf") << "d.pdf" << QSize(2000, 1000) << false;
    }

    // Pictures at the size asked, with the content drawn in them.
    void exports()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, whole);
        timelinef->View1->showWhole();
        const QString path = m_out.filePath(name);
        timelinef->exportPicture(path, size, whole);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (name.endsWith(QStringLiteral(".png"))) {
            const QImage image(path);
            QCOMPARE(image.size(), size);
            // Marks are drawn: more colours than the background and the panel.
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    colours.insert(image.pixel(x, y));
            QVERIFY(colours.size() > 20);
        } else if (name.endsWith(QStringLiteral(".svg"))) {
            QVERIFY(bytes.contains("<svg"));
            QVERIFY(bytes.contains(QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(size.width()).arg(size.height()).toUtf8()));
            QVERIFY(QString::fromUtf8(bytes).contains(QStringLiteral("Kuruluş Dönemi")));
        } else {
            QVERIFY(bytes.startsWith("%PDF"));
            QVERIFY(bytes.size() > 2000);
        }
    }
};

KESTUVA_TEST_MAIN(tst_timeline)
#include "tst_timeline.moc"

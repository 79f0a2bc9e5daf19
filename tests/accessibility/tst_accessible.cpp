// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// What assistive technology gets from the program's own controls through Qt's
// accessibility interfaces, and what it is told when the shared cursor moves.
#include "testsupport.h"

#include "accessible.h"
#include "anaform.h"
#include "datamodule.h"
#include "dbgrid.h"
#include "dbimage.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "flatbutton.h"
#include "lookupbox.h"
#include "lookuplist.h"
#include "padisahf.h"
#include "statusbar.h"
#include "topicwindow.h"

#include <QAccessible>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <memory>

using testsupport::TestDatabase;

namespace {

// One announcement as a screen reader would get it.
struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QString text;   // the new text of a text or value change
};

QList<Heard>* heard = nullptr;

void listen(QAccessibleEvent* event)
{
    if (!heard)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    Heard h{event->type(), iface ? iface->role() : QAccessible::NoRole, iface ? iface->text(QAccessible::Name) : QString(), {}};
    if (event->type() == QAccessible::TextUpdated)
        h.text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    if (event->type() == QAccessible::ValueChanged)
        h.text = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
    heard->append(h);
}

bool wasHeard(const QList<Heard>& list, QAccessible::Event type, QAccessible::Role role, const QString& name,
              const QString& text = QString())
{
    for (const Heard& h : list)
        if (h.type == type && h.role == role && h.name == name && (text.isNull() || h.text == text))
            return true;
    return false;
}

QAccessibleInterface* iface(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

QString textOf(QAccessibleInterface* i)
{
    return i && i->textInterface() ? i->textInterface()->text(0, i->textInterface()->characterCount()) : QString();
}

// A data module on a fresh database, as start-up makes it.
struct Module {
    explicit Module(const QString& sql) : db(sql)
    {
        module = std::make_unique<TDataModule2>(db.path());
        DataModule2 = module.get();
        module->build();
    }
    ~Module() { DataModule2 = nullptr; }
    TestDatabase db;
    std::unique_ptr<TDataModule2> module;
};

void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}   // namespace

class AccessibleTest : public QObject {
    Q_OBJECT

    QList<Heard> events_;

private slots:
    void initTestCase()
    {
        accessible::setObserver(listen);
    }
    void init()
    {
        events_.clear();
        heard = &events_;
    }
    void cleanup() { heard = nullptr; }

    // The sultan list is a table of every sultan's cells; its selection is
    // the current row, and a move is announced: the old row unselected, the
    // new one selected and, while the list has the focus, its cell focused.
    void sultanListIsATableThatFollowsTheCursor()
    {
        Module m(testsupport::contentSchemaWithRows());
        Tpadisahf window;
        window.build();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.DBGrid1->setFocus();

        QAccessibleInterface* grid = iface(window.DBGrid1);
        QCOMPARE(grid->role(), QAccessible::Table);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Padişahlar"));
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->columnDescription(1), QStringLiteral("Adı"));
        QCOMPARE(grid->childCount(), 6);
        QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("I. Murad"));
        QCOMPARE(grid->indexOfChild(table->cellAt(2, 1)), 5);
        QVERIFY(!table->cellAt(3, 0));
        QCOMPARE(table->selectedRows(), QList<int>{0});
        QVERIFY(table->cellAt(0, 1)->state().selected);

        events_.clear();
        QTest::keyClick(window.DBGrid1, Qt::Key_Down);
        QCOMPARE(table->selectedRows(), QList<int>{1});
        QVERIFY(table->cellAt(1, 0)->state().focused);
        QVERIFY(!table->cellAt(0, 0)->state().selected);
        QVERIFY(wasHeard(events_, QAccessible::SelectionRemove, QAccessible::Cell, QStringLiteral("Osman Gazi")));
        QVERIFY(wasHeard(events_, QAccessible::SelectionAdd, QAccessible::Cell, QStringLiteral("Orhan Gazi")));
        QVERIFY(wasHeard(events_, QAccessible::Focus, QAccessible::Cell, QStringLiteral("2")));
        // The details follow, and say so.
        QVERIFY(wasHeard(events_, QAccessible::TextUpdated, QAccessible::StaticText, QStringLiteral("Adı"),
                         QStringLiteral("Orhan Gazi")));
        QVERIFY(wasHeard(events_, QAccessible::TextUpdated, QAccessible::StaticText, QStringLiteral("Babası"),
                         QStringLiteral("Osman Gazi")));
        QVERIFY(wasHeard(events_, QAccessible::NameChanged, QAccessible::Graphic, QStringLiteral("Orhan Gazi")));

        // Selecting a row makes it current, as a click does.
        QVERIFY(table->selectRow(2));
        QCOMPARE(DataModule2->padisaht.currentIndex(), 2);
        QVERIFY(!table->selectRow(3));

        // A deleted last row leaves no cell behind.
        DataModule2->padisaht.remove();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(grid->childCount(), 4);
        QVERIFY(!table->cellAt(2, 1));
    }

    // No sultans, no entries: nothing selected, no cell, nothing told of a
    // move that cannot happen.
    void emptyTables()
    {
        Module m(testsupport::contentSchema());
        Tpadisahf window;
        window.build();
        window.DBGrid1->setFocus();
        QAccessibleInterface* grid = iface(window.DBGrid1);
        QCOMPARE(grid->tableInterface()->rowCount(), 0);
        QCOMPARE(grid->childCount(), 0);
        QVERIFY(grid->tableInterface()->selectedRows().isEmpty());
        QVERIFY(!grid->tableInterface()->cellAt(0, 0));
        QVERIFY(!grid->focusChild());
        QVERIFY(!grid->tableInterface()->selectRow(0));
        QCOMPARE(grid->text(QAccessible::Value), QString());
        QTest::keyClick(window.DBGrid1, Qt::Key_Down);
        QVERIFY(!wasHeard(events_, QAccessible::SelectionAdd, QAccessible::Cell, QString()));
        QCOMPARE(iface(window.DBText1)->textInterface()->characterCount(), 0);

        TopicWindow topic(topicMember("kronof"));
        topic.build();
        QAccessibleInterface* list = iface(topic.DBLookupComboBox1)->child(0);
        QCOMPARE(list->childCount(), 0);
        QVERIFY(!list->child(0));
    }

    // The shown text of a label by character: its ends and just past them.
    void labelTextByCharacter()
    {
        Module m(testsupport::contentSchemaWithRows());
        Tpadisahf window;
        window.build();
        QAccessibleTextInterface* text = iface(window.DBText2)->textInterface();   // "Ertuğrul Gazi"
        const int n = text->characterCount();
        QCOMPARE(n, 13);
        QCOMPARE(text->text(0, -1), QStringLiteral("Ertuğrul Gazi"));
        QCOMPARE(text->text(9, n + 5), QStringLiteral("Gazi"));
        QCOMPARE(text->text(-3, 2), QStringLiteral("Er"));
        QVERIFY(text->characterRect(-1).isEmpty());
        QVERIFY(text->characterRect(n).isEmpty());
        const QRect first = text->characterRect(0), last = text->characterRect(n - 1);
        QVERIFY(!first.isEmpty() && !last.isEmpty());
        QVERIFY(first.left() < last.left());
        QCOMPARE(text->offsetAtPoint(first.center()), 0);
        QCOMPARE(text->offsetAtPoint(last.center()), n - 1);
        QCOMPARE(text->offsetAtPoint(last.topRight() + QPoint(5, 0)), -1);
        QCOMPARE(text->offsetAtPoint(first.topLeft() - QPoint(5, 0)), -1);
    }

    // The detail texts are labels named by their captions (and linked to
    // them), showing the field's text; the portrait is named by the sultan.
    void sultanDetailsNamedByTheirCaptions()
    {
        Module m(testsupport::contentSchemaWithRows());
        Tpadisahf window;
        window.build();
        const struct {
            DBText* value;
            QLabel* caption;
            const char* name;
            const char* text;
        } details[] = {
            {window.DBText1, nullptr, "Adı", "Osman Gazi"},
            {window.DBText2, window.Label1, "Babası", "Ertuğrul Gazi"},
            {window.DBText6, window.Label5, "Saltanati", "1299-1326"},
        };
        for (const auto& d : details) {
            QAccessibleInterface* value = iface(d.value);
            QCOMPARE(value->role(), QAccessible::StaticText);
            QCOMPARE(value->text(QAccessible::Name), QString::fromUtf8(d.name));
            QCOMPARE(textOf(value), QString::fromUtf8(d.text));
            QCOMPARE(value->text(QAccessible::Value), QString::fromUtf8(d.text));
            const auto labels = value->relations(QAccessible::Label);
            QCOMPARE(labels.size(), d.caption ? 1 : 0);
            if (d.caption)
                QCOMPARE(labels.first().first->object(), d.caption);
        }
        QAccessibleInterface* portrait = iface(window.DBImage1);
        QCOMPARE(portrait->role(), QAccessible::Graphic);
        QCOMPARE(portrait->text(QAccessible::Name), QStringLiteral("Osman Gazi"));
        QAccessibleInterface* memo = iface(window.DBMemo1);
        QCOMPARE(memo->text(QAccessible::Name), QStringLiteral("Açıklama"));
        QCOMPARE(textOf(memo), QStringLiteral("Beyliğin kurucusu."));
    }

    // The lookup box is a combo box named by "Seçiniz" with the list's
    // entries as items; a type-ahead changes its text and is announced.
    void lookupBoxIsAComboBoxThatAnnouncesTheChosenEntry()
    {
        Module m(testsupport::contentSchemaWithRows());
        TopicWindow window(topicMember("savasf"));
        window.build();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.DBLookupComboBox1->setFocus();

        QAccessibleInterface* box = iface(window.DBLookupComboBox1);
        QCOMPARE(box->role(), QAccessible::ComboBox);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Seçiniz"));
        QCOMPARE(box->relations(QAccessible::Label).value(0).first->object(), window.Label1);
        QCOMPARE(textOf(box), QString());
        QCOMPARE(box->childCount(), 1);
        QAccessibleInterface* list = box->child(0);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->parent()->object(), window.DBLookupComboBox1);
        QCOMPARE(list->childCount(), 3);
        QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("Mohaç"));
        QCOMPARE(list->indexOfChild(list->child(2)), 2);
        QVERIFY(!list->child(0)->state().selected);
        QAccessibleInterface* name = iface(window.DBText1);
        QCOMPARE(name->text(QAccessible::Name), QStringLiteral("Açıklama"));   // the second caption

        events_.clear();
        typeText(window.DBLookupComboBox1, QStringLiteral("m"));
        QCOMPARE(textOf(box), QStringLiteral("Mohaç"));
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("Mohaç"));
        QVERIFY(list->child(2)->state().selected);
        QVERIFY(wasHeard(events_, QAccessible::ValueChanged, QAccessible::ComboBox, QStringLiteral("Seçiniz"),
                         QStringLiteral("Mohaç")));
        QVERIFY(wasHeard(events_, QAccessible::TextUpdated, QAccessible::ComboBox, QStringLiteral("Seçiniz"),
                         QStringLiteral("Mohaç")));
        QVERIFY(wasHeard(events_, QAccessible::SelectionAdd, QAccessible::ListItem, QStringLiteral("Mohaç")));
        QVERIFY(wasHeard(events_, QAccessible::TextUpdated, QAccessible::StaticText, QStringLiteral("Açıklama"),
                         QStringLiteral("Mohaç")));

        // "İleri" moves the row on show, not the chosen entry: no announcement
        // of the box, the name text's is.
        events_.clear();
        window.SpeedButton2->click();
        QCOMPARE(textOf(box), QStringLiteral("Mohaç"));
        QVERIFY(!wasHeard(events_, QAccessible::ValueChanged, QAccessible::ComboBox, QStringLiteral("Seçiniz")));

        // The list's action drops it down; its highlighted entry is selected.
        box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(window.DBLookupComboBox1->listVisible());
        QVERIFY(box->state().expanded);
        QVERIFY(list->child(2)->state().selected);
        QVERIFY(!list->child(2)->rect().isEmpty());
        window.DBLookupComboBox1->closeUp(false);
    }

    // While the drop-down list is open its highlighted item is the focus;
    // however the list closes, the focus is the box again, unless the box
    // lost it: then the focus is where the user went, and the box is not
    // announced.
    void closingTheListGivesTheFocusBackToTheBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("backToBox");
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Esc") << "Esc" << true;
        QTest::newRow("Alt+Up") << "Alt+Up" << true;
        QTest::newRow("Alt+Down") << "Alt+Down" << true;
        QTest::newRow("release over the list") << "release" << true;
        QTest::newRow("press on the box") << "box" << true;
        QTest::newRow("press on İleri") << "İleri" << true;
        QTest::newRow("Tab to the memo") << "Tab" << false;
        QTest::newRow("press on the memo") << "memo" << false;
    }
    void closingTheListGivesTheFocusBackToTheBox()
    {
        QFETCH(QString, how);
        QFETCH(bool, backToBox);
        Module m(testsupport::contentSchemaWithRows());
        TopicWindow window(topicMember("savasf"));
        window.build();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        DBLookupComboBox* box = window.DBLookupComboBox1;
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());

        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(box->listVisible());
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        const auto focusOnItem = [this] {
            return std::any_of(events_.cbegin(), events_.cend(), [](const Heard& h) {
                return h.type == QAccessible::Focus && h.role == QAccessible::ListItem;
            });
        };
        QVERIFY(focusOnItem());

        events_.clear();
        DBLookupList* list = box->list();
        const QPoint line(list->linesRect().left() + 5, list->linesRect().top() + list->textHeight() / 2);
        if (how == u"Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == u"Esc")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == u"Alt+Up")
            QTest::keyClick(box, Qt::Key_Up, Qt::AltModifier);
        else if (how == u"Alt+Down")
            QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        else if (how == u"release") {
            QTest::mousePress(list, Qt::LeftButton, {}, line);
            QTest::mouseRelease(list, Qt::LeftButton, {}, line);
        } else if (how == u"box")
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
        else if (how == u"İleri")
            QTest::mouseClick(window.SpeedButton2, Qt::LeftButton);
        else if (how == u"Tab")
            QTest::keyClick(box, Qt::Key_Tab);
        else if (how == u"memo")
            QTest::mouseClick(window.DBMemo1()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!box->listVisible());
        testsupport::deliverPostedEvents();   // the announcement comes once the closing event is over

        const qsizetype onBox = std::count_if(events_.cbegin(), events_.cend(), [](const Heard& h) {
            return h.type == QAccessible::Focus && h.role == QAccessible::ComboBox && h.name == QStringLiteral("Seçiniz");
        });
        QCOMPARE(onBox, qsizetype(backToBox ? 1 : 0));
        // The box's is the last focus announced (a press on a line focuses
        // that line first).
        const auto last = std::find_if(events_.crbegin(), events_.crend(),
                                       [](const Heard& h) { return h.type == QAccessible::Focus; });
        QVERIFY(backToBox ? last != events_.crend() && last->role == QAccessible::ComboBox : last == events_.crend());
        QCOMPARE(box->hasFocus(), backToBox);
        if (!backToBox)
            QVERIFY(window.DBMemo1()->hasFocus());
    }

    // The memo says "editable" wherever a key would change the description,
    // before any key; an edit made through its interface starts the row's
    // edit as typing does.
    void memoTellsWhetherItEdits_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("readOnlyFile");
        QTest::addColumn<bool>("editable");
        for (const TopicMember& m : kTopicMembers)
            QTest::newRow(m.objectName) << QString::fromLatin1(m.objectName) << false << !m.memoReadOnly;
        QTest::newRow("kronof, read-only file") << QStringLiteral("kronof") << true << false;
    }
    void memoTellsWhetherItEdits()
    {
        QFETCH(QString, member);
        QFETCH(bool, readOnlyFile);
        QFETCH(bool, editable);
        TestDatabase db(testsupport::contentSchemaWithRows());
        if (readOnlyFile)
            QFile::setPermissions(db.path(), QFileDevice::ReadOwner);
        auto module = std::make_unique<TDataModule2>(db.path());
        DataModule2 = module.get();
        module->build();
        {
            TopicWindow window(topicMember(member.toLatin1().constData()));
            window.build();
            QAccessibleInterface* memo = iface(window.DBMemo1());
            QCOMPARE(memo->role(), QAccessible::EditableText);
            QCOMPARE(memo->text(QAccessible::Name), QStringLiteral("Açıklama"));
            QCOMPARE(memo->state().editable, editable);
            QCOMPARE(memo->state().readOnly, !editable);
            QVERIFY(memo->state().multiLine);
            const QString before = textOf(memo);
            QVERIFY(before.endsWith(QStringLiteral(" hakkında.")));

            memo->editableTextInterface()->insertText(0, QStringLiteral("Yeni "));
            Cursor* c = module->dataSource(QLatin1String(topicMember(member.toLatin1().constData()).dataSource))->cursor();
            QCOMPARE(c->state() == Cursor::State::Edit, editable);
            QCOMPARE(window.DBMemo1()->toPlainText(), editable ? QStringLiteral("Yeni ") + before : before);
        }
        DataModule2 = nullptr;
        module.reset();
        QFile::setPermissions(db.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Windows are frames, or modal dialogs while shown modally; while one is,
    // the other windows' buttons are not enabled and cannot be pressed. The
    // flat picture buttons are named by their hint or caption and never
    // focusable.
    void windowsAndButtons()
    {
        Module m(testsupport::contentSchemaWithRows());
        Form main;
        auto* band = new BandButton(QStringLiteral("Kronoloji"), &main);
        auto* march = new FlatButton(&main);
        march->setToolTip(QStringLiteral("Mehter marşını çal"));
        auto* bar = new StatusBar(&main);
        bar->setPanels({{100, QStringLiteral("bir")}, {0, QStringLiteral("iki")}});
        bar->setGeometry(0, 50, 300, 20);
        main.setWindowTitle(QStringLiteral("Kestuva Tarihi"));
        main.resize(300, 100);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TopicWindow topic(topicMember("kronof"));
        topic.build();

        QCOMPARE(iface(&main)->role(), QAccessible::Window);
        QCOMPARE(iface(march)->role(), QAccessible::Button);
        QCOMPARE(iface(march)->text(QAccessible::Name), QStringLiteral("Mehter marşını çal"));
        QVERIFY(!iface(march)->state().focusable);
        QCOMPARE(iface(topic.SpeedButton1)->text(QAccessible::Name), QStringLiteral("Geri"));
        QVERIFY(!iface(topic.SpeedButton1)->state().focusable);
        QCOMPARE(iface(bar)->role(), QAccessible::StatusBar);
        QCOMPARE(iface(bar)->childCount(), 2);
        QCOMPARE(iface(bar)->child(1)->text(QAccessible::Name), QStringLiteral("iki"));
        QCOMPARE(iface(topic.Panel1)->role(), QAccessible::Pane);

        int clicks = 0;
        connect(band, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // What is told while the topic window is shown modally.
        bool active = false, dialog = false, modal = false, bandOff = false, marchOff = false, ownOn = false,
             pressed = true;
        QTimer::singleShot(0, &topic, [&] {
            active = QTest::qWaitForWindowActive(&topic);
            dialog = iface(&topic)->role() == QAccessible::Dialog;
            modal = iface(&topic)->state().modal;
            bandOff = iface(band)->state().disabled;
            marchOff = iface(march)->state().disabled;
            ownOn = !iface(topic.SpeedButton2)->state().disabled;
            // A press that is taken pushes the button down at once and clicks
            // it a moment later.
            iface(band)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            pressed = band->isDown();
            topic.close();
        });
        events_.clear();
        topic.showModal();
        // Told twice: when the showing began and when it ended.
        QCOMPARE(std::count_if(events_.cbegin(), events_.cend(),
                               [](const Heard& h) { return h.type == QAccessible::StateChanged && h.name == QStringLiteral("Kronoloji"); }),
                 2);
        QVERIFY(active);
        QVERIFY(dialog);
        QVERIFY(modal);
        QVERIFY(bandOff);
        QVERIFY(marchOff);
        QVERIFY(ownOn);
        QVERIFY(!pressed);
        QCOMPARE(clicks, 0);
        QCOMPARE(iface(&topic)->role(), QAccessible::Window);
        QVERIFY(!iface(band)->state().disabled);
        iface(band)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(band->isDown());
        QTRY_COMPARE(clicks, 1);
    }
};

KESTUVA_TEST_MAIN(AccessibleTest)
#include "tst_accessible.moc"

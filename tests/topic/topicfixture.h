// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "datamodule.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "lookupbox.h"
#include "testsupport.h"
#include "topicwindow.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// A data module on a fresh database and one topic window built on it, as the
// window set makes them.
class TopicFixture {
public:
    // `beforeOpening` may change the file before the data module opens it.
    TopicFixture(const QString& sql, const TopicMember& member,
                 const std::function<void(const QString& path)>& beforeOpening = {})
        : db(sql)
    {
        if (beforeOpening)
            beforeOpening(db.path());
        module = std::make_unique<TDataModule2>(db.path());
        DataModule2 = module.get();
        module->build();
        module->os.settle();   // as the event loop does once the file's image is complete
        window = std::make_unique<TopicWindow>(member);
        window->build();
    }
    ~TopicFixture()
    {
        window.reset();
        DataModule2 = nullptr;
        module.reset();
    }

    Cursor* cursor() const { return DataModule2->dataSource(QLatin1String(window->member().dataSource))->cursor(); }
    int recNo() const { return cursor()->recNo(); }
    DBLookupComboBox* box() const { return window->DBLookupComboBox1; }
    DBLookupList* list() const { return window->DBLookupComboBox1->list(); }
    DBMemo* memo() const { return window->DBMemo1(); }
    QString shownName() const { return window->DBText1->text(); }

    // Shows the window (not modally) and waits until it is active.
    bool show()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    testsupport::TestDatabase db;
    std::unique_ptr<TDataModule2> module;
    std::unique_ptr<TopicWindow> window;
};

// Runs `body` while `form` is shown modally, then closes the form. A failed
// check inside `body` ends it early; the caller checks QTest::currentTestFailed().
inline void whileShownModally(Form* form, const std::function<void()>& body)
{
    QTimer::singleShot(0, form, [form, &body] {
        if (QTest::qWaitForWindowActive(form))
            body();
        else
            QTest::qFail("window not active", __FILE__, __LINE__);
        form->close();
    });
    form->showModal();
}

// Types text into a widget one character (code point) at a time;
// QTest::keyClicks cannot send letters outside ASCII.
inline void typeText(QWidget* widget, const QString& text)
{
    for (char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

// One topic table with the given names (description "<name> hakkında.").
inline QString topicRows(const char* table, const char* nameColumn, const QStringList& names)
{
    QString sql = testsupport::contentSchema();
    for (const QString& name : names) {
        QString quoted = name;
        quoted.replace(u'\'', QStringLiteral("''"));
        sql += QStringLiteral("INSERT INTO %1 (%2, ACIKLAMA) VALUES ('%3', '%3 hakkında.');")
                   .arg(QLatin1String(table), QLatin1String(nameColumn), quoted);
    }
    return sql;
}

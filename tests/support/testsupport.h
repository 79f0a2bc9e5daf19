// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "application.h"
#include "testdatabase.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// Runs a QtTest class inside the program's application object, offscreen unless
// QT_QPA_PLATFORM says otherwise.
#define KESTUVA_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv)             \
    {                                           \
        testsupport::prepareEnvironment();      \
        KApplication app(argc, argv);           \
        TestClass test;                         \
        QTEST_SET_MAIN_SOURCE_PATH              \
        return QTest::qExec(&test, argc, argv); \
    }

namespace testsupport {

void prepareEnvironment();

// The windows of one class that the application owns now, oldest first.
template <class Window>
QList<Window*> ownedWindows()
{
    QList<Window*> list;
    for (QObject* o : KApplication::instance()->ownedObjects())
        if (auto* w = qobject_cast<Window*>(o))
            list.append(w);
    return list;
}

// One message box as the code under test showed it.
struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;   // button texts, in order
    QString defaultButton;
};

// Answers every message box the program asks while it lives, in place of the
// user (no box is shown), and records it. By default each box is answered
// with its default button (Enter); a test can set `answer` to pick a button
// by its text.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    QList<Box> boxes;
    std::function<QString(const Box&)> answer;
};

// Delivers every event posted so far to this thread, and the events those
// post in turn (to a depth of `rounds`): after it, a queued report that an
// action would have made has been made. For showing that nothing happened,
// in place of waiting a while.
void deliverPostedEvents(int rounds = 3);

// Runs `inside` once the next window shown modally is up, inside its modal
// showing, then closes that window; `seen` tells which window it was. Seen by
// the window's Show event, not looked for. Whatever is still waiting is
// dropped by cancelWhileModal() (a test's cleanup, after a failed case).
void whileModal(const std::function<void(QWidget* modal)>& inside, QPointer<QWidget>* seen = nullptr);
void cancelWhileModal();
}

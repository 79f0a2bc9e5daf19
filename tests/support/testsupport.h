#pragma once

#include "application.h"
#include "testdatabase.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// Runs a QtTest class inside the program's application object, offscreen unless
// QT_QPA_PLATFORM says otherwise.
#define KESTUVA_TEST_MAIN(TestClass)                                   \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        testsupport::prepareEnvironment();                             \
        KApplication app(argc, argv);                                  \
        TestClass test;                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&test, argc, argv);                        \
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

// Answers every message box that opens while it lives, and records it. By
// default each box is answered with its default button (Enter); a test can
// set `answer` to pick a button by its text.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    QList<Box> boxes;
    std::function<QString(const Box&)> answer;

private:
    struct Impl;
    Impl* d;
};

}

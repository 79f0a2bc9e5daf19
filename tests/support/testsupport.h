#pragma once

#include "application.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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

// A database file in a temporary folder, made from SQL text.
class TestDatabase {
public:
    explicit TestDatabase(const QString& sql = QString());
    QString path() const { return dir_.filePath(QStringLiteral("kestuva.dat")); }
    QString folder() const { return dir_.path(); }
    // Runs SQL on the file through a second connection (another program).
    void exec(const QString& sql) const;
    // Reads one value through a second connection (null -> invalid QVariant).
    QVariant value(const QString& sql) const;

private:
    QTemporaryDir dir_;
};

// Where one row of a table lies in a database file, found by page arithmetic
// (for a table whose rows all lie on its root page): byte offsets in the file
// of that leaf page, of the number of the row's first overflow page (-1 when
// the row has none) and of its overflow pages, in chain order.
struct RowPlace {
    int pageSize = 0;
    qint64 leaf = -1;
    qint64 overflowPointer = -1;
    QList<qint64> overflow;
};
RowPlace rowPlace(const QString& path, const QString& table, qint64 rowid);
// Overwrites `count` bytes of the file from `offset` on with 0xA5, as a
// damaged disk might.
void damage(const QString& path, qint64 offset, qint64 count);

// The eight content tables with their columns (declared types as the demo uses).
QString contentSchema();
// contentSchema() plus a few rows in every table.
QString contentSchemaWithRows();

}

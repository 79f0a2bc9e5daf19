// The importer's child process and what its parent makes of every way the
// child can end. Each case runs the parent in a process of its own, since an
// interrupt ends the parent itself.

#include "childrun.h"
#include "targetfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

struct Outcome {
    bool exited = false;
    int status = -1; // exit status, or the signal that ended the parent
    QString err;
};

// Runs runInChild(convert) in a forked parent whose standard error goes to a
// file, and waits for that parent.
Outcome supervise(const QString& folder, const std::function<int(const std::string&)>& convert)
{
    const QString errPath = folder + QStringLiteral("/../stderr.txt");
    const std::string target = (folder + QStringLiteral("/kestuva.dat")).toStdString();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = fork();
    if (parent == 0) {
        std::FILE* err = std::freopen(errPath.toLocal8Bit().constData(), "w", stderr);
        if (!err)
            std::_Exit(99);
        TargetFile::watchSignals();
        const int status = runInChild([&] { return convert(target); }, "source.mdb", target);
        std::fflush(stderr);
        std::_Exit(status);
    }
    int status = 0;
    waitpid(parent, &status, 0);
    Outcome o;
    o.exited = WIFEXITED(status);
    o.status = o.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    QFile f(errPath);
    if (f.open(QIODevice::ReadOnly))
        o.err = QString::fromUtf8(f.readAll());
    f.remove();
    return o;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Starts the new file, as the conversion does, and leaves it unfinished.
void startFile(const std::string& target)
{
    static TargetFile* file = nullptr; // never destroyed: the child ends abruptly
    file = new TargetFile(target, TargetFile::Existing::Refuse);
    std::FILE* f = std::fopen(file->tempPath().c_str(), "w");
    std::fputs("half a database", f);
    std::fclose(f);
    std::FILE* journal = std::fopen((file->tempPath() + "-journal").c_str(), "w");
    std::fclose(journal);
}

} // namespace

class TestChildRun : public QObject {
    Q_OBJECT
private slots:
    void ownEnd_data();
    void ownEnd();
    void abnormalEnd_data();
    void abnormalEnd();
    void interruptGoesToTheChild_data();
    void interruptGoesToTheChild();
};

void TestChildRun::ownEnd_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("converted") << 0;
    QTest::newRow("refused, with its message") << 1;
}

// A child that ends on its own has said all there is: its status is the
// result, and the parent adds nothing.
void TestChildRun::ownEnd()
{
    QFETCH(int, status);
    QTemporaryDir top;
    QVERIFY(QDir(top.path()).mkdir(QStringLiteral("f")));
    const QString folder = top.filePath(QStringLiteral("f"));
    const Outcome o = supervise(folder, [status](const std::string&) { return status; });
    QVERIFY(o.exited);
    QCOMPARE(o.status, status);
    QCOMPARE(o.err, QString());
}

void TestChildRun::abnormalEnd_data()
{
    QTest::addColumn<int>("how"); // a signal, or -N: exit(N) without a message
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("why");

    QTest::newRow("segmentation fault") << int(SIGSEGV) << false << "it stopped with SIGSEGV";
    QTest::newRow("bus error") << int(SIGBUS) << false << "it stopped with SIGBUS";
    QTest::newRow("abort") << int(SIGABRT) << false << "it stopped with SIGABRT";
    QTest::newRow("killed") << int(SIGKILL) << false << "it stopped with SIGKILL";
    QTest::newRow("exit without a word") << -1 << false << "it quit with status 1";
    QTest::newRow("exit 0 without a word") << 0 - 256 << false << "it quit with status 0";
    QTest::newRow("crash, an old target kept") << int(SIGSEGV) << true << "it stopped with SIGSEGV";
}

// However the child ends before it has finished, the unfinished file and its
// journal go, the source is named as damaged and the status is 1.
void TestChildRun::abnormalEnd()
{
    QFETCH(int, how);
    QFETCH(bool, targetExists);
    QFETCH(QString, why);
    QTemporaryDir top;
    QVERIFY(QDir(top.path()).mkdir(QStringLiteral("f")));
    const QString folder = top.filePath(QStringLiteral("f"));
    if (targetExists) {
        QFile old(folder + QStringLiteral("/kestuva.dat"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }

    const Outcome o = supervise(folder, [how, targetExists](const std::string& target) {
        // With an old target, the child starts its file beside it under another name.
        startFile(targetExists ? target + ".new" : target);
        // (_Exit: the end of exit() without its handlers, which in a forked
        // copy of this test would run the leak checker of a sanitizer build)
        if (how == -256)
            std::_Exit(0);
        if (how < 0)
            std::_Exit(-how);
        std::signal(how, SIG_DFL);
        std::raise(how);
        return 0;
    });
    QVERIFY(o.exited);
    QCOMPARE(o.status, 1);
    QVERIFY2(o.err.startsWith(QStringLiteral("kestuva-import: The file 'source.mdb' is damaged: "
                                             "the Jet reader could not read it (")
                              + why + QStringLiteral(").\n")),
             qPrintable(o.err));
    QVERIFY2(o.err.endsWith(targetExists ? QStringLiteral("kestuva.dat' is left as it was.\n")
                                         : QStringLiteral("No new file was written.\n")),
             qPrintable(o.err));
    QCOMPARE(filesIn(folder), targetExists ? QStringList{QStringLiteral("kestuva.dat")} : QStringList());
}

void TestChildRun::interruptGoesToTheChild_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// An interrupt given to the parent alone reaches the child, which removes its
// file and says so; then the parent ends by the same signal, never before the
// child is gone.
void TestChildRun::interruptGoesToTheChild()
{
    QFETCH(int, sig);
    QTemporaryDir top;
    QVERIFY(QDir(top.path()).mkdir(QStringLiteral("f")));
    const QString folder = top.filePath(QStringLiteral("f"));
    const QString childGone = top.filePath(QStringLiteral("child-pid"));

    const Outcome o = supervise(folder, [sig, childGone](const std::string& target) {
        startFile(target);
        std::FILE* f = std::fopen(childGone.toLocal8Bit().constData(), "w");
        std::fprintf(f, "%d", int(getpid()));
        std::fclose(f);
        alarm(30); // a parent that does not pass the signal on fails the case, late
        kill(getppid(), sig);
        for (;;)
            pause();
        return 0;
    });
    QVERIFY(!o.exited);
    QCOMPARE(o.status, sig);
    QVERIFY2(o.err.contains(QStringLiteral("Interrupted")), qPrintable(o.err));
    QCOMPARE(filesIn(folder), QStringList());
    QFile pidFile(childGone);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pidFile.readAll().toInt());
    QVERIFY(child > 0);
    QCOMPARE(kill(child, 0), -1); // reaped by the parent before it ended
}

QTEST_GUILESS_MAIN(TestChildRun)
#include "tst_childrun.moc"

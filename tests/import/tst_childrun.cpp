// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The importer's child process and what its parent makes of every way the
// child can end. Each case runs the parent in a process of its own, since an
// interrupt ends the parent itself.

#include "childrun.h"
#include "targetfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>

namespace {

struct Outcome {
    bool exited = false;
    int status = -1;   // exit status, or the signal that ended the parent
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

// Where install() is stopped, and how, in the child of interruptWhileInstalling.
TargetFile::Step g_stopAt = TargetFile::Step::Start;
int g_stopSignal = 0;
bool g_toParent = false;   // the interrupt goes to the parent, which passes it on

void stopHere(TargetFile::Step step)
{
    if (step != g_stopAt)
        return;
    if (!g_toParent) {
        raise(g_stopSignal);
        return;
    }
    kill(getppid(), g_stopSignal);
    // Unless held back, the signal passed on ends this process here.
    sigset_t held;
    sigprocmask(SIG_BLOCK, nullptr, &held);
    if (sigismember(&held, g_stopSignal)) {
        // Held back: it arrives when install() lets interrupts through again.
        for (sigset_t pending; sigpending(&pending) == 0 && !sigismember(&pending, g_stopSignal);)
            usleep(1000);
        return;
    }
    alarm(30);
    for (;;)
        pause();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Starts the new file, as the conversion does, and leaves it unfinished.
void startFile(const std::string& target)
{
    static TargetFile* file = nullptr;   // never destroyed: the child ends abruptly
    file = new TargetFile(target, TargetFile::Existing::Refuse);
    std::FILE* f = std::fopen(file->tempPath().c_str(), "w");
    std::fputs("half a database", f);
    std::fclose(f);
    std::FILE* journal = std::fopen((file->tempPath() + "-journal").c_str(), "w");
    std::fclose(journal);
}

}   // namespace

class TestChildRun : public QObject {
    Q_OBJECT
private slots:
    void ownEnd_data();
    void ownEnd();
    void abnormalEnd_data();
    void abnormalEnd();
    void interruptGoesToTheChild_data();
    void interruptGoesToTheChild();
    void interruptWhileInstalling_data();
    void interruptWhileInstalling();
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
    QTest::addColumn<int>("how");   // a signal, or -N: exit(N) without a message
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

// Under ThreadSanitizer a handled signal does not take its course as it does
// in the program: ThreadSanitizer runs handlers only at points of its own. A
// parent waiting in read() for its child's report never passed a SIGTERM on
// (the case hung until its time ran out), and a child whose handler raised
// its signal again did not end by it. What happens on an interrupt is tested
// in the normal and AddressSanitizer builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsHeldBack = true;
#else
constexpr bool kSignalsHeldBack = false;
#endif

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
    if (kSignalsHeldBack)
        QSKIP("ThreadSanitizer holds handled signals back (see kSignalsHeldBack)");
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
        alarm(30);   // a parent that does not pass the signal on fails the case, late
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
    QCOMPARE(kill(child, 0), -1);   // reaped by the parent before it ended
}

void TestChildRun::interruptWhileInstalling_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("toParent");
    QTest::addColumn<bool>("oldTarget");
    QTest::addColumn<bool>("installed");   // what must be on disk afterwards
    QTest::addColumn<QString>("message");

    using S = TargetFile::Step;
    const QString kept = QStringLiteral("Interrupted. No new file was written; '%1' is left as it "
                                        "was, and no backup was made.");
    const QString done = QStringLiteral("Interrupted after the conversion was complete: '%1' is "
                                        "the new database; the old file is kept as '%1.bak'.");
    const struct {
        const char* name;
        S step;
        bool installed;
    } steps[] = {
        {"start", S::Start, false},
        {"flushed", S::Flushed, false},
        {"old file moved aside", S::OldMovedAside, true},
        {"new file in place", S::NewInPlace, true},
        {"reported", S::Reported, true},
        {"done", S::Done, true},
    };
    for (const auto& st : steps) {
        for (const auto& [sig, toParent, how] :
             {std::tuple{int(SIGINT), false, "SIGINT"}, std::tuple{int(SIGTERM), true, "SIGTERM to the parent"}}) {
            QTest::addRow("%s, %s", st.name, how)
                << int(st.step) << sig << toParent << true << st.installed
                << (st.installed ? done : kept);
        }
    }
    QTest::newRow("start, SIGINT, no old target")
        << int(S::Start) << int(SIGINT) << false << false << false
        << QStringLiteral("Interrupted. No new file was written.");
    QTest::newRow("new file in place, SIGINT, no old target")
        << int(S::NewInPlace) << int(SIGINT) << false << false << true
        << QStringLiteral("Interrupted after the conversion was complete: '%1' is the new database.");

    // Killed outright: the parent finishes or undoes what the child left.
    QTest::newRow("flushed, killed") << int(S::Flushed) << int(SIGKILL) << false << true << false
                                     << QStringLiteral("'%1' is left as it was.");
    QTest::newRow("old file moved aside, killed")
        << int(S::OldMovedAside) << int(SIGKILL) << false << true << false
        << QStringLiteral("'%1' is left as it was.");
    QTest::newRow("new file in place, killed")
        << int(S::NewInPlace) << int(SIGKILL) << false << true << true
        << QStringLiteral("'%1' is the new database; the old file is kept as '%1.bak'; the "
                          "conversion stopped only after that.");
    QTest::newRow("reported, killed")
        << int(S::Reported) << int(SIGKILL) << false << true << true
        << QStringLiteral("'%1' is the new database; the old file is kept as '%1.bak'; the "
                          "conversion stopped only after that.");
}

// An interrupt or a kill at each step of putting the new file in place:
// afterwards either the old file is in place and there is no backup, or the
// new one is in place and the old one, a file of its own, is the backup; and
// the message says which. Each case runs many times.
void TestChildRun::interruptWhileInstalling()
{
    QFETCH(int, step);
    QFETCH(int, sig);
    QFETCH(bool, toParent);
    QFETCH(bool, oldTarget);
    QFETCH(bool, installed);
    QFETCH(QString, message);
    if (sig != SIGKILL && kSignalsHeldBack)
        QSKIP("ThreadSanitizer holds handled signals back (see kSignalsHeldBack)");

    for (int run = 0; run < 30; ++run) {
        QTemporaryDir top;
        QVERIFY(QDir(top.path()).mkdir(QStringLiteral("f")));
        const QString folder = top.filePath(QStringLiteral("f"));
        const QString target = folder + QStringLiteral("/kestuva.dat");
        if (oldTarget) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old file");
        }
        g_stopAt = TargetFile::Step(step);
        g_stopSignal = sig;
        g_toParent = toParent;
        const Outcome o = supervise(folder, [](const std::string& path) {
            auto* file = new TargetFile(path, TargetFile::Existing::Replace);   // the child ends abruptly
            std::FILE* f = std::fopen(file->tempPath().c_str(), "w");
            std::fputs("the new file", f);
            std::fclose(f);
            TargetFile::setStepHook(stopHere);
            file->install();
            return 0;
        });
        const bool diedBySignal = !o.exited;
        QCOMPARE(diedBySignal, !installed && sig != SIGKILL);
        QCOMPARE(o.status, installed ? 0 : sig == SIGKILL ? 1
                                                          : sig);
        QVERIFY2(o.err.contains(QString(message).replace(QStringLiteral("%1"), target)), qPrintable(o.err));

        QStringList expected;
        if (installed || oldTarget)
            expected << QStringLiteral("kestuva.dat");
        if (installed && oldTarget)
            expected << QStringLiteral("kestuva.dat.bak");
        QCOMPARE(filesIn(folder), expected);
        QCOMPARE(contents(target), installed ? QByteArray("the new file") : oldTarget ? QByteArray("the old file")
                                                                                      : QByteArray("(none)"));
        if (installed && oldTarget) {
            QCOMPARE(contents(target + QStringLiteral(".bak")), QByteArray("the old file"));
            QCOMPARE(QFileInfo(target + QStringLiteral(".bak")).isSymLink(), false);
            struct stat st {};
            QCOMPARE(stat(QFile::encodeName(target + QStringLiteral(".bak")).constData(), &st), 0);
            QCOMPARE(int(st.st_nlink), 1);   // not a second name of the new file
        }
    }
}

QTEST_GUILESS_MAIN(TestChildRun)
#include "tst_childrun.moc"

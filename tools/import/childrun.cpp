// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "childrun.h"

#include "importerror.h"
#include "targetfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// It stays -1 outside the child, where send() ignores it, so ChildReport calls there do nothing.
// The child sets it to the pipe's write end.
int ChildReport::fd_ = -1;

namespace {

// The pid of the running child, or 0 when there is none. It is cleared after waitpid, so passOn
// never signals a pid that has already been reaped.
volatile std::sig_atomic_t g_child = 0;

// Once installed, the handler replaces the default action, so an interrupt arriving while g_child
// is 0 is simply dropped.
extern "C" void passOn(int sig)
{
    if (g_child > 0)
        kill(pid_t(g_child), sig);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Writes the line and a newline, retrying partial writes and EINTR. Any other error, or a zero
// write, drops the rest silently, and the parent then misses that line.
void send(int fd, const std::string& line)
{
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// lstat tests the name itself: a symbolic link counts even when what it points to is gone.
bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// SIGSEGV comes back as "SEGV" and is shown as "SIGSEGV"; a number with no abbreviation is shown
// as "signal n".
std::string signalName(int sig)
{
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

}   // namespace

void ChildReport::tempFileCreated(const std::string& path, const std::string& replaced)
{
    send(fd_, "T" + path);
    send(fd_, "P" + replaced);
}
void ChildReport::backupStarted(const std::string& backup) { send(fd_, "B" + backup); }
void ChildReport::installed(const std::string& backup) { send(fd_, "I" + backup); }
void ChildReport::finished() { send(fd_, "F"); }

int runInChild(const std::function<int()>& convert, const std::string& source,
               const std::string& target)
{
    int report[2];
    // O_CLOEXEC keeps any program started from either process from holding the write end, which
    // would stop the parent's read from ever seeing end-of-file.
    if (pipe2(report, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "kestuva-import: No process could be started to read the file: %s.\n",
                     std::strerror(errno));
        return 1;
    }
    // Interrupts wait until the parent passes them on, so that none can end
    // it while the child goes on alone.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (int sig : kInterrupts)
        sigaddset(&interrupts, sig);
    // The child inherits this mask, so it stays blocked there too until watchSignals has set the
    // child's own handlers.
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    // Flushing before fork keeps buffered output from being printed by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "kestuva-import: No process could be started to read the file: %s.\n",
                     std::strerror(errno));
        // On failure, the mask and the pipe are put back as they were.
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        close(report[0]);
        close(report[1]);
        return 1;
    }
    if (child == 0) {
        close(report[0]);
        ChildReport::fd_ = report[1];
        // Ctrl-C and the like are the child's own (it removes its file and
        // says so); a crash is the parent's to report.
        TargetFile::watchSignals();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        const int status = convert();
        std::fflush(stdout);
        std::fflush(stderr);
        ChildReport::finished();
        // _Exit skips static destructors and atexit handlers, so stdio is flushed explicitly
        // above; F is sent after the flush, so it means the child's own message is already out.
        std::_Exit(status);
    }

    // The parent's copy of the write end must be closed, or the read below would never return 0.
    close(report[1]);
    // g_child is set before the handlers go in, so the first forwarded interrupt already has a
    // target.
    g_child = child;
    for (int sig : kInterrupts) {
        struct sigaction action {};
        action.sa_handler = passOn;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
    // Interrupts that arrived while blocked are delivered now, and forwarded.
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    std::string temp;
    // Stays the target itself if the child never sends a P line.
    std::string replaced = target;
    std::string backup;   // announced; made only if the child said so, or found on disk
    bool installed = false;
    bool finished = false;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line[0] == 'T')
                temp = line.substr(1);
            else if (!line.empty() && line[0] == 'P')
                replaced = line.substr(1);
            else if (!line.empty() && line[0] == 'B')
                backup = line.substr(1);
            else if (!line.empty() && line[0] == 'I') {
                installed = true;
                backup = line.substr(1);
            } else if (line == "F")
                finished = true;
        }
    }
    close(report[0]);

    int status = 0;
    // The loop retries when passOn interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;

    // The child's status is trusted only with F. An exit without F, such as libmdb calling exit(),
    // falls through to the damage report.
    if (WIFEXITED(status) && finished)
        return WEXITSTATUS(status);

    // The target gone and the backup present means the rename finished: move it back. Both names
    // on one inode means the old file is linked under both names: drop the backup name. Both
    // present and the temp gone means the new file was installed. Otherwise the backup is
    // forgotten, so no message names it.
    if (!installed && !backup.empty()) {
        // Stopped while the old file was being renamed to its backup name.
        struct stat targetStat {
        }, backupStat{};
        const bool haveTarget = lstat(replaced.c_str(), &targetStat) == 0;
        const bool haveBackup = lstat(backup.c_str(), &backupStat) == 0;
        if (!haveTarget && haveBackup) {
            std::rename(backup.c_str(), replaced.c_str());   // the old file back in place
        } else if (haveTarget && haveBackup && targetStat.st_ino == backupStat.st_ino
                   && targetStat.st_dev == backupStat.st_dev) {
            unlink(backup.c_str());   // a second name of the old file, half-way
        } else if (haveTarget && haveBackup && !temp.empty() && !exists(temp)) {
            installed = true;   // the new file had taken its place
        }
        if (!installed)
            backup.clear();
    }
    if (installed) {
        // A child killed by one of the four interrupts has already printed its own account.
        const bool interrupted = WIFSIGNALED(status)
            && std::find(std::begin(kInterrupts), std::end(kInterrupts), WTERMSIG(status))
                != std::end(kInterrupts);
        // An interrupted child has said so itself, and what is on disk.
        if (!interrupted)
            std::fprintf(stderr, "kestuva-import: %s is the new database%s; the conversion stopped "
                                 "only after that.\n",
                         inQuotes(target).c_str(),
                         backup.empty() ? "" : ("; the old file is kept as " + inQuotes(backup)).c_str());
        return 0;
    }

    // Removes the temp file and the "-journal" file that SQLite may keep beside it.
    if (!temp.empty()) {
        unlink(temp.c_str());
        unlink((temp + "-journal").c_str());
    }

    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        for (int interrupt : kInterrupts) {
            if (sig == interrupt) {   // the child has said so; end the same way
                // With the default action restored, raising the signal ends the parent by that
                // same signal, so its caller sees the interrupt; return 1 is reached only if that
                // does not end the process.
                std::signal(sig, SIG_DFL);
                std::raise(sig);
                return 1;
            }
        }
    }
    // For example "it stopped with SIGSEGV" or "it quit with status 3".
    const std::string how = WIFSIGNALED(status)
        ? "it stopped with " + signalName(WTERMSIG(status))
        : "it quit with status " + std::to_string(WEXITSTATUS(status));
    std::fprintf(stderr,
                 "kestuva-import: The file %s is damaged: the Jet reader could not read it (%s).\n",
                 inQuotes(source).c_str(), how.c_str());
    // Checks whether the old target is still there or none ever existed.
    std::fprintf(stderr, "kestuva-import: %s\n",
                 exists(target) ? (inQuotes(target) + " is left as it was.").c_str()
                                : "No new file was written.");
    return 1;
}

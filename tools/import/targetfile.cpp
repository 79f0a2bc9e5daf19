// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "targetfile.h"

#include "childrun.h"
#include "importerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// What a signal handler may touch: fixed buffers, flags and a descriptor.
char g_temp[4096];
char g_target[4096];
char g_backup[4096];
volatile std::sig_atomic_t g_haveTemp = 0;
volatile std::sig_atomic_t g_haveTarget = 0;
volatile std::sig_atomic_t g_targetExisted = 0;
volatile std::sig_atomic_t g_installed = 0;
volatile std::sig_atomic_t g_messageFd = STDERR_FILENO;
void (*g_stepHook)(TargetFile::Step) = nullptr;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                               SIGXCPU, SIGVTALRM, SIGPROF};

void say(const char* text)
{
    [[maybe_unused]] const auto written = write(g_messageFd, text, std::strlen(text));
}

// Ctrl-C, SIGTERM, SIGHUP and the like: the temporary file goes at once, and
// the message says what is on disk; then the signal takes its course. (A
// crash is left to the parent process, which removes the file and reports it.)
extern "C" void onSignal(int sig)
{
    if (g_installed) {
        say("\nkestuva-import: Interrupted after the conversion was complete: '");
        say(g_target);
        say("' is the new database");
        if (g_backup[0]) {
            say("; the old file is kept as '");
            say(g_backup);
            say("'");
        }
        say(".\n");
    } else {
        if (g_haveTemp)
            unlink(g_temp);
        g_haveTemp = 0;
        say("\nkestuva-import: Interrupted. No new file was written");
        if (g_haveTarget && g_targetExisted) {
            say("; '");
            say(g_target);
            say("' is left as it was, and no backup was made");
        }
        say(".\n");
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void setHandler(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

std::string errorText() { return std::strerror(errno); }

std::string folderOf(const std::string& path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void copyForSignal(char (&buffer)[4096], const std::string& text)
{
    const std::size_t n = std::min(text.size(), sizeof buffer - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Where a chain of symbolic links ends (the last name, whether it exists or
// not); `path` itself when it is no link.
std::string followLinks(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string buffer(4096, '\0');
        const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || std::size_t(n) >= buffer.size())
            throw ImportError("The link " + inQuotes(path) + " cannot be read: " + errorText());
        buffer.resize(std::size_t(n));
        current = buffer[0] == '/' ? buffer : folderOf(current) + "/" + buffer;
    }
    throw ImportError(inQuotes(path) + " is a chain of links that does not end");
}

void syncFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && fsync(fd) == 0;
    const std::string reason = errorText();
    if (fd >= 0)
        close(fd);
    if (!ok)
        throw ImportError("The new database " + inQuotes(path) + " could not be flushed to disk: "
                          + reason);
}

// Makes the new names durable; some file systems refuse fsync on a folder,
// and the file itself is already on disk, so this one may fail quietly.
void syncFolder(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Gives `from` the name `to` unless `to` exists: atomically where the file
// system can, else by a hard link (the old name then goes), else by checking
// first.
bool renameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw ImportError("The file " + inQuotes(from) + " could not be named " + inQuotes(to) + ": "
                          + errorText());
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (exists(to))
        return false;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw ImportError("The file " + inQuotes(from) + " could not be named " + inQuotes(to) + ": "
                          + errorText());
    return true;
}

void step(TargetFile::Step s)
{
    if (g_stepHook)
        g_stepHook(s);
}

// Holds back the interrupts while it lives; one that came meanwhile arrives
// when it ends.
class InterruptsHeld {
public:
    InterruptsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kInterrupts)
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

}   // namespace

void TargetFile::watchSignals()
{
    for (int sig : kInterrupts)
        setHandler(sig, onSignal);
    // Past a file-size limit a write must fail, not kill the process; so must
    // progress lines sent to a reader that has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void TargetFile::setSignalMessageFd(int fd) { g_messageFd = fd; }

void TargetFile::announce(const std::string& target)
{
    struct stat st {};
    copyForSignal(g_target, target);
    g_targetExisted = stat(target.c_str(), &st) == 0;
    g_haveTarget = 1;
}

void TargetFile::setStepHook(void (*hook)(Step)) { g_stepHook = hook; }

TargetFile::TargetFile(const std::string& target, Existing existing)
    : target_(target), path_(followLinks(target)), existing_(existing)
{
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) {
        existed_ = true;
        if (S_ISDIR(st.st_mode))
            throw ImportError(inQuotes(target) + " is a folder: name the new database file itself");
        if (!S_ISREG(st.st_mode))
            throw ImportError(inQuotes(target) + " is not a regular file and is left as it is");
        if (existing == Existing::Refuse)
            throw ImportError(inQuotes(target) + " already exists and is left as it is. Give --replace "
                                                 "to replace it (the old file is then kept as a backup), or name "
                                                 "another file");
    }
    const std::string folder = folderOf(path_);
    struct stat folderStat {};
    if (stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        throw ImportError("The folder " + inQuotes(folder) + " does not exist");

    std::string pattern = folder + "/." + std::filesystem::path(path_).filename().string()
        + ".converting-XXXXXX";
    if (pattern.size() >= sizeof g_temp || path_.size() + 8 >= sizeof g_backup)
        throw ImportError("The path " + inQuotes(target) + " is too long");
    // From its making to its being known to the signal handler (and to
    // the parent), the temporary file must not be left by an interrupt.
    InterruptsHeld held;
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw ImportError("No file can be written in the folder " + inQuotes(folder) + ": "
                          + errorText());
    // The new file gets the old one's permissions, or the usual ones.
    mode_t mode = 0;
    if (existed_) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    close(fd);

    temp_ = pattern;
    copyForSignal(g_temp, temp_);
    copyForSignal(g_target, path_);
    g_backup[0] = '\0';
    g_targetExisted = existed_;
    g_haveTarget = 1;
    g_haveTemp = 1;
    ChildReport::tempFileCreated(temp_, path_);
}

TargetFile::~TargetFile()
{
    if (!installed_ && !temp_.empty()) {
        g_haveTemp = 0;
        unlink(temp_.c_str());
        unlink((temp_ + "-journal").c_str());
    }
}

std::string TargetFile::install()
{
    step(Step::Start);
    syncFile(temp_);
    step(Step::Flushed);
    const std::string folder = folderOf(path_);
    std::string backup;
    {
        InterruptsHeld held;
        if (renameNoReplace(temp_, path_)) {
            // no old file
        } else if (existing_ == Existing::Refuse) {
            throw ImportError(inQuotes(target_) + " appeared while converting and is left as it is");
        } else {
            // The old file itself goes to the first free backup name (never
            // a second name of the same file), then the new one takes its
            // place; the first step is undone when the second fails.
            for (int n = 1; n < 1000 && backup.empty(); ++n) {
                const std::string name = path_ + ".bak" + (n > 1 ? std::to_string(n) : "");
                ChildReport::backupStarted(name);
                if (!renameNoReplace(path_, name))
                    continue;
                backup = name;
                step(Step::OldMovedAside);
                if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
                    const std::string reason = errorText();
                    std::rename(backup.c_str(), path_.c_str());
                    throw ImportError("The new database could not replace " + inQuotes(target_)
                                      + ": " + reason);
                }
            }
            if (backup.empty())
                throw ImportError("No free name was found for a backup of " + inQuotes(target_));
        }
        installed_ = true;
        copyForSignal(g_backup, backup);
        g_haveTemp = 0;
        g_installed = 1;
        step(Step::NewInPlace);
        ChildReport::installed(backup);
        step(Step::Reported);
    }
    syncFolder(folder);
    step(Step::Done);
    return backup;
}

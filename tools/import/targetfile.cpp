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

// What a signal handler may touch: a fixed buffer, a flag and a descriptor.
char g_temp[4096];
volatile std::sig_atomic_t g_haveTemp = 0;
volatile std::sig_atomic_t g_messageFd = STDERR_FILENO;

void say(const char* text)
{
    [[maybe_unused]] const auto written = write(g_messageFd, text, std::strlen(text));
}

// Ctrl-C, SIGTERM, SIGHUP and the like: the temporary file goes at once, then
// the signal takes its course. (A crash is left to the parent process, which
// removes the file and reports it.)
extern "C" void onSignal(int sig)
{
    const bool removed = g_haveTemp && unlink(g_temp) == 0;
    g_haveTemp = 0;
    say("\nkestuva-import: Interrupted.\n");
    if (removed)
        say("kestuva-import: No new file was written.\n");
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

// Makes the new name durable; some file systems refuse fsync on a folder,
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
// system can, else by a hard link, else by checking first.
bool renameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw ImportError("The new database could not be named " + inQuotes(to) + ": " + errorText());
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (exists(to))
        return false;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw ImportError("The new database could not be named " + inQuotes(to) + ": " + errorText());
    return true;
}

} // namespace

void TargetFile::watchSignals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                    SIGVTALRM, SIGPROF})
        setHandler(sig, onSignal);
    // Past a file-size limit a write must fail, not kill the process; so must
    // progress lines sent to a reader that has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void TargetFile::setSignalMessageFd(int fd) { g_messageFd = fd; }

TargetFile::TargetFile(const std::string& target, Existing existing)
    : target_(target), existing_(existing)
{
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        existed_ = true;
        if (S_ISDIR(st.st_mode))
            throw ImportError(inQuotes(target) + " is a folder: name the new database file itself");
        if (existing == Existing::Refuse)
            throw ImportError(inQuotes(target) + " already exists and is left as it is. Give --replace "
                              "to replace it (the old file is then kept as a backup), or name "
                              "another file");
    }
    const std::string folder = folderOf(target);
    struct stat folderStat {};
    if (stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        throw ImportError("The folder " + inQuotes(folder) + " does not exist");

    std::string pattern = folder + "/." + std::filesystem::path(target).filename().string()
        + ".converting-XXXXXX";
    if (pattern.size() >= sizeof g_temp)
        throw ImportError("The path " + inQuotes(target) + " is too long");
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
    std::memcpy(g_temp, temp_.c_str(), temp_.size() + 1);
    g_haveTemp = 1;
    ChildReport::tempFileCreated(temp_);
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
    syncFile(temp_);
    const std::string folder = folderOf(target_);
    std::string backup;

    if (renameNoReplace(temp_, target_)) {
        // no old file
    } else if (existing_ == Existing::Refuse) {
        throw ImportError(inQuotes(target_) + " appeared while converting and is left as it is");
    } else {
        // Keep the old file under a free backup name, by a second hard link
        // where possible so that the target's name never goes missing.
        for (int n = 1; n < 1000 && backup.empty(); ++n) {
            const std::string name = target_ + ".bak" + (n > 1 ? std::to_string(n) : "");
            if (link(target_.c_str(), name.c_str()) == 0) {
                backup = name;
                if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
                    const std::string reason = errorText();
                    unlink(backup.c_str());
                    throw ImportError("The new database could not replace " + inQuotes(target_)
                                      + ": " + reason);
                }
            } else if (errno != EEXIST) {
                // No hard links here: rename the old file aside, then put the
                // new one in its place, and undo the first step on failure.
                if (!renameNoReplace(target_, name))
                    continue;
                backup = name;
                if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
                    const std::string reason = errorText();
                    std::rename(backup.c_str(), target_.c_str());
                    throw ImportError("The new database could not replace " + inQuotes(target_)
                                      + ": " + reason);
                }
            }
        }
        if (backup.empty())
            throw ImportError("No free name was found for a backup of " + inQuotes(target_));
    }
    installed_ = true;
    g_haveTemp = 0;
    ChildReport::installed();
    syncFolder(folder);
    return backup;
}

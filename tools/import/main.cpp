// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// kestuva-import: converts a content database in the Microsoft Jet format
// (Jet 3, Jet 4 or ACE) into the SQLite file that the program reads.

#include "childrun.h"
#include "conversion.h"
#include "importerror.h"
#include "jetsource.h"
#include "sqlitetarget.h"
#include "targetfile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Printed as is by -h or --help, before any other work.
constexpr const char* kHelp = R"(Usage: kestuva-import [--replace] [--quiet] SOURCE [TARGET]

Converts a Kestuva Tarihi content database in the old Microsoft Jet format
(Jet 3, Jet 4 or ACE: the .mdb and .accdb formats of Access 97 and later)
into the SQLite format that the program reads.

The usual case: the old kestuva.dat lies in the program's folder, and the
program says it is a Jet database. In that folder, run

    kestuva-import kestuva.dat

The converted database then takes the name kestuva.dat, and the old Jet
file is kept beside it as kestuva.dat.bak.

With TARGET, the converted database is written to TARGET and SOURCE keeps
its name. An existing TARGET is never overwritten unless --replace is
given; the old TARGET is then kept as TARGET.bak. A backup never replaces
another: when TARGET.bak exists, the old file becomes TARGET.bak2, then
TARGET.bak3, and so on. The backup is the old file itself, renamed.
When TARGET is a symbolic link, the file it leads to is replaced (its
backup lies beside it) and the link stays, leading to the new database.

Every table and every column is copied, with the rows in the order the Jet
file returns them; memo and OLE values whole, empty text and missing (NULL)
values each as they were, text as Unicode. Currency and Decimal values are
stored as exact decimal text ("12345678.9012345678", "-0.0001"; Currency
always with 4 decimals), in columns declared CURRENCY(19,4 /*TEXT*/) and
DECIMAL(p,s /*TEXT*/), which SQLite keeps as text, never rounded to a
floating-point number; the program still takes them for decimal columns.
A table whose definition records a row count other than the rows on its
pages (Jet keeps that count loosely) is copied with the rows it holds, and
the difference is reported on standard error.

The source is only read, never changed. The new database is written under
a temporary name in the target's folder, checked (SQLite's integrity check,
and the number of rows of every table against the source) and only then
given its name: when anything fails, no new file is left behind, and the
message says what went wrong. An interrupt (Ctrl-C) says what it left: the
old file in place and no backup, or, once the new file has its name, the
new file in place and the old one as the backup.

Files that cannot be converted: encrypted or password-protected ones (save
a copy without encryption first), and tables with columns of the types
Attachment or multi-valued (Complex), Large Number or Date/Time Extended;
the message names the table and column.

Options:
  --replace   replace an existing TARGET, keeping the old file as a backup
  -q, --quiet print nothing but errors and warnings
  -h, --help  show this text

Exit status: 0 when converted, 1 when the conversion failed, 2 for wrong use;
when interrupted before the new file had its name, the interrupt's own.
)";

void usageError(const std::string& message)
{
    // Callers return exit status 2 after this message.
    std::fprintf(stderr, "kestuva-import: %s\nUsage: kestuva-import [--replace] [--quiet] SOURCE "
                         "[TARGET]\nTry 'kestuva-import --help' for more.\n",
                 message.c_str());
}

// libmdb can loop on a damaged file while allocating without end; a ceiling
// far above what any real value needs turns that into a failure (the
// allocation aborts, and the temporary file goes with it) instead of taking
// the machine's memory.
void limitMemory([[maybe_unused]] const std::string& source)
{
#if !defined(__SANITIZE_ADDRESS__)
    struct stat st {};
    const rlim_t size = stat(source.c_str(), &st) == 0 ? rlim_t(st.st_size) : 0;
    // 4 GiB plus four times the source's size: a 100 MB file gives 4 GiB + 400 MB; a source that
    // cannot be stat'ed counts as size zero.
    const rlim_t ceiling = (rlim_t(4) << 30) + 4 * size;
    struct rlimit limit {};
    // Only the soft limit is set, and only when the hard limit leaves room for it, since a soft
    // limit above the hard one would be refused.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > ceiling)) {
        limit.rlim_cur = ceiling;
        setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

// Equal device and inode numbers mean one file under two names, such as a link or "./x" against
// "x"; if either path cannot be stat'ed, for example a target not yet made, the answer is false.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

// Prints progress on the terminal: one line per table, and while a table is
// being read, its running row count when the output is a terminal.
class Progress : public CopyProgress {
public:
    // The running count is drawn only on a terminal; with output to a pipe or file only the
    // per-table lines appear.
    explicit Progress(bool quiet) : quiet_(quiet), live_(!quiet && isatty(STDOUT_FILENO)) {}

    // Where warnings go: standard error, also while libmdb's is kept aside.
    void setErrorFd(int fd) { errorFd_ = fd; }

    void line(const std::string& text) const
    {
        if (!quiet_) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        }
    }
    void tableStarted(std::size_t index, std::size_t count, const jet::TableInfo& table) override
    {
        // For the third of twelve tables, named Orders, this is "  [3/12] Orders:".
        label_ = "  [" + std::to_string(index + 1) + "/" + std::to_string(count) + "] " + table.name
            + ":";
        if (live_) {
            std::printf("%s ...", label_.c_str());
            std::fflush(stdout);
        }
    }
    void rowsCopied(std::uint64_t done, std::uint64_t total) override
    {
        // Redraws only every 500th row, returning to the line's start with a carriage return.
        if (live_ && (done % 500 == 0)) {
            std::printf("\r%s %llu of %llu rows", label_.c_str(),
                        static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
            std::fflush(stdout);
        }
    }
    void tableDone(std::uint64_t rows, std::size_t columns) override
    {
        if (quiet_)
            return;
        // On a terminal the line overwrites the running count, and clears its rest.
        std::printf("%s%s %llu %s, %zu %s%s\n", live_ ? "\r" : "", label_.c_str(),
                    static_cast<unsigned long long>(rows), rows == 1 ? "row" : "rows", columns,
                    columns == 1 ? "column" : "columns", live_ ? "\x1b[K" : "");
        std::fflush(stdout);
    }
    void note(const std::string& sentence) override
    {
        // Flushing stdout first keeps the warning after progress already printed; write() on
        // errorFd_ reaches the user's standard error even while descriptor 2 points at libmdb's
        // temporary file. Warnings appear also with --quiet.
        std::fflush(stdout);
        const std::string line = "kestuva-import: warning: " + sentence + "\n";
        [[maybe_unused]] const auto written = write(errorFd_, line.data(), line.size());
    }
    // Ends a half-written live line before an error is printed.
    void abandon() const
    {
        if (live_ && !label_.empty())
            std::printf("\n");
        std::fflush(stdout);
    }

private:
    bool quiet_;
    bool live_;
    // convert sets this to the descriptor LibraryMessages saved.
    int errorFd_ = STDERR_FILENO;
    std::string label_;
};

// libmdb prints its own diagnostics on stderr ("offset ... is beyond EOF",
// blank lines): they are kept aside while converting and shown only after
// the error when the conversion fails.
class LibraryMessages {
public:
    LibraryMessages()
    {
        // Flushes first so buffered output still reaches the real standard error; descriptor 2 is
        // then pointed at a temporary file, the original kept as a duplicate that also takes
        // signal messages. If the file or the dup fails, stderr stays as it was.
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(STDERR_FILENO) : -1;
        if (saved_ >= 0) {
            dup2(fileno(file_), STDERR_FILENO);
            TargetFile::setSignalMessageFd(saved_);
        }
    }
    ~LibraryMessages()
    {
        // stop() does nothing once saved_ is -1, so calling it here after convert's error path has
        // no further effect.
        stop();
        if (file_)
            std::fclose(file_);
    }

    // The user's standard error while libmdb's is kept aside.
    int userStderr() const { return saved_ >= 0 ? saved_ : STDERR_FILENO; }

    // Gives stderr back; returns the messages' non-blank lines, joined by "; ".
    std::string stop()
    {
        if (saved_ < 0)
            return {};
        std::fflush(stderr);
        // Descriptor 2 is restored before the duplicate is closed; saved_ = -1 marks it as given
        // back.
        dup2(saved_, STDERR_FILENO);
        TargetFile::setSignalMessageFd(STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        std::string text;
        std::rewind(file_);
        char line[512];
        int lines = 0;
        // At most 8 non-blank lines are kept, each trimmed: "  offset 4096 is beyond EOF\n" then
        // "\n" gives "offset 4096 is beyond EOF". A line longer than 511 bytes arrives from fgets
        // in pieces, each counted.
        while (lines < 8 && std::fgets(line, sizeof line, file_)) {
            std::string l = line;
            l.erase(0, l.find_first_not_of(" \t\r\n"));
            l.erase(l.find_last_not_of(" \t\r\n") + 1);
            if (l.empty())
                continue;
            text += (lines++ ? "; " : "") + l;
        }
        return text;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

int convert(const std::string& source, const std::string& target, bool replace, Progress& progress)
{
    // Redirection starts before the Jet file is opened, so libmdb's messages while opening are
    // held back too.
    LibraryMessages libraryMessages;
    progress.setErrorFd(libraryMessages.userStderr());
    // started becomes true only once TargetFile is constructed; before that a failure prints no
    // line about the target.
    bool started = false;
    bool targetExisted = false;
    try {
        jet::Source jet(source);
        for (const std::string& note : jet.takeNotes())
            progress.note(note);
        // Converting a file into itself replaces it, and keeps it as the backup.
        const bool inPlace = sameFile(source, target);
        // With --replace or in place an existing target is replaced; otherwise it is refused.
        TargetFile file(target, replace || inPlace ? TargetFile::Existing::Replace : TargetFile::Existing::Refuse);
        targetExisted = file.targetExisted();
        started = true;

        const auto& tables = jet.tableNames();
        progress.line("Converting " + inQuotes(source) + " (" + jet.formatName() + ", "
                      + std::to_string(tables.size()) + (tables.size() == 1 ? " table" : " tables")
                      + ") into " + inQuotes(target));
        SqliteTarget db(file.tempPath());
        // copyTables returns each table's expected rows and columns; finish commits and checks the
        // new file against them before install gives it its name.
        const auto expected = copyTables(jet, db, progress);
        std::uint64_t totalRows = 0;
        for (const auto& table : expected)
            totalRows += table.rows;
        db.finish(expected);
        progress.line("Checked: integrity ok; " + std::to_string(expected.size())
                      + (expected.size() == 1 ? " table and " : " tables and ")
                      + std::to_string(totalRows) + (totalRows == 1 ? " row" : " rows")
                      + ", as in the source.");

        const std::string backup = file.install();
        // The paths differ when the target is a link; the message then also names the file
        // actually replaced.
        const std::string through = file.replacedPath() == target
            ? ""
            : " (through the link, in " + inQuotes(file.replacedPath()) + ")";
        if (backup.empty())
            progress.line("Done: " + inQuotes(target) + " is the new database" + through + ".");
        else
            progress.line("Done: " + inQuotes(target) + " is the new database" + through
                          + "; the old file is kept as " + inQuotes(backup) + ".");
        return 0;
    } catch (const std::exception& e) {
        // libmdb's lines are dropped only for an ImportError that reports itself precise; any
        // other exception, such as a failed allocation under the memory ceiling, keeps them.
        const auto* importError = dynamic_cast<const ImportError*>(&e);
        std::string details = libraryMessages.stop();
        if (importError && importError->precise())
            details.clear();
        progress.abandon();
        std::string message = e.what();
        // "disk full" becomes "disk full.", so every message ends as a sentence.
        if (!message.empty() && message.back() != '.')
            message += '.';
        std::fprintf(stderr, "kestuva-import: %s\n", message.c_str());
        if (started)
            std::fprintf(stderr, "kestuva-import: %s\n",
                         targetExisted ? (inQuotes(target) + " is left as it was.").c_str()
                                       : "No new file was written.");
        if (!details.empty())
            std::fprintf(stderr, "kestuva-import: the Jet reader reported: %s\n", details.c_str());
        return 1;
    }
}

}   // namespace

int main(int argc, char** argv)
{
    bool replace = false;
    bool quiet = false;
    bool options = true;
    std::vector<std::string> files;
    // Options count anywhere until "--"; a lone "-" is a file name, and -h exits with 0 even after
    // other arguments.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (options && arg == "--replace") {
            replace = true;
        } else if (options && (arg == "-q" || arg == "--quiet")) {
            quiet = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + inQuotes(arg));
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() || files.size() > 2) {
        usageError(files.empty() ? "name the Jet database to convert" : "too many file names");
        return 2;
    }
    if (files[0].empty() || (files.size() == 2 && files[1].empty())) {
        usageError("an empty file name");
        return 2;
    }

    const std::string& source = files[0];
    // With one name the target is the source itself, which convert's sameFile recognises, so the
    // file is replaced and kept as the backup.
    const std::string& target = files.size() == 2 ? files[1] : files[0];
    TargetFile::announce(target);
    TargetFile::watchSignals();
    // files[0] is the source; its size sets the memory ceiling.
    limitMemory(files[0]);
    // main returns whatever runInChild returns, given the lambda and both paths.
    return runInChild(
        [&] {
            Progress progress(quiet);
            return convert(source, target, replace, progress);
        },
        source, target);
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// kestuva-demo PATH: writes a demo content database at PATH.
// kestuva-demo --march-path: prints where the program looks for its march.

#include "content.h"
#include "demodatabase.h"
#include "drivepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Printed unchanged for -h and --help.
constexpr const char* kHelp = R"(Usage: kestuva-demo [--force] [--content FOLDER] PATH
       kestuva-demo --march-path

Writes a new Kestuva Tarihi content database at PATH from the demo content:
every sultan of the dynasty with a drawn portrait, the periods, a
year-by-year chronology, important events, wars, treaties, notable persons
and the state organisation, in Turkish.

The file is written under a temporary name in the same folder and takes its
name only when complete. An existing file at PATH is kept, and the command
fails, unless --force is given.

The demo content is read from the text files installed with this command
(share/kestuva/demo beside the folder that holds it).

Options:
  --force             replace an existing file at PATH
  --content FOLDER    read the demo content's text files from FOLDER
  --march-path        print where the program looks for its march,
                      C:\KESTUVA\kestuva.mp3, on this system, and do nothing else
  -h, --help          show this text

Exit status: 0 when written (or the march's place printed), 1 when the
content was not found or not valid or the file could not be written,
2 for wrong use.
)";

// Prints the message, a quoted detail when one is given, and a short usage hint to stderr; the
// returned 2 is the exit status for wrong use.
int usageError(const char* message, const char* detail = nullptr)
{
    std::fprintf(stderr, "kestuva-demo: %s%s%s%s\n", message, detail ? " '" : "", detail ? detail : "",
                 detail ? "'" : "");
    std::fputs("Usage: kestuva-demo [--force] [--content FOLDER] PATH\n"
               "Try 'kestuva-demo --help' for more.\n",
               stderr);
    return 2;
}

// The content files: beside an installed program, or, for a program run from
// its build folder, where the file the build leaves beside it says.
QString findContent()
{
    // The installed location, relative to the program's folder, is tried first; a build folder
    // adds the path written in kestuva-demo.content.
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList candidates = {programDir.filePath(QStringLiteral(KESTUVA_DEMO_INSTALLED))};
    QFile buildTree(programDir.filePath(QStringLiteral("kestuva-demo.content")));
    if (buildTree.open(QIODevice::ReadOnly))
        candidates.append(QString::fromUtf8(buildTree.readAll().trimmed()));
    // The first candidate that holds the sultans' file wins; an empty result makes main exit with
    // status 1.
    for (const QString& dir : candidates)
        if (!dir.isEmpty() && QFileInfo::exists(QDir(dir).filePath(QLatin1String(kSultanFile))))
            return QDir::cleanPath(dir);
    return QString();
}

QtMessageHandler usualHandler = nullptr;

// Installed only while QGuiApplication is being built. It drops warnings that start with
// "QStandardPaths:" and passes every other message to the handler that was there before.
void quietStartup(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    usualHandler(type, context, message);
}

// paths collects every non-option argument, so main can report none or too many.
struct Options {
    bool force = false;
    bool marchPath = false;
    std::optional<QString> content;
    QStringList paths;
};

}

int main(int argc, char** argv)
{
    // The command line is read before Qt starts, so that wrong use and --help
    // need no display and answer the same way everywhere.
    Options options;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-", and everything after "--", count as file names.
        if (optionsEnd || arg[0] != '-' || arg[1] == '\0') {
            options.paths.append(QFile::decodeName(arg));
        } else if (!std::strcmp(arg, "--")) {
            optionsEnd = true;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (!std::strcmp(arg, "--force")) {
            options.force = true;
        } else if (!std::strcmp(arg, "--march-path")) {
            options.marchPath = true;
        } else if (!std::strcmp(arg, "--content")) {
            // "--content" as the last argument has no folder to take.
            if (i + 1 == argc)
                return usageError("--content needs a folder");
            options.content = QFile::decodeName(argv[++i]);
        } else if (!std::strncmp(arg, "--content=", 10)) {
            options.content = QFile::decodeName(arg + 10);
        } else {
            return usageError("unknown option", arg);
        }
    }
    // Writing needs exactly one non-empty path, while --march-path must stand alone.
    if (!options.marchPath) {
        if (options.paths.size() != 1)
            return usageError(options.paths.isEmpty() ? "give the database file to write" : "too many file names");
        if (options.paths.constFirst().isEmpty())
            return usageError("an empty file name");
        if (options.content && options.content->isEmpty())
            return usageError("an empty content folder name");
    } else if (!options.paths.isEmpty() || options.force || options.content) {
        return usageError("--march-path takes nothing else");
    }

    // Runs before the --march-path branch, so mapWindowsPath is called only after the root is set.
    setDriveRoot(QStringLiteral(KESTUVA_DRIVE_ROOT));
    if (options.marchPath) {
        // Answered without building QGuiApplication, so printing the path needs no platform.
        QTextStream(stdout) << mapWindowsPath(QStringLiteral("C:\\KESTUVA\\kestuva.mp3")) << '\n';
        return 0;
    }

    // Portraits are drawn off screen; no window is ever shown. The offscreen
    // platform's remark about a missing runtime folder is of no use here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    usualHandler = qInstallMessageHandler(quietStartup);
    QGuiApplication app(argc, argv);
    // Restored right after startup, so later warnings reach the usual handler.
    qInstallMessageHandler(usualHandler);
    QCoreApplication::setApplicationName(QStringLiteral("kestuva-demo"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    // A folder given with --content is not searched; a missing file there surfaces as a
    // ContentError from the write.
    const QString contentDir = options.content ? *options.content : findContent();
    if (contentDir.isEmpty()) {
        err << "kestuva-demo: the demo content files were not found\n";
        return 1;
    }
    const QString path = options.paths.constFirst();
    try {
        writeDemoDatabase(contentDir, path, options.force);
    } catch (const std::exception& e) {
        err << "kestuva-demo: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    out << "kestuva-demo: wrote " << path << '\n';
    return 0;
}

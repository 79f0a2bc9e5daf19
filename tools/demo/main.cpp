// kestuva-demo PATH: writes a demo content database at PATH.
// kestuva-demo --march-path: prints where the program looks for its march.

#include "content.h"
#include "demodatabase.h"
#include "drivepath.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

namespace {

// The content files: beside an installed program first, then in the source tree.
QString findContent()
{
    const QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KESTUVA_DEMO_INSTALLED)),
        QStringLiteral(KESTUVA_DEMO_SOURCE),
    };
    for (const QString& dir : candidates)
        if (QFileInfo::exists(QDir(dir).filePath(QLatin1String(kSultanFile))))
            return QDir::cleanPath(dir);
    return QString();
}

QtMessageHandler usualHandler = nullptr;

void quietStartup(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    usualHandler(type, context, message);
}

}

int main(int argc, char** argv)
{
    setDriveRoot(QStringLiteral(KESTUVA_DRIVE_ROOT));
    // Portraits are drawn off screen; no window is ever shown. The offscreen
    // platform's remark about a missing runtime folder is of no use here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    usualHandler = qInstallMessageHandler(quietStartup);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(usualHandler);
    QCoreApplication::setApplicationName(QStringLiteral("kestuva-demo"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a demo content database."));
    parser.addHelpOption();
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing file."));
    const QCommandLineOption marchPath(QStringLiteral("march-path"),
                                       QStringLiteral("Print where the program looks for its march."));
    const QCommandLineOption content(QStringLiteral("content"),
                                     QStringLiteral("Read the content files from <folder>."),
                                     QStringLiteral("folder"));
    parser.addOptions({force, marchPath, content});
    parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("The database file to write."));
    parser.process(app);

    if (parser.isSet(marchPath)) {
        out << mapWindowsPath(QStringLiteral("C:\\KESTUVA\\kestuva.mp3")) << '\n';
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        err << "kestuva-demo: give one database path (see --help)\n";
        return 2;
    }
    const QString contentDir = parser.isSet(content) ? parser.value(content) : findContent();
    if (contentDir.isEmpty()) {
        err << "kestuva-demo: the demo content files were not found\n";
        return 1;
    }
    const QString path = parser.positionalArguments().constFirst();
    try {
        writeDemoDatabase(contentDir, path, parser.isSet(force));
    } catch (const std::exception& e) {
        err << "kestuva-demo: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    out << "kestuva-demo: wrote " << path << '\n';
    return 0;
}

// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "application.h"

#include "builtinpictures.h"
#include "messagebox.h"
#include "endrequests.h"
#include "layoutfont.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPixmap>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QWidget>

#include <cstdio>

namespace {
// Appends the newline, encodes as UTF-8 and flushes, so the line is out even if the process ends
// right after.
void writeToStandardError(const QString& text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}
}

KApplication::KApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    title_ = titleFromPath(QCoreApplication::applicationFilePath());
    setApplicationDisplayName(QString());
    // The program does not end when windows close; it ends only through terminate() and the end of
    // the event loop in execute().
    setQuitOnLastWindowClosed(false);
    installLayoutFonts();
    // The classic look of push buttons, bevels and scroll bars.
    setStyle(QStringLiteral("Windows"));
    if (const QImage icon = builtInPicture(u"MAINICON.ico"); !icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    // Errors reported through the shared handler go to showException; the destructor clears the
    // handler before owned objects are destroyed.
    setErrorHandler([this](const Error& e) { showException(e); });
#ifndef QT_NO_SESSIONMANAGER
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { commitData(); });
#endif
}

KApplication::~KApplication()
{
    setErrorHandler({});
    exitProcessing();
}

QString KApplication::titleFromPath(const QString& programPath)
{
    QString name = programPath;
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole string.
    // "/opt/KESTUVA.EXE" becomes "KESTUVA.EXE", then "KESTUVA", then "Kestuva".
    const qsizetype slash = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    name = name.mid(slash + 1);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    // A name of zero or one character is returned unchanged.
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void KApplication::adopt(QObject* object, std::function<void()> forget)
{
    owned_.append({object, std::move(forget)});
}

void KApplication::disown(QObject* object)
{
    owned_.removeIf([object](const Owned& o) { return o.object == object; });
}

QList<QObject*> KApplication::ownedObjects() const
{
    QList<QObject*> objects;
    for (const Owned& o : owned_)
        objects.append(o.object);
    return objects;
}

void KApplication::becameBuilt(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Only the first built window becomes the main window; later windows pass through untouched.
    if (!mainWindow_ && widget && widget->isWindow()) {
        mainWindow_ = widget;
        // The native window id exists from here on, which EndRequests compares with the window of
        // an incoming close request.
        widget->winId();   // its system window is made now, still hidden
        // Closing the main window ends the program; the window itself stays.
        widget->installEventFilter(this);
    }
}

bool KApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_ && event->type() == QEvent::Close) {
        // The close is ignored so the window stays while the end sequence runs; terminate() ends
        // the event loop instead.
        event->ignore();
        terminate();
        return true;
    }
    return QApplication::eventFilter(watched, event);
}

bool KApplication::event(QEvent* event)
{
    // How Qt passes on the session manager's "die": the session is ending.
    if (event->type() == QEvent::Quit) {
        endUnattended();
        return true;
    }
    return QApplication::event(event);
}

void KApplication::terminate()
{
    // Recorded even when a quit is already queued, so execute() can tell that an end came during
    // start-up.
    endRequested_ = true;
    // One quit request at a time: a second one must not close a box of the
    // end sequence. One left over when execute() returns does nothing.
    if (quitPosted_)
        return;
    quitPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // execute() clears quitPosted_ when it returns, so a queued call left over from an
            // earlier run exits nothing.
            if (!quitPosted_)
                return;
            quitPosted_ = false;
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

void KApplication::endUnattended()
{
    unattended_ = true;
    terminate();
}

void KApplication::commitData()
{
    // While storeEdits runs, reportsToStandardError() is true, so its errors print instead of
    // waiting for a click; the rollback restores the flag even if storeEdits throws.
    const QScopedValueRollback committing(committingData_, true);
    if (storeEdits)
        storeEdits();
}

bool KApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& e) {
        showException(e);
    } catch (const std::exception& e) {
        showException(Error(ErrorKind::Generic, QString::fromLocal8Bit(e.what())));
    }
    // Reached only after an exception was shown; the event counts as not handled.
    return false;
}

void KApplication::showException(const Error& error)
{
    // An Abort error is silent by design.
    if (error.kind() == ErrorKind::Abort)
        return;
    if (reportsToStandardError()) {
        writeToStandardError(title_ + QStringLiteral(": ") + withFullStop(error.message()));
        return;
    }
    messagebox::ask({QMessageBox::Critical, title_, withFullStop(error.message())});
}

QString KApplication::lastResortText(const Error& error) const
{
    const QString& message = error.message();
    // "Bad" gets a full stop and "Bad." keeps its own; an empty message gets none. The site is
    // written as eight upper-case hex digits, e.g. 0x4a2f -> "00004A2F".
    const QString stop = !message.isEmpty() && !message.endsWith(u'.') ? QStringLiteral(".") : QString();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4%5")
        .arg(error.kind(), QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
             QStringLiteral("%1").arg(error.site(), 8, 16, QChar(u'0')).toUpper(), message, stop);
}

void KApplication::showLastResortBox(const Error& error)
{
    if (reportsToStandardError()) {
        writeToStandardError(QStringLiteral("Application Error: ") + lastResortText(error));
        return;
    }
    messagebox::ask({QMessageBox::Critical, QStringLiteral("Application Error"), lastResortText(error)});
}

int KApplication::execute(const std::function<void()>& startUp)
{
    // Flags cleared at entry and again at every exit, so one run of execute() never sees another's
    // requests.
    endRequested_ = unattended_ = quitPosted_ = false;
    const auto reset = qScopeGuard([this] { endRequested_ = unattended_ = quitPosted_ = false; });
    // Lives until execute() returns, so signal and close handling stays in place through
    // storeEdits and exitProcessing too.
    EndRequests requests([this] { return mainWindow_.data(); }, [this] { endUnattended(); },
                         [this] { terminate(); });
    try {
        try {
            startUp();
        } catch (const std::exception& e) {
            // An Error caught as a std::exception is passed on unchanged; any other std::exception
            // is wrapped in a Generic Error so the outer handler sees one type.
            if (dynamic_cast<const Error*>(&e))
                throw;
            throw Error(ErrorKind::Generic, QString::fromLocal8Bit(e.what()));
        }
    } catch (const Error& e) {
        showLastResortBox(e);
        // Destroys whatever start-up had already made before reporting status 1.
        exitProcessing();
        return 1;
    }
    // A request to end that came while start-up showed a box ended that box:
    // the event loop then takes the quit request at once.
    if (endRequested_)
        terminate();
    else if (mainWindow_)
        mainWindow_->showMaximized();
    const int status = exec();
    // Edits are stored before any owned object is destroyed.
    if (storeEdits)
        storeEdits();
    exitProcessing();
    return status;
}

void KApplication::exitProcessing()
{
    // Open popups are hidden first, so none is left showing over windows being destroyed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::Popup) == Qt::Popup)
            w->hide();
    // Newest first; the main window, made first, goes last.
    while (!owned_.isEmpty()) {
        const Owned last = owned_.takeLast();
        delete last.object;
        // forget empties the caller's reference only if it still points at this object, e.g.
        // padisahf after a newer window replaced it.
        last.forget();
    }
}

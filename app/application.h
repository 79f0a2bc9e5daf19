// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "error.h"

#include <QApplication>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWidget;

// The application object: title and icon, the standard error box for errors
// raised while an event is handled, the objects it owns (every window and the
// data module, in order of creation), the event loop and the end sequence.
class KApplication : public QApplication {
    Q_OBJECT
public:
    KApplication(int& argc, char** argv);
    ~KApplication() override;

    // Title from the program file's name: the part after the last folder
    // separator, cut at its first full stop, all but the first character in
    // lower case ("KESTUVA.EXE" -> "Kestuva").
    static QString titleFromPath(const QString& programPath);
    const QString& title() const { return title_; }

    // Makes one object of T owned by the application, points `ref` at it, then
    // builds it. If building fails the object is destroyed, `ref` emptied and
    // the error passed on. The first window made becomes the main window.
    template <class T>
    T* createWindow(T*& ref)
    {
        auto* object = new T;
        ref = object;
        adopt(object, [&ref, object] {
            if (ref == object)
                ref = nullptr;
        });
        try {
            object->build();
        } catch (...) {
            disown(object);
            delete object;
            ref = nullptr;
            throw;
        }
        becameBuilt(object);
        return object;
    }

    // The whole life of the program: start-up (the given sequence of creations),
    // the event loop, the end sequence. Returns the exit status: 0 after a
    // normal end, 1 when start-up failed (after the last-resort box).
    //
    // Besides the main window's closing, the program ends the same way, with
    // status 0, on SIGTERM, SIGHUP or SIGINT, on the desktop session's end,
    // and on the window manager's close request for the main window while a
    // window is shown modally (see EndRequests).
    int execute(const std::function<void()>& startUp);

    // Posts the quit request; the event loop and any modal showing or message
    // box then end.
    void terminate();
    // The quit request for an end that nobody may be there to watch (a signal,
    // the desktop session ending). From then on an error goes to standard
    // error instead of the standard error box, so nothing waits for a click;
    // a box already up is closed by the quit request.
    void endUnattended();
    bool reportsToStandardError() const { return unattended_ || committingData_; }
    // Whether the desktop session asked the program to save its data (it
    // may go on running afterwards).
    bool committingData() const { return committingData_; }

    // The desktop session asks the program to commit its data (it may be
    // about to end): storeEdits runs, its errors going to standard error.
    void commitData();

    QWidget* mainWindow() const { return mainWindow_; }
    QList<QObject*> ownedObjects() const;

    // Shows the standard error box for an error (nothing for EAbort).
    void showException(const Error& error);
    // The last-resort box's text for an error that escaped start-up.
    QString lastResortText(const Error& error) const;

    // Stores what the user typed and has not stored yet: runs in the end
    // sequence before the owned objects are destroyed, and when the desktop
    // session asks the program to commit its data.
    std::function<void()> storeEdits;

    bool notify(QObject* receiver, QEvent* event) override;

    static KApplication* instance() { return static_cast<KApplication*>(QCoreApplication::instance()); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Owned {
        QObject* object;
        std::function<void()> forget;   // empties the object's reference
    };
    void adopt(QObject* object, std::function<void()> forget);
    void disown(QObject* object);
    void becameBuilt(QObject* object);
    void exitProcessing();
    void showLastResortBox(const Error& error);

    QString title_;
    QList<Owned> owned_;
    QPointer<QWidget> mainWindow_;
    bool endRequested_ = false;   // terminate() was called
    bool quitPosted_ = false;     // its quit request waits in the queue
    bool unattended_ = false;     // the end was asked from outside
    bool committingData_ = false;
};

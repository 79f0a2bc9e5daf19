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
    int execute(const std::function<void()>& startUp);

    // Posts the quit request; the event loop and any modal showing then end.
    void terminate();

    QWidget* mainWindow() const { return mainWindow_; }
    QList<QObject*> ownedObjects() const;

    // Shows the standard error box for an error (nothing for EAbort).
    void showException(const Error& error);
    // The last-resort box's text for an error that escaped start-up.
    QString lastResortText(const Error& error) const;

    // Runs before the owned objects are destroyed in the end sequence
    // (stores edits still pending, hides hints).
    std::function<void()> beforeTeardown;

    bool notify(QObject* receiver, QEvent* event) override;

    static KApplication* instance() { return static_cast<KApplication*>(QCoreApplication::instance()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Owned {
        QObject* object;
        std::function<void()> forget; // empties the object's reference
    };
    void adopt(QObject* object, std::function<void()> forget);
    void disown(QObject* object);
    void becameBuilt(QObject* object);
    void exitProcessing();
    void showLastResortBox(const Error& error);

    QString title_;
    QList<Owned> owned_;
    QPointer<QWidget> mainWindow_;
};

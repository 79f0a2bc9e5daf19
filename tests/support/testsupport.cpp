// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsupport.h"

#include "drivepath.h"
#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace testsupport {

void prepareEnvironment()
{
    // Set only when unset, so a run can still choose a real platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setDriveRoot(QStringLiteral(KESTUVA_TEST_DRIVE_ROOT));
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
}

BoxAnswerer::BoxAnswerer()
{
    // The lambda captures this, which is why the destructor clears the answerer.
    messagebox::setAnswerer([this](const messagebox::Box& asked) {
        // An unshown box of the same buttons gives their texts as the user would read them.
        QMessageBox real(asked.icon, asked.caption, asked.text, asked.buttons);
        if (asked.defaultButton != QMessageBox::NoButton)
            real.setDefaultButton(asked.defaultButton);
        Box b;
        b.caption = asked.caption;
        b.text = asked.text;
        b.icon = asked.icon;
        for (QAbstractButton* button : real.buttons())
            b.buttons.append(button->text().remove(u'&'));
        if (real.defaultButton())
            b.defaultButton = real.defaultButton()->text().remove(u'&');
        boxes.append(b);
        // With no answer function set and no default button, wanted is empty, no button matches,
        // and the box's own default, NoButton, is returned.
        const QString wanted = answer ? answer(b) : b.defaultButton;
        for (QAbstractButton* button : real.buttons())
            if (button->text().remove(u'&') == wanted)
                return real.standardButton(button);
        return asked.defaultButton;
    });
}

BoxAnswerer::~BoxAnswerer() { messagebox::setAnswerer(nullptr); }

void deliverPostedEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Posted after everything posted so far: once it runs, they have.
        bool reached = false;
        // The lambda is queued at the end of the posted events; the next round also reaches the
        // events that this round's handlers posted.
        QMetaObject::invokeMethod(
            qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        while (!reached)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

namespace {
class ModalWatch : public QObject {
public:
    ModalWatch(std::function<void(QWidget*)> inside, QPointer<QWidget>* seen)
        : QObject(qApp), m_inside(std::move(inside)), m_seen(seen)
    {
        setObjectName(QStringLiteral("testsupport::whileModal"));
        // An application-wide filter sees the Show event of every widget.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal())
            return false;
        // Removed at the first modal window, so only that window is handled.
        qApp->removeEventFilter(this);
        if (m_seen)
            *m_seen = w;
        // Queued: it runs in the modal showing's own event loop.
        QMetaObject::invokeMethod(
            w,
            [w, inside = m_inside] {
                inside(w);
                // Closing the window ends its modal showing, so the call that showed it returns.
                w->close();
            },
            Qt::QueuedConnection);
        // deleteLater is used because this object is still inside its own eventFilter.
        deleteLater();
        return false;
    }

private:
    std::function<void(QWidget*)> m_inside;
    QPointer<QWidget>* m_seen;
};
}

void whileModal(const std::function<void(QWidget* modal)>& inside, QPointer<QWidget>* seen)
{
    // Parented to qApp, so the watcher lives on until a modal window appears or cancelWhileModal()
    // runs.
    new ModalWatch(inside, seen);
}

void cancelWhileModal()
{
    // The object name and the direct-children search find only watchers still waiting.
    qDeleteAll(qApp->findChildren<ModalWatch*>(QStringLiteral("testsupport::whileModal"), Qt::FindDirectChildrenOnly));
}

}

#include "form.h"

#include "accessible.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    installAccessibleFactory();
}

Form::~Form()
{
    if (loop_)
        loop_->exit();
}

void Form::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size().expandedTo(size());
    move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
         area.top() + std::max(0, (area.height() - outer.height()) / 2));
}

void Form::showModal()
{
    if (loop_)
        return;
    if (!shownBefore_) {
        placeForFirstShowing();
        shownBefore_ = true;
    }
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    accessible::modalityChanged(this);
    QEventLoop loop;
    loop_ = &loop;
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    accessible::modalityChanged(this);
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closing (which hides) ends the modal showing; minimizing does not.
    if (loop_ && !event->spontaneous())
        loop_->exit();
}

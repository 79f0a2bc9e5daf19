#include "form.h"

#include "accessible.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    installAccessibleFactory();
}

Form::~Form()
{
    if (loop_)
        loop_->exit();
}

namespace {

constexpr Qt::WindowStates kNotNormal = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

// The frame as the window system tells it now (a widget keeps the frame it
// was last told, which lags behind when a maximized window is restored).
QMargins frameOf(const QWidget* w)
{
    if (const QWindow* window = w->windowHandle())
        return window->frameMargins();
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool framed(const QWidget* w) { return !frameOf(w).isNull(); }

// The frame the window system last gave a window of the program in its
// normal state.
QMargins lastNormalFrame;

// The window's own frame, or else that of a framed window of the program in
// its normal state (or the last such frame seen), or else the assumed one, or
// else that of a maximized window (which the window system may frame
// differently).
QMargins expectedFrame(const QWidget* window, const QMargins& assumed)
{
    if (framed(window) && !(window->windowState() & kNotNormal))
        return frameOf(window);
    QMargins maximized;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || !framed(w) || w->windowType() == Qt::ToolTip)
            continue;
        if (!(w->windowState() & kNotNormal))
            return frameOf(w);
        if (maximized.isNull())
            maximized = frameOf(w);
    }
    if (!lastNormalFrame.isNull())
        return lastNormalFrame;
    return assumed.isNull() ? maximized : assumed;
}

// A window's position is that of its frame's top-left corner, also before
// the window system has framed it.
void placeCentred(QWidget* window, const QMargins& frame)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QSize outer = window->size().grownBy(frame);
    const QPoint at(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                    area.top() + std::max(0, (area.height() - outer.height()) / 2));
    QWindow* handle = window->windowHandle();
    if (handle && window->isVisible())
        handle->setFramePosition(at);   // by the frame the window system tells now
    else
        window->move(at);
}

QSize extent(const QMargins& m) { return {m.left() + m.right(), m.top() + m.bottom()}; }

// Places a window again once the window system has framed it, if its frame is
// not the one it was placed by.
class FramePlacement : public QObject {
public:
    FramePlacement(QWidget* window, const QMargins& assumed)
        : QObject(window), m_window(window), m_assumed(assumed)
    {
        window->winId();   // the native window, to watch its exposure
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move
            || event->type() == QEvent::Resize) {
            if (m_window->isVisible() && framed(m_window) && !(m_window->windowState() & kNotNormal)) {
                watched->removeEventFilter(this);
                // Once the window system's burst of changes (a restore moves,
                // then resizes) has been taken in.
                QTimer::singleShot(0, this, [this] {
                    const QMargins frame = frameOf(m_window);
                    if (!(m_window->windowState() & kNotNormal) && !frame.isNull()) {
                        lastNormalFrame = frame;
                        if (extent(frame) != extent(m_assumed))
                            placeCentred(m_window, frame);
                    }
                    deleteLater();
                });
            }
        } else if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QMargins m_assumed;
};

} // namespace

void centreFrameOnScreen(QWidget* window, const QMargins& assumed)
{
    const QMargins frame = expectedFrame(window, assumed);
    placeCentred(window, frame);
    if (!framed(window) || (window->windowState() & kNotNormal))
        new FramePlacement(window, frame);
}

void Form::centreOnScreen() { centreFrameOnScreen(this, kDesignedFrame); }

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

void Form::complete()
{
    if (complete_)
        return;
    complete_ = true;
    completeForShowing();
}

void Form::setVisible(bool visible)
{
    if (visible)
        complete();
    QWidget::setVisible(visible);
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closing (which hides) ends the modal showing; minimizing does not.
    if (loop_ && !event->spontaneous())
        loop_->exit();
}

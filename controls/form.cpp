#include "form.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QWindow>

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {}

Form::~Form()
{
    if (loop_)
        loop_->exit();
}

namespace {

bool framed(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

QMargins frameOf(const QWidget* w)
{
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The window's own frame, or else that of a framed window of the program in
// its normal state (a maximized window may be framed differently), or else
// that of a maximized one; none before any window is framed.
QMargins expectedFrame(const QWidget* window)
{
    if (framed(window))
        return frameOf(window);
    QMargins maximized;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || !framed(w) || w->windowType() == Qt::ToolTip)
            continue;
        if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return frameOf(w);
        if (maximized.isNull())
            maximized = frameOf(w);
    }
    return maximized;
}

// A window's position is that of its frame's top-left corner, also before
// the window system has framed it.
void placeCentred(QWidget* window, const QMargins& frame)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QSize outer = window->size().grownBy(frame);
    window->move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                 area.top() + std::max(0, (area.height() - outer.height()) / 2));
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
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move) {
            if (framed(m_window)) {
                watched->removeEventFilter(this);
                if (extent(frameOf(m_window)) != extent(m_assumed))
                    placeCentred(m_window, frameOf(m_window));
                deleteLater();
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

void centreFrameOnScreen(QWidget* window)
{
    const QMargins frame = expectedFrame(window);
    placeCentred(window, frame);
    if (!framed(window))
        new FramePlacement(window, frame);
}

void Form::centreOnScreen() { centreFrameOnScreen(this); }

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
    QEventLoop loop;
    loop_ = &loop;
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closing (which hides) ends the modal showing; minimizing does not.
    if (loop_ && !event->spontaneous())
        loop_->exit();
}

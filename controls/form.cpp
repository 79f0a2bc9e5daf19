// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "form.h"

#include "accessible.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <QWindow>

#ifdef KESTUVA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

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

// How long a window's first showing waits at most for the window manager to
// tell the frame it will give the window.
constexpr qint64 kFrameAnswerWaitMs = 500;

#ifdef KESTUVA_HAVE_XCB
xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atoms the frame is asked and told by, interned together (one round
// trip to the window system).
struct FrameAtoms {
    xcb_atom_t supported, request, extents;
};
const FrameAtoms& frameAtoms(xcb_connection_t* c)
{
    static const FrameAtoms atoms = [c] {
        const char* names[] = {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"};
        xcb_intern_atom_cookie_t cookies[3];
        for (int i = 0; i < 3; ++i)
            cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
        xcb_atom_t found[3];
        for (int i = 0; i < 3; ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
            found[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
        return FrameAtoms{found[0], found[1], found[2]};
    }();
    return atoms;
}

// _NET_FRAME_EXTENTS of a window as the window manager last set it, in the
// window system's pixels.
std::optional<QMargins> frameExtents(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_atom_t extents = frameAtoms(c).extents;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> frame;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32
        && xcb_get_property_value_length(reply) == 4 * sizeof(uint32_t)) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));   // left, right, top, bottom
        frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return frame;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(tree);
    return root;
}

// Whether the window manager of that root window supports the atom; asked
// once the first time.
bool managerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom)
{
    static xcb_window_t askedRoot = XCB_WINDOW_NONE;
    static std::vector<xcb_atom_t> supported;
    if (root != askedRoot) {
        askedRoot = root;
        supported.clear();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, frameAtoms(c).supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            supported.assign(atoms, atoms + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
        }
        std::free(reply);
    }
    return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

// Asks the window manager which frame it will give the unmapped window
// (_NET_REQUEST_FRAME_EXTENTS, answered by the window's type, size hints and
// decoration hints as they are then); whether it can answer.
bool requestFrame(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_atom_t request = frameAtoms(c).request;
    const xcb_atom_t extents = frameAtoms(c).extents;
    const xcb_window_t root = rootOf(c, window);
    if (root == XCB_WINDOW_NONE || !managerSupports(c, root, request))
        return false;
    // An earlier answer (or the frame of an earlier mapping) must not pass for this one.
    xcb_delete_property(c, window, extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

// The windows asked for their frame ahead of their placing (askFrameAhead).
QSet<const QWidget*> askedAhead;

// The frame the window manager will give the unmapped window, as it answers
// the request made now, or made ahead; none when it does not answer in time.
std::optional<QMargins> askedFrame(QWidget* window, xcb_connection_t* c, xcb_window_t id)
{
    if (!askedAhead.remove(window) && !requestFrame(c, id))
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    do {
        if (std::optional<QMargins> frame = frameExtents(c, id))
            return frame;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    } while (!waited.hasExpired(kFrameAnswerWaitMs));
    return std::nullopt;
}
#endif

// The frame the window system gives the shown window now, in its pixels;
// none while it has not framed the window (the toolkit's own figure is not
// taken under X: before the window manager has framed a window it is made
// up from the window's unframed geometry, and may even be negative).
std::optional<QMargins> currentFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle() || !window->isVisible())
        return std::nullopt;
#ifdef KESTUVA_HAVE_XCB
    if (xcb_connection_t* c = xcbConnection()) {
        if (!handle->isExposed())
            return std::nullopt;
        return frameExtents(c, xcb_window_t(handle->winId()));
    }
#endif
    const QMargins m = handle->frameMargins() * handle->devicePixelRatio();
    if (m.isNull() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        return std::nullopt;
    return m;
}

// The frame the window system will give the window when it is next shown in
// its normal state, in its pixels; none when it cannot tell beforehand.
std::optional<QMargins> frameForShowing(QWidget* window)
{
    window->winId();
    const QWindow* handle = window->windowHandle();
#ifdef KESTUVA_HAVE_XCB
    if (xcb_connection_t* c = xcbConnection())
        return askedFrame(window, c, xcb_window_t(handle->winId()));
#endif
    const QMargins m = handle->frameMargins() * handle->devicePixelRatio();
    if (m.isNull() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        return std::nullopt;
    return m;
}

// The last frame the window system gave or promised a window of the program
// in its normal state: what a window is placed by when its own cannot be told.
std::optional<QMargins> lastFrame;

// Places the window's client area so that its frame, of the given margins
// (in the window system's pixels), is centred on the screen, each coordinate
// 0 where it would be negative. The position is given for the client area
// (the window manager keeps it where asked: static gravity), so that it does
// not depend on how the toolkit or the window manager read a frame position.
void placeCentred(QWidget* window, const QMargins& frame)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : window->devicePixelRatioF();
    const QRect area = screen->geometry();
    const QSize areaPixels = (QSizeF(area.size()) * ratio).toSize();
    const QSize outer = (QSizeF(window->size()) * ratio).toSize().grownBy(frame);
    const QPointF at(area.left() * ratio + std::max(0, (areaPixels.width() - outer.width()) / 2) + frame.left(),
                     area.top() * ratio + std::max(0, (areaPixels.height() - outer.height()) / 2) + frame.top());
    window->setGeometry(QRect((at / ratio).toPoint(), window->size()));
}

// Places a window again once the window system has framed it, where its frame
// could not be told before it was shown and is not the one it was placed by.
// A window first shown maximized is left alone: the window manager keeps the
// place it was given for its normal state.
class FramePlacement : public QObject {
public:
    FramePlacement(QWidget* window, const QMargins& placedBy)
        : QObject(window), m_window(window), m_placedBy(placedBy)
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            if (m_window->windowState() & kNotNormal) {
                done(watched);
            } else if (const std::optional<QMargins> frame = currentFrame(m_window)) {
                lastFrame = *frame;
                if (*frame != m_placedBy)
                    placeCentred(m_window, *frame);
                done(watched);
            }
        } else if (event->type() == QEvent::Hide) {
            done(watched);
        }
        return false;
    }

private:
    void done(QObject* watched)
    {
        watched->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_window;
    QMargins m_placedBy;
};

}   // namespace

void askFrameAhead(QWidget* window)
{
#ifdef KESTUVA_HAVE_XCB
    if (xcb_connection_t* c = xcbConnection()) {
        window->winId();
        if (!window->windowHandle()->isExposed() && requestFrame(c, xcb_window_t(window->winId()))) {
            askedAhead.insert(window);
            QObject::connect(window, &QObject::destroyed, [window] { askedAhead.remove(window); });
        }
    }
#else
    (void)window;
#endif
}

void centreFrameOnScreen(QWidget* window, const QMargins& assumed)
{
    window->winId();
    const bool shown = window->windowHandle()->isExposed();
    std::optional<QMargins> frame;
    if (!shown)
        frame = frameForShowing(window);
    else if (!(window->windowState() & kNotNormal))
        frame = currentFrame(window);
    if (frame) {
        lastFrame = *frame;
        placeCentred(window, *frame);
        return;
    }
    const qreal ratio = window->windowHandle()->devicePixelRatio();
    const QMargins guess = lastFrame ? *lastFrame : assumed * ratio;
    placeCentred(window, guess);
    if (!shown)
        new FramePlacement(window, guess);
}

void Form::centreOnScreen()
{
    if (isVisible())
        centreFrameOnScreen(this, kDesignedFrame);
    else
        centreWhenShown_ = true;   // by its size then, which showing may change
}

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centreWhenShown_ && !event->spontaneous()) {
        centreWhenShown_ = false;
        centreFrameOnScreen(this, kDesignedFrame);
    }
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

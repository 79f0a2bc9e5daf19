// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "endrequests.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#ifdef KESTUVA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Order matches previous_, which is indexed the same way.
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the socket pair; -1 while no handler is in place.
volatile std::sig_atomic_t signalFd = -1;

extern "C" void onEndSignal(int)
{
    // write() may change errno, and the code the signal interrupted may still read it.
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: when the socket is full a request is waiting already.
    [[maybe_unused]] const ssize_t written = ::write(signalFd, &byte, 1);
    errno = saved;
}

#ifdef KESTUVA_HAVE_XCB
// Null when the program does not run on X11.
xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_intern_atom_cookie_t askAtom(xcb_connection_t* c, const char* name)
{
    return xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
}

quint32 atomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t asked)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, asked, nullptr);
    // 0 when the server gave no reply; xcb replies are freed with free().
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}
#endif

}

EndRequests::EndRequests(std::function<QWidget*()> mainWindow, std::function<void()> end,
                         std::function<void()> closeBlocked, QObject* parent)
    : QObject(parent), mainWindow_(std::move(mainWindow)), end_(std::move(end)),
      closeBlocked_(std::move(closeBlocked))
{
    // If the pair cannot be made, no handler is installed and signals keep their old dispositions.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) == 0) {
        notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &EndRequests::readSignals);
        // Set before any handler is installed, so a handler never runs while signalFd is still -1.
        signalFd = fds_[0];
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        // All three signals are blocked while the handler runs, so handlers never nest.
        for (int s : kSignals)
            sigaddset(&action.sa_mask, s);
        // Interrupted system calls (a write into the database file) go on.
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            Previous& p = previous_[i];
            // A signal ignored at start (nohup) is skipped; `replaced` tells the destructor which
            // dispositions to put back.
            if (::sigaction(kSignals[i], nullptr, &p.action) != 0 || p.action.sa_handler == SIG_IGN)
                continue;
            p.replaced = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }

#ifdef KESTUVA_HAVE_XCB
    if (xcb_connection_t* c = xcbConnection()) {
        // Both asked before either answer is awaited: one round trip to the server.
        const xcb_intern_atom_cookie_t protocols = askAtom(c, "WM_PROTOCOLS");
        const xcb_intern_atom_cookie_t deleteWindow = askAtom(c, "WM_DELETE_WINDOW");
        wmProtocols_ = atomOf(c, protocols);
        wmDeleteWindow_ = atomOf(c, deleteWindow);
        // The filter is installed only when both atoms are known; with an atom at 0 a close
        // message could match by accident.
        if (wmProtocols_ && wmDeleteWindow_)
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
#endif
}

EndRequests::~EndRequests()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (previous_[i].replaced)
            ::sigaction(kSignals[i], &previous_[i].action, nullptr);
    // Cleared only after the old dispositions are back, so no handler of this object can write to
    // a socket that is being closed.
    signalFd = -1;
    delete notifier_;
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

void EndRequests::readSignals()
{
    char bytes[64];
    bool any = false;
    ssize_t n;
    // Drains every queued byte, so several signals in a row lead to one end_() call; the loop
    // stops at end of data or EAGAIN.
    while ((n = ::read(fds_[1], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        any = any || n > 0;
    if (any && end_)
        end_();
}

bool EndRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !isCloseRequestForBlockedMainWindow(message))
        return false;
    if (closeBlocked_)
        closeBlocked_();
    return true;
}

bool EndRequests::isCloseRequestForBlockedMainWindow([[maybe_unused]] void* xcbEvent) const
{
#ifdef KESTUVA_HAVE_XCB
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The high bit marks events sent by another client with SendEvent, as the window manager's
    // close request is, so it is masked off.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* message = static_cast<const xcb_client_message_event_t*>(xcbEvent);
    if (message->format != 32 || message->type != wmProtocols_ || message->data.data32[0] != wmDeleteWindow_)
        return false;
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    // Only a close request for the main window counts; internalWinId() is valid because
    // becameBuilt() created the native window early.
    if (!main || !main->windowHandle() || message->window != main->internalWinId())
        return false;
    // Blocked: some other window is shown modally.
    const QWindow* modal = QGuiApplication::modalWindow();
    // A modal window other than the main window is shown, so Qt would drop this request.
    return modal && modal != main->windowHandle();
#else
    return false;
#endif
}

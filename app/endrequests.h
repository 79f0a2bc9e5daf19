// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;
class QWidget;

// Requests from outside the program to end it, each turned into a call of
// `end` on the interface thread, from the event loop:
//
// - SIGTERM, SIGHUP and SIGINT (the desktop session ending, the terminal
//   closed, Ctrl+C). The signal handler only writes a byte into a socket pair;
//   a socket notifier reads the other end in the event loop. A signal ignored
//   when the program started (nohup) stays ignored. The handlers stay in place
//   while this object lives, so a second signal during the end sequence only
//   writes another byte and cuts nothing short.
// - A close request that the window manager sends to the main window
//   (WM_DELETE_WINDOW, also what it makes of a task bar's _NET_CLOSE_WINDOW)
//   while a modal window blocks the main window. Qt drops close requests for
//   blocked windows; this filter takes them first and calls `closeBlocked`.
//   Unblocked, the main window gets its close event as usual.
class EndRequests : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    EndRequests(std::function<QWidget*()> mainWindow, std::function<void()> end,
                std::function<void()> closeBlocked, QObject* parent = nullptr);
    // Puts back the signal dispositions found at the start.
    ~EndRequests() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void readSignals();
    bool isCloseRequestForBlockedMainWindow(void* xcbEvent) const;

    std::function<QWidget*()> mainWindow_;
    std::function<void()> end_;
    std::function<void()> closeBlocked_;
    int fds_[2] = {-1, -1};   // [0] written by the handler, [1] read here
    QSocketNotifier* notifier_ = nullptr;
    struct Previous {
        bool replaced = false;
        struct sigaction action {};
    };
    std::array<Previous, 3> previous_;   // one for each signal handled
    quint32 wmProtocols_ = 0;
    quint32 wmDeleteWindow_ = 0;
};

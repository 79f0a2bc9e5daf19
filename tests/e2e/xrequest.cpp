// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Asks for what a desktop asks of a window, for the end-to-end scenarios:
//   xrequest close WINDOW      _NET_CLOSE_WINDOW to the root window, as a task
//                              bar or pager asks the window manager to close WINDOW
//   xrequest delete WINDOW     WM_DELETE_WINDOW to WINDOW itself, as the window
//                              manager sends it for a close box
//   xrequest maximize WINDOW   _NET_WM_STATE add MAXIMIZED_VERT and _HORZ
//   xrequest restore WINDOW    _NET_WM_STATE remove them: the window is restored
// WINDOW is a window id in decimal (as xdotool prints it) or 0x hexadecimal.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

constexpr uint32_t kFromPager = 2;   // the request's source: a pager or task bar, for the user

}

int main(int argc, char** argv)
{
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "close" && verb != "delete" && verb != "maximize" && verb != "restore") {
        std::fputs("usage: xrequest close|delete|maximize|restore WINDOW\n", stderr);
        return 2;
    }
    const xcb_window_t window = static_cast<xcb_window_t>(std::stoul(argv[2], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fputs("xrequest: cannot open the display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    // Requests to the window manager go to the root window.
    xcb_window_t destination = screens.data->root;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (verb == "close") {
        event.type = atom(c, "_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = kFromPager;
    } else if (verb == "delete") {
        event.type = atom(c, "WM_PROTOCOLS");
        event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        destination = window;
        mask = XCB_EVENT_MASK_NO_EVENT;
    } else {
        event.type = atom(c, "_NET_WM_STATE");
        event.data.data32[0] = verb == "maximize" ? 1 : 0;   // _NET_WM_STATE_ADD or _REMOVE
        event.data.data32[1] = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
        event.data.data32[2] = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
        event.data.data32[3] = kFromPager;
    }
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_send_event_checked(c, 0, destination, mask, reinterpret_cast<const char*>(&event)));
    const int status = error ? 1 : 0;
    if (error)
        std::fprintf(stderr, "xrequest: the request was refused (X error %d)\n", error->error_code);
    std::free(error);
    xcb_disconnect(c);
    return status;
}

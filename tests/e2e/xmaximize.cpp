// Asks the window manager to maximize or restore a window the way a task bar
// or pager does, for the end-to-end scenarios:
//   xmaximize add WINDOW      _NET_WM_STATE add MAXIMIZED_VERT and _HORZ
//   xmaximize remove WINDOW   _NET_WM_STATE remove them: the window is restored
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

}

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fputs("usage: xmaximize add|remove WINDOW\n", stderr);
        return 2;
    }
    const xcb_window_t window = static_cast<xcb_window_t>(std::stoul(argv[2], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fputs("xmaximize: cannot open the display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = argv[1][0] == 'a' ? 1 : 0;   // _NET_WM_STATE_ADD or _REMOVE
    event.data.data32[1] = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    event.data.data32[2] = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    event.data.data32[3] = 2;   // source: a pager or task bar, for the user
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, screens.data->root,
                                  XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char*>(&event)));
    const int status = error ? 1 : 0;
    if (error)
        std::fprintf(stderr, "xmaximize: the request was refused (X error %d)\n", error->error_code);
    std::free(error);
    xcb_disconnect(c);
    return status;
}

/*
 * Makes a desktop-owned window on the test display over an xcb connection of its own, for the
 * object's lifetime. The window is created override-redirect and then either marked as a dock and
 * mapped, or made owner of the screen's tray selection and announced to the root window. A round
 * trip after construction and after destruction means the display server has carried out every
 * request by the time either returns.
 */
#include "tests/app/support/X11TestWindow.h"

#include "Corvanelle/linux/XcbReply.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace corvanelle::testing {

X11TestWindow::X11TestWindow(Role role, const QRect& area) {
    int screenNumber = 0;
    // xcb_connect fills screenNumber with the screen named by the display; the loop below steps
    // the root iterator to that screen.
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        // The connection is closed here before throwing, since a constructor that throws never
        // runs the destructor.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot reach the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    window_ = xcb_generate_id(connection_);
    // Values follow the mask bits in ascending order: the background pixel, then override-redirect
    // set to 1, which keeps a window manager from placing or decorating the window.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                      static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                      static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (role == Role::panel) {
        const xcb_atom_t dock = internAtom(connection_, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            internAtom(connection_, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        // Only the dock window is mapped; the tray branch owns the selection without mapping.
        xcb_map_window(connection_, window_);
    } else {
        const xcb_atom_t selection =
            internAtom(connection_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber)).c_str());
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager;
        std::memset(&manager, 0, sizeof manager);
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = internAtom(connection_, "MANAGER");
        // The MANAGER message carries, in its first three words, the timestamp, the selection atom
        // and the owning window.
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
    }
    // Waiting here means the window and its properties or selection exist on the server before the
    // caller goes on.
    sync();
}

X11TestWindow::~X11TestWindow() {
    // The round trip before disconnecting makes sure the destroy request has been carried out, so
    // the window is gone when the destructor returns.
    xcb_destroy_window(connection_, window_);
    sync();
    xcb_disconnect(connection_);
}

void X11TestWindow::sync() {
    // A round trip: every request before it has been carried out.
    XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace corvanelle::testing

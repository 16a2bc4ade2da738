/*
 * Finds, on X11, the rectangle of a viewable dock-type window among the root's children that
 * contains a point, if there is one. It asks for the root's children, sends every type, attribute
 * and geometry request before reading any reply, then walks the children from the top of the
 * stacking order down and keeps the first match. Without an application or an X11 connection it
 * returns none.
 */
#include "Corvanelle/linux/XcbReply.h"
#include "Corvanelle/platform/DesktopPanels.h"

#include <QGuiApplication>
#include <vector>

namespace corvanelle {

namespace {

// True when the window's types include `dock`. A missing reply, or one not in 32-bit format, is
// false.
bool isDock(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, xcb_atom_t dock) {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 8 bytes make 2 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (types[i] == dock)
            return true;
    return false;
}

} // namespace

std::optional<QRect> desktopPanelAt(const QPoint& at) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_atom_t type = internAtom(connection, "_NET_WM_WINDOW_TYPE", true);
    const xcb_atom_t dock = internAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK", true);
    if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE)
        return std::nullopt; // no window has declared a type yet
    // Only the first screen's root is searched.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Asked all at once, read top-most first.
    std::vector<xcb_get_property_cookie_t> types;
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        // Length 16 is counted in 32-bit units, so at most 16 types are read per window.
        types.push_back(xcb_get_property(connection, 0, children[i], type, XCB_ATOM_ATOM, 0, 16));
        states.push_back(xcb_get_window_attributes(connection, children[i]));
        geometries.push_back(xcb_get_geometry(connection, children[i]));
    }
    std::optional<QRect> found;
    // The tree lists children from bottom to top, so counting down reads the top-most first.
    for (int i = count - 1; i >= 0; --i) {
        const bool dockWindow = isDock(connection, types[i], dock);
        const XcbReply<xcb_get_window_attributes_reply_t> state(
            xcb_get_window_attributes_reply(connection, states[i], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, geometries[i], nullptr));
        // Every reply is still taken after a match, so none is left waiting on the connection.
        if (found || !dockWindow || !state || state->map_state != XCB_MAP_STATE_VIEWABLE || !geometry)
            continue;
        // x and y give the outer corner, and the border lies on both sides: 1920×32 with border 1
        // covers 1922×34.
        const QRect area(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);
        if (area.contains(at))
            found = area;
    }
    return found;
}

} // namespace corvanelle

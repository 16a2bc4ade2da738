#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace corvanelle {

// An xcb reply (or error), freed with the pointer.
struct FreeXcbReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using XcbReply = std::unique_ptr<Reply, FreeXcbReply>;

// The atom named `name`; XCB_ATOM_NONE when the display cannot answer or, with `onlyIfExists`,
// nobody has named it yet.
inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace corvanelle

#include "Corvanelle/linux/XEmbedTraySelection.h"

#include "Corvanelle/linux/XcbReply.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <string>

namespace corvanelle {

XEmbedTraySelection::XEmbedTraySelection(QObject* parent) : QObject(parent) {
    // Qt draws an XEmbed icon only on X11.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    root_ = roots.data->root;
    selection_ = internAtom(connection_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
    manager_ = internAtom(connection_, "MANAGER");
    // A tray that starts sends MANAGER to the root window's StructureNotify listeners.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    events_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(events_, &QSocketNotifier::activated, this, &XEmbedTraySelection::readEvents);
    readOwner();
}

XEmbedTraySelection::~XEmbedTraySelection() {
    if (connection_)
        xcb_disconnect(connection_);
}

void XEmbedTraySelection::readOwner() {
    const xcb_window_t before = owner_;
    owner_ = 0;
    // An owner that ends between the question and the watch is asked for again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
        const xcb_window_t owner = reply ? reply->owner : 0;
        if (owner == 0)
            break;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (const XcbReply<xcb_generic_error_t> error(xcb_request_check(
                connection_,
                xcb_change_window_attributes_checked(connection_, owner, XCB_CW_EVENT_MASK, &mask)));
            !error) {
            owner_ = owner;
            break;
        }
    }
    if (owner_ != before)
        emit changed();
}

void XEmbedTraySelection::readEvents() {
    bool ask = false;
    // Waiting for a reply may have queued events without the socket signalling them again.
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            ask |= message->type == manager_ && message->data.data32[1] == selection_;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            ask |= reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == owner_;
            break;
        default:
            break;
        }
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away: there is no tray on it any more.
        events_->setEnabled(false);
        if (owner_ != 0) {
            owner_ = 0;
            emit changed();
        }
        return;
    }
    if (ask) {
        readOwner();
        // Events read while waiting for the replies.
        readEvents();
    }
}

} // namespace corvanelle

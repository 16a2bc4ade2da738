#pragma once

#include <QRect>
#include <cstdint>

struct xcb_connection_t;

namespace corvanelle::testing {

// A window of the desktop's own on the test display, made by the test on a connection of its own
// as a panel or tray program makes it: mapped, outside any window manager's reach, gone with
// the object. Every request has reached the display server when a call returns.
class X11TestWindow {
public:
    enum class Role {
        panel, // a dock window (_NET_WM_WINDOW_TYPE_DOCK), as a panel is
        tray,  // the XEmbed system tray: owns _NET_SYSTEM_TRAY_S<screen> and announces it (MANAGER)
    };

    // Throws std::runtime_error when the display cannot be reached.
    X11TestWindow(Role role, const QRect& area);
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

private:
    void sync();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
};

} // namespace corvanelle::testing

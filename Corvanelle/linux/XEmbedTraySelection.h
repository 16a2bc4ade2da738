#pragma once

#include <QObject>
#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

namespace corvanelle {

// Whether an X11 system tray runs on the application's display: the owner of the selection
// _NET_SYSTEM_TRAY_S<screen>. Followed on a connection of its own to the display: a tray that
// starts announces itself with a MANAGER message to the root window, one that ends destroys the
// owner window. Never present off X11. GUI thread only.
class XEmbedTraySelection : public QObject {
    Q_OBJECT
public:
    explicit XEmbedTraySelection(QObject* parent = nullptr);
    ~XEmbedTraySelection() override;

    bool present() const { return owner_ != 0; }

signals:
    // present() changed.
    void changed();

private:
    // Reads the selection's owner and watches that window for its end.
    void readOwner();
    void readEvents();

    xcb_connection_t* connection_ = nullptr;
    QSocketNotifier* events_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t manager_ = 0;
    std::uint32_t owner_ = 0;
};

} // namespace corvanelle

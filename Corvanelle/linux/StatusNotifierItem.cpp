/*
 * Puts the tray item on the session bus as an org.kde.StatusNotifierItem object, with its menu as
 * a dbusmenu object beside it. The constructor builds the menu exporter, the adaptor that answers
 * the host's property reads and calls through the item's getters and requestMenu(), and a watcher
 * on the StatusNotifierWatcher's name. setVisible(true) exports both objects on the first show,
 * then asks for the item's own name without waiting. Only a yes that arrives while the item is
 * still shown sets named_ and registers with the watcher; a watcher that gets a new owner is
 * registered with again. setVisible(false) clears named_ and releases the name.
 */
#include "Corvanelle/linux/StatusNotifierItem.h"

#include "Corvanelle/linux/DBusMenuAdaptor.h"
#include "Corvanelle/linux/DBusMenuExporter.h"
#include "Corvanelle/platform/DesktopIdentity.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>
#include <unistd.h>

namespace corvanelle {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");

// The name the item holds on the bus while shown, as the protocol suggests them.
QString itemService() {
    // Counts per process, so each item gets a name of its own: pid 1234 gives ...-1234-1, then
    // ...-1234-2. It is called once per item, for service_.
    static int count = 0;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++count);
}

// The icon's images at the sizes trays draw, as ARGB32 in network byte order.
TrayIconPixmaps pixmapsOf(const QIcon& icon) {
    TrayIconPixmaps pixmaps;
    // A size whose image comes out null is skipped, so the list may hold fewer than four images,
    // or none for an empty icon.
    for (int size : {16, 22, 32, 48}) {
        const QImage image =
            icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        // Four bytes per pixel, sized from the image rather than from `size`, because
        // QIcon::pixmap may return a smaller image than asked for: 22×22 gives 1936 bytes.
        QByteArray pixels(image.width() * image.height() * 4, Qt::Uninitialized);
        auto* out = reinterpret_cast<quint32*>(pixels.data());
        // An ARGB32 pixel is a host-order quint32 0xAARRGGBB; turned big-endian, its bytes go out
        // as A, R, G, B whatever the host's byte order.
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps << TrayIconPixmap{image.width(), image.height(), pixels};
    }
    return pixmaps;
}

} // namespace

// org.kde.StatusNotifierItem on the item's object.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(corvanelle::TrayIconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(corvanelle::TrayIconPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(corvanelle::TrayIconPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(corvanelle::TrayToolTip ToolTip READ toolTip)
public:
    // The item is the adaptor's parent, so the adaptor is deleted with it and is exported with it
    // by registerObject(..., ExportAdaptors).
    explicit StatusNotifierItemAdaptor(StatusNotifierItem& item) : QDBusAbstractAdaptor(&item), item_(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QString::fromLatin1(desktopIdentity::id); }
    QString title() const { return QStringLiteral("Corvanelle"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Serves every string property the item leaves empty: the theme path and the overlay and
    // attention names.
    QString none() const { return {}; }
    QDBusObjectPath menu() const { return QDBusObjectPath(menuPath); }
    // The host sends Activate for a click and we open the menu then: hosts that draw an
    // item-is-menu themselves would not.
    bool itemIsMenu() const { return false; }
    QString iconName() const { return item_.iconName(); }
    TrayIconPixmaps iconPixmap() const { return item_.iconPixmaps(); }
    TrayIconPixmaps noPixmaps() const { return {}; }
    // The text goes in as the tooltip's title; its icon name, images and description stay empty.
    TrayToolTip toolTip() const { return {{}, {}, item_.toolTip(), {}}; }

public slots:
    // Activate, SecondaryActivate and ContextMenu all end in requestMenu(), with the host's point.
    void Activate(int x, int y) { item_.requestMenu(x, y); }
    void SecondaryActivate(int x, int y) { item_.requestMenu(x, y); }
    void ContextMenu(int x, int y) { item_.requestMenu(x, y); }
    // Scrolling and activation tokens are accepted and ignored.
    void Scroll(int, const QString&) {}
    void ProvideXdgActivationToken(const QString&) {}

signals:
    // Only NewIcon and NewToolTip are emitted, from setIcon() and setToolTip(); the others belong
    // to the interface and stay silent.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& item_;
};

// The bus name is fixed for the item's life; the exporter, adaptor and watcher are children of the
// item.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QMenu& menu)
    : bus_(std::move(bus)), service_(itemService()), menu_(new DBusMenuExporter(menu, this)),
      adaptor_(new StatusNotifierItemAdaptor(*this)),
      watcher_(
          new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    // The types must be known before claimName() exports anything that uses them.
    registerTrayDBusTypes();
    new DBusMenuAdaptor(*menu_, bus_);
    connect(menu_, &DBusMenuExporter::opening, this, &TrayItem::menuOpening);
    // A tray host that starts (or starts again) learns of the items from the watcher.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty owner means the watcher went away. Before the name is ours, the reply
                // in claimName() does the registration instead.
                if (named_ && !owner.isEmpty())
                    registerWithWatcher();
            });
}

StatusNotifierItem::~StatusNotifierItem() {
    // Releases the name if the item is shown; an item already hidden sends nothing.
    setVisible(false);
    // Unregisters only what claimName() managed to register.
    if (exported_) {
        bus_.unregisterObject(itemPath);
        bus_.unregisterObject(menuPath);
    }
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    // The theme name is empty for icons not taken from a theme; the images go with it either way,
    // for hosts that draw those.
    iconName_ = icon.name();
    iconPixmaps_ = pixmapsOf(icon);
    emit adaptor_->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    toolTip_ = text;
    emit adaptor_->NewToolTip();
}

void StatusNotifierItem::setVisible(bool visible) {
    // A repeated call sends no second request or release.
    if (visible == visible_)
        return;
    visible_ = visible;
    if (visible_) {
        claimName();
        return;
    }
    // Cleared first, so a watcher that starts meanwhile is not registered with.
    named_ = false;
    // The release goes out without waiting; its reply is not read.
    bus_.asyncCall(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName")
                   << service_);
}

// (0, 0) becomes no point, so the menu goes where the receiver chooses; (0, 300) stays a point.
void StatusNotifierItem::requestMenu(int x, int y) {
    // A point on the screen's left or top edge is a point all the same.
    emit menuRequested(x == 0 && y == 0 ? std::nullopt : std::optional<QPoint>(QPoint(x, y)));
}

void StatusNotifierItem::claimName() {
    // The objects stay registered across hiding, so later shows skip straight to the name request.
    if (!exported_) {
        exported_ = bus_.registerObject(itemPath, this, QDBusConnection::ExportAdaptors) &&
                    bus_.registerObject(menuPath, menu_, QDBusConnection::ExportAdaptors);
        if (!exported_) {
            qWarning("The tray item could not be offered on the session bus at %s.", qPrintable(itemPath));
            return;
        }
    }
    // The D-Bus flag DO_NOT_QUEUE: a name that is held already is refused instead of waited for.
    constexpr uint doNotQueue = 4;
    QDBusMessage request = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName");
    request << service_ << doNotQueue;
    // Parented to the item, so a reply that comes after the item is gone finds no handler; the
    // handler frees the watcher.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        // RequestName's codes: 1 when the name is granted now, 4 when it was ours already. Without
        // queuing, any other code means another connection holds it.
        constexpr uint primaryOwner = 1, alreadyOwner = 4;
        if (reply.isError() || (reply.value() != primaryOwner && reply.value() != alreadyOwner)) {
            qWarning("The session bus did not give the tray item the name %s: %s", qPrintable(service_),
                     qPrintable(reply.isError() ? reply.error().message() : QStringLiteral("taken")));
            return;
        }
        // Hidden again meanwhile: the release that follows gives the name up.
        if (!visible_)
            return;
        // Set only here, after a yes.
        named_ = true;
        registerWithWatcher();
    });
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage registration = QDBusMessage::createMethodCall(watcherService, "/StatusNotifierWatcher",
                                                               watcherService, "RegisterStatusNotifierItem");
    registration << service_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(registration), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // A refusal is only logged; the next try comes when the watcher's owner changes.
        if (call->isError())
            qWarning("The tray (%s) did not take the item %s: %s", qPrintable(watcherService),
                     qPrintable(service_), qPrintable(call->error().message()));
    });
}

} // namespace corvanelle

#include "StatusNotifierItem.moc"

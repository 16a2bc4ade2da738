// A personal link opened as a URL (a corvanelle: link, or the link itself).
#include "Corvanelle/app/AppModel.h"
#include "CorvanelleHelperKit/link/PersonLink.h"

#include <QUrl>

namespace corvanelle {

bool AppModel::handleURL(const QString& url) {
    const auto link = PersonLink::parse(url.toStdString());
    if (!link)
        return false;
    // Never connected by itself, connected or not: a link can name any server, so the user
    // sees which one and confirms on the connect page. What was said of an earlier text is
    // not about this link.
    clearConnectError();
    emit linkReceived(QString::fromStdString(link->link), QUrl(QString::fromStdString(link->baseURL)).host());
    return true;
}

void AppModel::clearConnectError() {
    assign(connectError_, std::optional<QString>(), &AppModel::connectErrorChanged);
}

} // namespace corvanelle

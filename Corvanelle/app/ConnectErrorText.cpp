/*
 * Turns an operation error into the text the setup flow shows, translated under the "AppModel"
 * context. The error's kind chooses the message, and for server errors the HTTP status refines it.
 * The server's own text is never passed through.
 */
#include "Corvanelle/app/ConnectErrorText.h"

#include <QCoreApplication>

namespace corvanelle {

QString connectErrorText(const OperationError& error) {
    switch (error.kind) {
    case OperationError::Kind::server:
        // A 401 means the link itself no longer works, and a 429 asks the person to wait. Any
        // other status, such as 500, falls to the generic retry text.
        if (error.httpStatus == 401)
            return QCoreApplication::translate("AppModel",
                                               "This link no longer works. Ask your admin for a new one.");
        if (error.httpStatus == 429)
            return QCoreApplication::translate("AppModel",
                                               "Too many tries. Wait a few minutes and try again.");
        return QCoreApplication::translate("AppModel", "Couldn't connect. Try again in a moment.");
    // A response that could not be read gets the same text as a generic server failure.
    case OperationError::Kind::invalidResponse:
        return QCoreApplication::translate("AppModel", "Couldn't connect. Try again in a moment.");
    case OperationError::Kind::network:
        return QCoreApplication::translate("AppModel",
                                           "No connection to Corvanelle. Check your internet and try again.");
    case OperationError::Kind::noKeyring:
        return QCoreApplication::translate(
            "AppModel",
            "There is no keyring on this computer to keep the connection in. Start or install a keyring "
            "service (GNOME Keyring, KeePassXC with its Secret Service integration turned on, or KWallet), "
            "then connect again.");
    case OperationError::Kind::keyring:
        return QCoreApplication::translate("AppModel",
                                           "Your keyring didn't keep the connection: it is locked, or it "
                                           "could not ask for its password. Unlock it, then connect again.");
    // These kinds leave the switch and reach the save-failure text below, as does any kind the
    // switch does not name.
    case OperationError::Kind::installer:
    case OperationError::Kind::other:
        break;
    }
    return QCoreApplication::translate("AppModel", "Couldn't save the connection on this computer.");
}

// This text is fixed and depends on no error value.
QString unshowableHostText() {
    return QCoreApplication::translate(
        "AppModel", "This link doesn't name its server plainly, so it can't be used. Ask your "
                    "admin for a new link.");
}

QString notALinkText() {
    return QCoreApplication::translate(
        "AppModel", "That doesn't look like your Corvanelle link. Copy the whole link from the email.");
}

} // namespace corvanelle

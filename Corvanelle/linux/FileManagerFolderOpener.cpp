/*
 * Asks the file manager on the session bus to show a folder, and hands the folder's URL to the
 * fallback (by default the desktop's URL handler) when the call ends in an error. The call is
 * asynchronous. The watcher has no parent: its finished handler deletes it, using the URL and a
 * copy of the fallback that the handler captured.
 */
#include "Corvanelle/linux/FileManagerFolderOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>

namespace corvanelle {

FileManagerFolderOpener::FileManagerFolderOpener(QDBusConnection bus, Fallback fallback)
    : bus_(std::move(bus)), fallback_(std::move(fallback)) {}

void FileManagerFolderOpener::showFolder(const std::filesystem::path& folder) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowFolders");
    call.setArguments({QStringList{QString::fromUtf8(url.toEncoded())}, QString()});
    // Never waits: a file manager that is slow to start answers when it can.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, url, fallback = fallback_] {
                         watcher->deleteLater();
                         // With an empty fallback an error reply is dropped without a word.
                         if (watcher->isError() && fallback)
                             fallback(url);
                     });
}

void FileManagerFolderOpener::openWithDesktop(const QUrl& folder) {
    QDesktopServices::openUrl(folder);
}

} // namespace corvanelle

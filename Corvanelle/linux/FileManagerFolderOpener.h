#pragma once

#include "Corvanelle/platform/FolderOpener.h"

#include <QDBusConnection>
#include <QUrl>
#include <functional>

namespace corvanelle {

// Opens folders through the desktop's file-manager interface (org.freedesktop.FileManager1
// ShowFolders), asynchronously. Where no file manager answers on the bus, the folder goes to
// the desktop's default handler for folders instead (QDesktopServices).
class FileManagerFolderOpener final : public FolderOpener {
public:
    static constexpr const char* service = "org.freedesktop.FileManager1";

    using Fallback = std::function<void(const QUrl& folder)>;
    explicit FileManagerFolderOpener(QDBusConnection bus, Fallback fallback = openWithDesktop);

    void showFolder(const std::filesystem::path& folder) override;

    static void openWithDesktop(const QUrl& folder);

private:
    QDBusConnection bus_;
    Fallback fallback_;
};

} // namespace corvanelle

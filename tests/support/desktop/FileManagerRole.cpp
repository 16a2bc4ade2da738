// A file manager as the desktop's file-manager interface (org.freedesktop.FileManager1) offers
// it: ShowFolders, ShowItems and ShowItemProperties, each logged with its arguments and
// answered at once. It shows nothing.
#include "tests/support/desktop/StandInRole.h"

#include <QStringList>

namespace corvanelle::testing {

namespace {

// The object exported at /org/freedesktop/FileManager1: ExportAllSlots turns each public slot into
// a D-Bus method of the same name and signature.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager(CallLog& log) : log_(log) {}

public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId) { logCall("ShowFolders", uris, startupId); }
    void ShowItems(const QStringList& uris, const QString& startupId) { logCall("ShowItems", uris, startupId); }
    void ShowItemProperties(const QStringList& uris, const QString& startupId) {
        logCall("ShowItemProperties", uris, startupId);
    }

private:
    void logCall(const char* method, const QStringList& uris, const QString& startupId) {
        log_.write(QStringLiteral("filemanager: %1([%2], \"%3\")")
                       .arg(QLatin1String(method), uris.join(", "), startupId));
    }

    CallLog& log_;
};

class FileManagerRole : public StandInRole {
public:
    // The object is exported before the name is taken, so any caller that sees the name finds the
    // object; manager_ keeps it alive as long as the role lives.
    bool install(QDBusConnection& bus, CallLog& log) override {
        manager_ = std::make_unique<FileManager>(log);
        const bool exported =
            bus.registerObject("/org/freedesktop/FileManager1", manager_.get(), QDBusConnection::ExportAllSlots);
        return takeService(bus, exported, "org.freedesktop.FileManager1", "filemanager", log);
    }

private:
    std::unique_ptr<FileManager> manager_;
};

} // namespace

// main calls this for the role named filemanager on its command line.
std::unique_ptr<StandInRole> makeFileManagerRole() {
    return std::make_unique<FileManagerRole>();
}

} // namespace corvanelle::testing

#include "FileManagerRole.moc"

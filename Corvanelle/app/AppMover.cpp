#include "Corvanelle/app/AppMover.h"

#include "Corvanelle/app/AppMoverCopy.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <string>
#include <system_error>

namespace corvanelle {

namespace fs = std::filesystem;

namespace {

const QString declinedKey = QStringLiteral("moveDeclined");

bool isInside(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path realFile = fs::weakly_canonical(file, error);
    if (error)
        return false;
    const fs::path realFolder = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const std::string prefix = realFolder.string() + "/";
    return realFile.string().starts_with(prefix);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

bool moveToTrash(const fs::path& path) {
    // The home trash lives in the data folder, which a fresh account may not have yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(QString::fromStdString(path.string()));
}

// Puts the copy in place of any older one, which goes to the trash.
bool replaceWith(AppMoverCopy& copy, const fs::path& destination) {
    std::error_code error;
    const bool older = fs::exists(fs::symlink_status(destination, error));
    if (older && !moveToTrash(destination))
        return false;
    return copy.putInPlace(destination);
}

} // namespace

std::optional<fs::path> moveIfNeeded(const AppMoverSetup& setup, QSettings& settings) {
    if (!setup.bundle || isInside(*setup.bundle, setup.applicationsFolder))
        return std::nullopt;
    if (settings.value(declinedKey, false).toBool())
        return std::nullopt;
    if (!setup.askToMove()) {
        settings.setValue(declinedKey, true);
        return std::nullopt;
    }

    const fs::path& source = *setup.bundle;
    const fs::path destination = setup.applicationsFolder / setup.destinationName;
    std::error_code ignored;
    fs::create_directories(setup.applicationsFolder, ignored);
    // What runs is never trashed, whatever path leads to it.
    if (sameFile(source, destination))
        return std::nullopt;
    // The copy is made before anything is replaced, so a failed copy loses nothing.
    AppMoverCopy copy(source, destination);
    if (!copy.written() || !replaceWith(copy, destination)) {
        setup.showFailure();
        return std::nullopt;
    }
    if (setup.moved)
        setup.moved(source, destination);
    moveToTrash(source);
    return destination;
}

} // namespace corvanelle

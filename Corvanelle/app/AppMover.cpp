#include "Corvanelle/app/AppMover.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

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

fs::path temporaryBeside(const fs::path& destination) {
    fs::path temporary = destination;
    temporary += ".part-" + std::to_string(::getpid());
    return temporary;
}

// Copies `source` to `temporary` and flushes it. False (nothing left behind) on failure.
bool copyFlushed(const fs::path& source, const fs::path& temporary) {
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) {
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            error = std::error_code(errno, std::generic_category());
        if (fd >= 0)
            ::close(fd);
    }
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return !error;
}

// Puts the copy in place of any older one, which goes to the trash; the copy is removed when
// that fails.
bool replaceWith(const fs::path& temporary, const fs::path& destination) {
    std::error_code error;
    const bool older = fs::exists(fs::symlink_status(destination, error));
    if (!older || moveToTrash(destination))
        fs::rename(temporary, destination, error);
    else
        error = std::make_error_code(std::errc::device_or_resource_busy);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return !error;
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
    const fs::path temporary = temporaryBeside(destination);
    if (!copyFlushed(source, temporary) || !replaceWith(temporary, destination)) {
        setup.showFailure();
        return std::nullopt;
    }
    if (setup.moved)
        setup.moved(source, destination);
    moveToTrash(source);
    return destination;
}

} // namespace corvanelle

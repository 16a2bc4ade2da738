#include "Corvanelle/ui/PreviewEnvironment.h"

#include <QString>

namespace corvanelle {

namespace {

constexpr const char* kept[] = {
    // Where the user's files and programs are, the locale the page is drawn in.
    "HOME",
    "PATH",
    "LANG",
    "LANGUAGE",
    "TMPDIR",
    "XDG_RUNTIME_DIR",
    // Fonts: fontconfig reads its configuration, fonts and cache from these.
    "FONTCONFIG_FILE",
    "FONTCONFIG_PATH",
    "FONTCONFIG_SYSROOT",
    "XDG_CONFIG_HOME",
    "XDG_CONFIG_DIRS",
    "XDG_DATA_HOME",
    "XDG_DATA_DIRS",
    "XDG_CACHE_HOME",
    // A relocated install (an AppImage) tells its programs where Qt and the web engine are.
    "LD_LIBRARY_PATH",
    "QT_PLUGIN_PATH",
    "QTWEBENGINEPROCESS_PATH",
    "QTWEBENGINE_RESOURCES_PATH",
    "QTWEBENGINE_LOCALES_PATH",
    // Set only where the engine's sandbox cannot run (as root, in the tests); never set by us.
    "QTWEBENGINE_DISABLE_SANDBOX",
};

bool isKept(const QString& name) {
    if (name.startsWith(QLatin1String("LC_")))
        return true;
    for (const char* keep : kept)
        if (name == QLatin1String(keep))
            return true;
    return false;
}

} // namespace

QProcessEnvironment previewEnvironment(const QProcessEnvironment& from) {
    // Default-constructed: empty, not inherited, even when nothing below is kept.
    QProcessEnvironment environment;
    for (const QString& name : from.keys())
        if (isKept(name))
            environment.insert(name, from.value(name));
    return environment;
}

} // namespace corvanelle

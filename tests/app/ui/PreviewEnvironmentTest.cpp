/*
 * Checks previewEnvironment, which builds the preview helper's environment from a given one by
 * keeping only named variables. The first test gives each variable a value naming it. It then
 * checks that each is either dropped or kept with that value unchanged. The second test checks
 * that when nothing is kept, the result is an empty environment rather than one standing for the
 * parent's.
 */
#include "Corvanelle/ui/PreviewEnvironment.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(PreviewEnvironment, KeepsOnlyWhatDrawingNeeds) {
    struct Variable {
        const char* name;
        bool kept;
    };
    // Each entry pairs a name with whether it must survive. The near misses show that names are
    // matched exactly and case-sensitively, with no prefix or suffix matching.
    const Variable variables[] = {
        {"HOME", true},
        {"PATH", true},
        {"LANG", true},
        {"LANGUAGE", true},
        {"LC_ALL", true},
        {"LC_CTYPE", true},
        {"TMPDIR", true},
        {"XDG_RUNTIME_DIR", true},
        {"FONTCONFIG_FILE", true},
        {"FONTCONFIG_PATH", true},
        {"XDG_CONFIG_HOME", true},
        {"XDG_DATA_DIRS", true},
        {"XDG_CACHE_HOME", true},
        {"LD_LIBRARY_PATH", true},
        {"QT_PLUGIN_PATH", true},
        {"QTWEBENGINEPROCESS_PATH", true},
        {"QTWEBENGINE_DISABLE_SANDBOX", true},
        // The session and whatever speaks for the user in it.
        {"DBUS_SESSION_BUS_ADDRESS", false},
        {"DBUS_SYSTEM_BUS_ADDRESS", false},
        {"DISPLAY", false},
        {"WAYLAND_DISPLAY", false},
        {"XAUTHORITY", false},
        {"GNOME_KEYRING_CONTROL", false},
        {"SSH_AUTH_SOCK", false},
        {"GPG_AGENT_INFO", false},
        {"SESSION_MANAGER", false},
        {"XDG_SESSION_ID", false},
        // Settings the helper makes itself, or that would change how its engine runs.
        {"QT_QPA_PLATFORM", false},
        {"QT_SCALE_FACTOR", false},
        {"QTWEBENGINE_CHROMIUM_FLAGS", false},
        {"LD_PRELOAD", false},
        // A test's limit reaches the helper only from the test itself, never from the user.
        {"CORVANELLE_PREVIEW_TEST_LIMIT_MS", false},
        // Near misses of kept names.
        {"home", false},
        {"LC", false},
        {"XLANG", false},
        {"PATH_EXTRA", false},
    };
    QProcessEnvironment from;
    for (const Variable& variable : variables)
        from.insert(QString::fromLatin1(variable.name), QStringLiteral("value of %1").arg(variable.name));

    const QProcessEnvironment environment = previewEnvironment(from);
    for (const Variable& variable : variables) {
        const QString name = QString::fromLatin1(variable.name);
        EXPECT_EQ(environment.contains(name), variable.kept) << variable.name;
        if (variable.kept) {
            EXPECT_EQ(environment.value(name), from.value(name)) << variable.name;
        }
    }
}

TEST(PreviewEnvironment, NothingKeptIsAnEmptyEnvironmentNotTheApplicationsOwn) {
    QProcessEnvironment from;
    from.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    const QProcessEnvironment environment = previewEnvironment(from);
    EXPECT_TRUE(environment.isEmpty());
    // The result must not stand for the parent's environment: a helper started with it gets no
    // variables at all.
    EXPECT_FALSE(environment.inheritsFromParent());
}

} // namespace
} // namespace corvanelle

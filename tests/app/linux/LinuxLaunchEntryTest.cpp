// `corvanelle` itself, as the desktop and a terminal start it.
#include "Corvanelle/linux/DesktopEntry.h"
#include "Corvanelle/linux/FreedesktopApplication.h"
#include "Corvanelle/linux/InstanceLock.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::spinUntil;

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A home of its own for the program: runtime, data, config and cache folders, a private bus.
struct ProgramHome {
    testing::TempDir temp;
    fs::path runtime = temp.path() / "runtime";
    testing::DesktopBus bus{{"notifications"}};

    ProgramHome() {
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const auto set = [&](const char* name, const fs::path& path) {
            environment.insert(name, QString::fromStdString(path.string()));
        };
        set("HOME", temp.path());
        set("XDG_RUNTIME_DIR", runtime);
        set("XDG_DATA_HOME", temp.path() / "data");
        set("XDG_CONFIG_HOME", temp.path() / "config");
        set("XDG_CACHE_HOME", temp.path() / "cache");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        return environment;
    }
    struct Ended {
        int exitCode = -1; // -1: still running after 20 s (then killed)
        QByteArray output;
        QByteArray errors;
    };
    // Runs `corvanelle [arguments]` to its end.
    Ended run(const QStringList& arguments, const QProcessEnvironment& extra = {}) const {
        QProcess program;
        QProcessEnvironment environment = this->environment();
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        program.setProcessEnvironment(environment);
        program.start(CORVANELLE_PROGRAM, arguments);
        const bool ended = program.waitForFinished(20'000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        return {ended ? program.exitCode() : -1, program.readAllStandardOutput(),
                program.readAllStandardError()};
    }
};

// Whether the ELF file names a program interpreter (the dynamic loader): a program without one
// maps no shared library at all.
bool hasInterpreter(const char* program) {
    std::ifstream file(program, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header))
        return true;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        file.seekg(
            static_cast<std::streamoff>(header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize));
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment) || segment.p_type == PT_INTERP)
            return true;
    }
    return false;
}

bool isPositionIndependent(const char* program) {
    std::ifstream file(program, std::ios::binary);
    Elf64_Ehdr header{};
    return file.read(reinterpret_cast<char*>(&header), sizeof header) && header.e_type == ET_DYN;
}

TEST(LinuxLaunchEntry, AHandedOverLinkLeavesTheCommandLineBeforeAnyQtLibraryLoads) {
    // Any user can read /proc/PID/cmdline. A start wipes its link first thing in main(), so all
    // that loads before main() is time the link is on show: a start that hands over must load
    // nothing but the C and C++ runtimes on its way.
    ProgramHome home;
    QProcess first;
    first.setProcessEnvironment(home.environment());
    first.start(CORVANELLE_PROGRAM, QStringList{});
    ASSERT_TRUE(first.waitForStarted());
    const qint64 pid = first.processId();

    ASSERT_TRUE(spinUntil([&] { return fs::exists(home.runtime / "corvanelle.socket"); }, 30s))
        << first.readAllStandardError().toStdString();

    // A later start with a link hands it over and ends, with no Qt library loaded on the way.
    QProcessEnvironment traced;
    traced.insert("LD_DEBUG", "libs");
    const auto later = home.run({"corvanelle://127.0.0.1:9/connect?token=handed-over"}, traced);
    EXPECT_EQ(later.exitCode, 0) << later.errors.toStdString();
    if (CORVANELLE_PROGRAM_STATIC)
        EXPECT_FALSE(later.errors.contains("find library")) << "no library is looked for at all";
    else
        EXPECT_TRUE(later.errors.contains("libc.so")) << "the loader's trace is there";
    EXPECT_FALSE(later.errors.contains("libQt6")) << later.errors.toStdString();

    // The serving start is the application now: same process, called "corvanelle", no arguments.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(first.processId(), pid);
    EXPECT_EQ(procFile(pid, "comm"), "corvanelle\n");
    EXPECT_EQ(procFile(pid, "cmdline"), QByteArray("corvanelle", 11));
    EXPECT_TRUE(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename() == "corvanelle-app");

    // It is the desktop's application on the session bus too.
    QDBusConnection desktop = home.bus.connect("desktop");
    QDBusMessage activate = QDBusMessage::createMethodCall(FreedesktopApplication::applicationId,
                                                           FreedesktopApplication::objectPath,
                                                           "org.freedesktop.Application", "Activate");
    activate.setArguments({QVariantMap{}});
    QDBusPendingCallWatcher answer(desktop.asyncCall(activate));
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }, 20s));
    EXPECT_EQ(answer.reply().type(), QDBusMessage::ReplyMessage)
        << answer.reply().errorMessage().toStdString();

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30'000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// The WM_CLASS (instance and class) of each top-level window of process `pid` that is shown on
// the display, as a window manager or dock reads it.
QList<QByteArrayList> shownWindowClasses(qint64 pid) {
    QList<QByteArrayList> classes;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return classes;
    }
    const auto property = [connection](xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return value;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* pidAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 11, "_NET_WM_PID"), nullptr);
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (pidAtom && pidAtom->atom != XCB_ATOM_NONE && tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            const QByteArray owner = property(children[i], pidAtom->atom, XCB_ATOM_CARDINAL);
            if (!shown || owner.size() != 4 ||
                *reinterpret_cast<const std::uint32_t*>(owner.constData()) != pid)
                continue;
            QByteArray wmClass = property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            if (wmClass.endsWith('\0'))
                wmClass.chop(1);
            classes << wmClass.split('\0');
        }
    }
    std::free(tree);
    std::free(pidAtom);
    xcb_disconnect(connection);
    return classes;
}

// Docks and task switchers tie a window to its desktop entry by the window's class, which the
// entry names as StartupWMClass; on X11 the class is the application's name.
TEST(LinuxLaunchEntry, ItsWindowCarriesTheClassItsDesktopEntryNames) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    ProgramHome home;
    QProcess program;
    QProcessEnvironment environment = home.environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.start(CORVANELLE_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForStarted());

    // A computer not yet connected: the setup window comes up.
    QList<QByteArrayList> classes;
    EXPECT_TRUE(spinUntil(
        [&] {
            classes = shownWindowClasses(program.processId());
            return !classes.isEmpty();
        },
        30s))
        << program.readAllStandardError().toStdString();
    ASSERT_EQ(classes.size(), 1);
    EXPECT_EQ(classes[0], (QByteArrayList{"corvanelle", "Corvanelle"}));
    QFile entryFile(CORVANELLE_DESKTOP_ENTRY);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const auto wmClass = DesktopEntry::parse(entryFile.readAll().toStdString())
                             .value(DesktopEntry::mainGroup, "StartupWMClass");
    ASSERT_TRUE(wmClass) << "the desktop entry names no StartupWMClass";
    EXPECT_EQ(classes[0].value(1).toStdString(), *wmClass);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30'000));
}

TEST(LinuxLaunchEntry, AWaitingHandOverHasItsLinkOffTheCommandLineAndNoSharedLibraryMapped) {
    // Launchers without D-Bus activation exec `corvanelle <link>`: the link must be gone before
    // any shared library is mapped, so the program has no loader to wait for at all.
    if (!CORVANELLE_PROGRAM_STATIC)
        GTEST_SKIP() << "the sanitizer build links the program dynamically";
    EXPECT_FALSE(hasInterpreter(CORVANELLE_PROGRAM));
    EXPECT_TRUE(isPositionIndependent(CORVANELLE_PROGRAM)) << "static, and still PIE";

    // A running instance that holds the lock but does not answer keeps the start waiting: look
    // at it then.
    ProgramHome home;
    std::optional<InstanceLock> held = InstanceLock::tryTake(home.runtime);
    ASSERT_TRUE(held);
    QProcess waiting;
    waiting.setProcessEnvironment(home.environment());
    waiting.start(CORVANELLE_PROGRAM, {"corvanelle://127.0.0.1:9/connect?token=waiting-start"});
    ASSERT_TRUE(waiting.waitForStarted());
    const qint64 pid = waiting.processId();
    // Once it runs as the program (not the test's fork before the exec), its link is gone.
    ASSERT_TRUE(spinUntil(
        [&] {
            const QByteArray cmdline = procFile(pid, "cmdline");
            return cmdline.startsWith(CORVANELLE_PROGRAM) && !cmdline.contains("token");
        },
        10s));
    const QByteArray maps = procFile(pid, "maps");
    EXPECT_TRUE(maps.contains("corvanelle")) << "the program's own file is mapped";
    EXPECT_FALSE(maps.contains(".so")) << maps.toStdString();

    // It gives up once the running instance has not answered for its patience, with a message.
    ASSERT_TRUE(waiting.waitForFinished(30'000));
    EXPECT_EQ(waiting.exitCode(), 1);
    EXPECT_TRUE(waiting.readAllStandardError().contains("does not answer"));
}

TEST(LinuxLaunchEntry, HelpVersionAndUnknownOptionsAnswerWithoutStartingAnything) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* output; // in standard output; empty: nothing there
        const char* errors; // in standard error; empty: nothing there
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: corvanelle [URL]", ""},
        {{"--version"}, 0, "corvanelle " CORVANELLE_VERSION "\n", ""},
        {{"-x"}, 2, "", "corvanelle: unknown option -x\n\nUsage: corvanelle [URL]"},
        {{"--foo"}, 2, "", "corvanelle: unknown option --foo\n"},
        // The first option decides; a link beside it is not handed over.
        {{"corvanelle://127.0.0.1:9/connect?token=beside", "--version"},
         0,
         "corvanelle " CORVANELLE_VERSION,
         ""},
        {{"--help", "--foo"}, 0, "  --version  show the version and exit\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ProgramHome home;
        const auto ended = home.run(c.arguments);
        EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
        const auto holds = [](const QByteArray& stream, const char* expected) {
            return *expected ? stream.contains(expected) : stream.isEmpty();
        };
        EXPECT_TRUE(holds(ended.output, c.output)) << ended.output.toStdString();
        EXPECT_TRUE(holds(ended.errors, c.errors)) << ended.errors.toStdString();
        // No lock, no socket, no fallback folder: the program ended (so no window either)
        // before it looked for a running instance.
        EXPECT_TRUE(fs::is_empty(home.runtime));
        EXPECT_FALSE(fs::exists(home.temp.path() / "cache"));
        EXPECT_FALSE(fs::exists(home.temp.path() / "config"));
    }
}

} // namespace
} // namespace corvanelle

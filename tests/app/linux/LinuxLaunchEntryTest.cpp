// `corvanelle` itself, as the desktop and a terminal start it.
#include "Corvanelle/linux/LinuxLaunchEntry.h"

#include "Corvanelle/linux/DesktopEntry.h"
#include "Corvanelle/linux/DesktopExec.h"
#include "Corvanelle/linux/FreedesktopApplication.h"
#include "Corvanelle/linux/InstanceLock.h"
#include "Corvanelle/linux/InstanceRecord.h"
#include "Corvanelle/linux/InstanceWire.h"
#include "Corvanelle/linux/LinuxSingleInstance.h"
#include "Corvanelle/linux/RuntimeFolder.h"
#include "Corvanelle/linux/StartHandOver.h"
#include "Corvanelle/linux/XdgAutostartEntry.h"
#include "CorvanelleHelperKit/engine/HelperState.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/ListeningSocket.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/Subreaper.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <elf.h>
#include <fstream>
#include <iostream>
#include <future>
#include <set>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventLimit;
using testing::spinUntil;

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A home of its own for the program: runtime, data, config and cache folders, a private bus, an
// instance folder of its own in place of the one in the user's real home. The application a
// start leaves behind detached is adopted here, and ended with the home.
struct ProgramHome {
    testing::Subreaper reaper;
    testing::TempDir temp;
    fs::path runtime = temp.path() / "runtime";
    fs::path instance = temp.path() / "instance";
    testing::DesktopBus bus{{"notifications"}};

    ProgramHome() {
        for (const fs::path& folder : {runtime, instance}) {
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 0700);
        }
    }
    ~ProgramHome() {
        for (const pid_t application : applications())
            testing::Subreaper::killAndReap(application);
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
        set(RuntimeFolder::instanceFolderVariable, instance);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Once it serves, the application's standard error goes to the journal or nowhere: a
        // sanitizer's report goes to files in the home instead, for quit() to show. The system
        // libraries have no frame pointers: only the slow unwinder sees through them to the
        // frames the leak suppressions name.
        const QString log = "log_path=" + QString::fromStdString(sanitizerLog().string());
        environment.insert("ASAN_OPTIONS", log + ":fast_unwind_on_malloc=0:malloc_context_size=12");
        environment.insert("UBSAN_OPTIONS", log);
        environment.insert("LSAN_OPTIONS", "suppressions=" + QString::fromStdString(leakSuppressions().string()));
        return environment;
    }
    // What the system libraries keep for good, once set up, and LeakSanitizer counts as lost:
    // libsecret's first connection to the Secret Service leaves a few bytes of GIO's own.
    fs::path leakSuppressions() const {
        const fs::path file = temp.path() / "leaks.supp";
        if (!fs::exists(file))
            testing::writeBytes(file, "leak:secret_service_get_sync\n");
        return file;
    }
    fs::path sanitizerLog() const { return temp.path() / "sanitizer"; }
    struct Ended {
        int exitCode = -1; // -1: still running after the limit (then killed)
        QByteArray output;
        QByteArray errors;
    };
    // Runs `program arguments` to its end, in `environment`.
    static Ended run(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // A start ends once its application serves, the start's own limit for that included.
        const bool ended = process.waitForFinished(static_cast<int>((handOverLimit + eventLimit).count()));
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        return {ended ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }
    // Runs `corvanelle [arguments]` to its end.
    Ended run(const QStringList& arguments, const QProcessEnvironment& extra = {}) const {
        QProcessEnvironment environment = this->environment();
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        return run(CORVANELLE_PROGRAM, arguments, environment);
    }
    // The application programs running detached: starts end, and their applications are adopted
    // here.
    static std::vector<pid_t> applications() {
        std::vector<pid_t> found;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const qint64 pid = std::stoll(name);
            std::error_code error;
            const QByteArray status = procFile(pid, "status");
            if (fs::read_symlink(entry.path() / "exe", error) == fs::path(CORVANELLE_APPLICATION_PROGRAM) &&
                status.contains("\nPPid:\t" + QByteArray::number(::getpid()) + "\n") &&
                !status.contains("\nState:\tZ"))
                found.push_back(static_cast<pid_t>(pid));
        }
        return found;
    }
    // Ends `application` as the desktop does when the session ends; its exit code, -1 when it
    // did not end normally in time. A sanitizer's report on its way out is shown then.
    int quit(pid_t application) const {
        ::kill(application, SIGTERM);
        const auto status = testing::Subreaper::waitFor(application, eventLimit);
        const int code = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        QFile report(QString::fromStdString(sanitizerLog().string()) + "." + QString::number(application));
        if (code != 0 && report.open(QIODevice::ReadOnly))
            std::cerr << "The application's sanitizer report:\n" << report.readAll().toStdString() << std::endl;
        return code;
    }
};

// The processes whose command line holds `text`.
QList<qint64> showingOnCommandLine(const QByteArray& text) {
    QList<qint64> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            procFile(std::stoll(name), "cmdline").contains(text))
            found << std::stoll(name);
    }
    return found;
}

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
    const auto first = home.run({});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u) << first.errors.toStdString();
    const pid_t application = applications.front();
    EXPECT_TRUE(fs::exists(home.runtime / "corvanelle.socket"));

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

    // The application runs on in a session of its own, called "corvanelle", with no arguments.
    EXPECT_EQ(ProgramHome::applications(), applications);
    EXPECT_EQ(procFile(application, "comm"), "corvanelle\n");
    EXPECT_EQ(procFile(application, "cmdline"), QByteArray("corvanelle", 11));
    EXPECT_NE(::getsid(application), ::getsid(0));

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

    // Quitting removes the socket and the record of it; the lock is free for the next start.
    EXPECT_EQ(home.quit(application), 0);
    EXPECT_FALSE(fs::exists(home.runtime / "corvanelle.socket"));
    EXPECT_FALSE(fs::exists(InstanceRecord::recordPath(home.instance)));
    EXPECT_TRUE(InstanceLock::tryTake(home.instance));
}

TEST(LinuxLaunchEntry, ALauncherThatWaitsGetsItsAnswerOnceTheApplicationServes) {
    // Generic xdg-open runs the desktop entry's Exec line and waits for it, the link on its own
    // command line meanwhile: the start must end, with 0, as soon as its application serves,
    // and not when the application ends.
    ProgramHome home;
    const QByteArray secret = "launcher-" + QByteArray::number(::getpid()) + "-secret";
    QProcessEnvironment environment = home.environment();
    const auto launcher =
        ProgramHome::run("/bin/sh",
                         {"-c", "\"$0\" \"$1\"; echo \"the start ended with $?\"", CORVANELLE_PROGRAM,
                          QString::fromLatin1("corvanelle://127.0.0.1:9/connect?token=" + secret)},
                         environment);
    EXPECT_EQ(launcher.exitCode, 0) << launcher.errors.toStdString();
    EXPECT_EQ(launcher.output, "the start ended with 0\n") << launcher.errors.toStdString();

    // The application serves on: it holds the lock, it takes a message at the socket it
    // recorded, and its link is on no command line.
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_FALSE(InstanceLock::tryTake(home.instance));
    const auto socket = InstanceRecord::read(home.instance);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(LinuxSingleInstance::deliver(*socket, "reopen", 10s));
    EXPECT_EQ(showingOnCommandLine(secret), QList<qint64>{});
    // It waits for no launcher: a session of its own, input from nowhere.
    EXPECT_NE(::getsid(applications.front()), ::getsid(0));
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(applications.front()) + "/fd/0"), "/dev/null");
}

// A desktop's bus that starts `program` for the application's name, as the package's D-Bus
// service has the bus start `corvanelle`: the tests' bus configuration with one service folder,
// the project's service in it, listening at `address` (a folder of the home by default). What
// the bus starts inherits the bus's environment: the program's home. It holds a request for a
// program it started as long as the tests wait for an event.
struct ActivatingBus {
    QProcess daemon;
    QString address;

    ActivatingBus(const ProgramHome& home, const QString& program, const QString& listenAt = {}) {
        const fs::path folder = home.temp.path() / ("bus-" + std::to_string(++count));
        const fs::path services = folder / "services";
        fs::create_directories(services);
        QFile service(CORVANELLE_RESOURCES "/" + QString::fromLatin1(FreedesktopApplication::applicationId) +
                      ".service");
        EXPECT_TRUE(service.open(QIODevice::ReadOnly));
        testing::writeBytes(services / (std::string(FreedesktopApplication::applicationId) + ".service"),
                            service.readAll().replace("/usr/bin/corvanelle", program.toUtf8()).toStdString());
        const fs::path config = folder / "bus.conf";
        testing::writeBytes(
            config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><include>" CORVANELLE_TEST_BUS_CONFIG "</include><servicedir>" +
                        services.string() + "</servicedir><limit name=\"service_start_timeout\">" +
                        std::to_string(std::chrono::milliseconds(eventLimit).count()) +
                        "</limit></busconfig>\n");
        QProcessEnvironment environment = home.environment();
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        daemon.setProcessEnvironment(environment);
        daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()), "--nofork",
                                     "--nopidfile", "--print-address=1",
                                     "--address=" + (listenAt.isEmpty()
                                                         ? "unix:dir=" + QString::fromStdString(folder.string())
                                                         : listenAt)});
        EXPECT_TRUE(daemon.waitForReadyRead(static_cast<int>(std::chrono::milliseconds(eventLimit).count())))
            << daemon.readAllStandardError().toStdString();
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~ActivatingBus() {
        daemon.terminate();
        daemon.waitForFinished();
    }
    // Calls Open with `link` from a client that waits for the answer, as `gio open` does.
    QDBusMessage open(const QString& link) const {
        const QString name = "opening desktop " + address;
        QDBusMessage reply;
        {
            QDBusConnection desktop = QDBusConnection::connectToBus(address, name);
            QDBusMessage call = QDBusMessage::createMethodCall(FreedesktopApplication::applicationId,
                                                               FreedesktopApplication::objectPath,
                                                               "org.freedesktop.Application", "Open");
            call.setArguments({QStringList{link}, QVariantMap{}});
            QDBusPendingCallWatcher answer(desktop.asyncCall(call, static_cast<int>(eventLimit.count() * 2000)));
            EXPECT_TRUE(spinUntil([&] { return answer.isFinished(); }, 2 * eventLimit));
            reply = answer.reply();
        }
        QDBusConnection::disconnectFromBus(name);
        return reply;
    }
    // The process that owns the application's name on this bus; 0 when none does.
    qint64 nameOwner() const {
        const QString name = "asking desktop " + address;
        qint64 pid = 0;
        {
            QDBusConnection desktop = QDBusConnection::connectToBus(address, name);
            QDBusMessage ask =
                QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "GetConnectionUnixProcessID");
            ask << QString::fromLatin1(FreedesktopApplication::applicationId);
            const QDBusMessage answer = desktop.call(ask);
            if (answer.type() == QDBusMessage::ReplyMessage)
                pid = answer.arguments().value(0).toLongLong();
        }
        QDBusConnection::disconnectFromBus(name);
        return pid;
    }

private:
    static inline int count = 0;
};

TEST(LinuxLaunchEntry, ALauncherThatReadsItsOutputToTheEndReturnsOnceItServes) {
    // ssh, a command substitution, a desktop that logs a program's output: each reads the
    // start's standard output and error until nobody holds them any more. The application holds
    // neither: its own go to the desktop's log, and the launcher returns with the start.
    ProgramHome home;
    const auto launcher =
        ProgramHome::run("/bin/sh",
                         {"-c", "out=$(\"$0\" \"$1\" 2>&1); echo \"the start ended with $?\"",
                          CORVANELLE_PROGRAM, "corvanelle://127.0.0.1:9/connect?token=read-to-the-end"},
                         home.environment());
    EXPECT_EQ(launcher.exitCode, 0) << launcher.errors.toStdString();
    EXPECT_EQ(launcher.output, "the start ended with 0\n") << launcher.errors.toStdString();
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u);
    for (const int fd : {1, 2}) {
        SCOPED_TRACE(fd);
        std::error_code error;
        const std::string target =
            fs::read_symlink("/proc/" + std::to_string(applications.front()) + "/fd/" + std::to_string(fd),
                             error)
                .string();
        EXPECT_TRUE(target == "/dev/null" || target.starts_with("socket:")) << target;
    }
    EXPECT_EQ(home.quit(applications.front()), 0);
}

TEST(LinuxLaunchEntry, TheBusStartsItToOpenALink) {
    // A desktop with D-Bus activation asks the bus to open a link; the bus starts `corvanelle`,
    // which ends once its application serves: the call is answered, by the application, which
    // runs on.
    ProgramHome home;
    ActivatingBus bus(home, CORVANELLE_PROGRAM);
    const QDBusMessage reply = bus.open("corvanelle://127.0.0.1:9/connect?token=by-the-bus");
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(bus.nameOwner(), applications.front());
    EXPECT_EQ(home.quit(applications.front()), 0);
}

TEST(LinuxLaunchEntry, AStartFromAnotherEnvironmentHandsItsLinkToTheOneApplication) {
    // `su -`, ssh, a shell without the session's variables: whatever runtime folder, cache
    // folder or bus a start sees, the lock it meets is the one of the user's serving application,
    // and it hands its link over instead of serving beside it.
    ProgramHome home;
    ASSERT_EQ(home.run({}).exitCode, 0);
    const std::vector<pid_t> serving = ProgramHome::applications();
    ASSERT_EQ(serving.size(), 1u);

    const fs::path otherRuntime = home.temp.path() / "other-runtime";
    const fs::path readOnlyRuntime = home.temp.path() / "read-only-runtime";
    for (const auto& [folder, mode] : {std::pair{otherRuntime, 0700}, std::pair{readOnlyRuntime, 0500}}) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), static_cast<mode_t>(mode));
    }
    const auto variable = [](const char* name, const fs::path& value) {
        return std::pair{QString::fromLatin1(name), QString::fromStdString(value.string())};
    };
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> environment; // the whole environment
    };
    const auto base = variable(RuntimeFolder::instanceFolderVariable, home.instance);
    const auto home_ = variable("HOME", home.temp.path());
    const Case cases[] = {
        {"no runtime folder, no bus, nothing else (su -)", {home_, base}},
        {"another private runtime folder and cache folder",
         {home_, base, variable("XDG_RUNTIME_DIR", otherRuntime),
          variable("XDG_CACHE_HOME", home.temp.path() / "other-cache")}},
        {"a runtime folder that is not writable",
         {home_, base, variable("XDG_RUNTIME_DIR", readOnlyRuntime)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.insert(name, value);
        const auto later = ProgramHome::run(CORVANELLE_PROGRAM,
                                            {"corvanelle://127.0.0.1:9/connect?token=other"}, environment);
        EXPECT_EQ(later.exitCode, 0) << later.errors.toStdString();
        EXPECT_EQ(ProgramHome::applications(), serving) << "exactly the one application serves";
    }
}

// A copy of `corvanelle` in a folder `name` of the home, whose application program is the
// script `application` (none: there is none).
QString programWithApplication(const ProgramHome& home, const std::string& name, const char* application) {
    const fs::path bin = home.temp.path() / name / "bin";
    fs::create_directories(bin);
    fs::copy_file(CORVANELLE_PROGRAM, bin / "corvanelle");
    if (application) {
        const fs::path lib = bin.parent_path() / "lib" / "corvanelle";
        fs::create_directories(lib);
        testing::writeBytes(lib / "corvanelle-app", application);
        fs::permissions(lib / "corvanelle-app", fs::perms::owner_all);
    }
    return QString::fromStdString((bin / "corvanelle").string());
}

TEST(LinuxLaunchEntry, AStartWhoseApplicationDoesNotServeSaysWhyAndFails) {
    // The start waits for its application to serve, within its limit; whatever keeps it from
    // serving, the start says so and ends with 1. Besides the real application, copies of
    // `corvanelle` meet stand-ins at the place of the application program: none, one that ends
    // at once, one that never says that it serves.
    ProgramHome home;
    const fs::path deep = home.temp.path() / std::string(110, 'r');
    fs::create_directories(deep);
    ::chmod(deep.c_str(), 0700);
    const auto copyWith = [&](const char* name, const char* application) {
        return programWithApplication(home, name, application);
    };
    struct Case {
        const char* name;
        QString program;
        QProcessEnvironment extra;
        std::vector<const char*> why;
        bool saidAlone = false; // the start's message is all there is to read
    };
    QProcessEnvironment longSocket;
    longSocket.insert("XDG_RUNTIME_DIR", QString::fromStdString(deep.string()));
    QProcessEnvironment noDisplay;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        noDisplay.insert(name, "");
    const Case cases[] = {
        {"no display (ssh without -X)", CORVANELLE_PROGRAM, noDisplay, {"corvanelle: No display: "}, true},
        {"the socket's path is too long",
         CORVANELLE_PROGRAM,
         longSocket,
         {"is too long for a local socket", "ended before it served"}},
        {"no application program",
         copyWith("none", nullptr),
         {},
         {"Cannot start the application", "No such file"}},
        {"an application that ends at once",
         copyWith("ends", "#!/bin/sh\nexit 3\n"),
         {},
         {"ended before it served"}},
        // Last: it holds the lock until the test ends.
        {"an application that never says that it serves",
         copyWith("silent", "#!/bin/sh\nexec sleep 600\n"),
         {},
         {"has not said that it serves after 15 s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = home.environment();
        for (const QString& key : c.extra.keys())
            environment.insert(key, c.extra.value(key));
        const auto start =
            ProgramHome::run(c.program, {"corvanelle://127.0.0.1:9/connect?token=t"}, environment);
        EXPECT_EQ(start.exitCode, 1);
        for (const char* why : c.why)
            EXPECT_TRUE(start.errors.contains(why)) << start.errors.toStdString();
        EXPECT_FALSE(start.errors.contains("Reinstalling"))
            << "the window library's own words are not needed";
        if (c.saidAlone) {
            EXPECT_EQ(start.errors.count('\n'), 1) << start.errors.toStdString();
        }
        EXPECT_EQ(ProgramHome::applications(), std::vector<pid_t>{});
        if (&c != &cases[std::size(cases) - 1]) {
            EXPECT_TRUE(InstanceLock::tryTake(home.instance)) << "the lock went with the application";
        }
    }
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
    QProcessEnvironment environment;
    environment.insert("QT_QPA_PLATFORM", "xcb");
    const auto start = home.run({}, environment);
    ASSERT_EQ(start.exitCode, 0) << start.errors.toStdString();
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u);

    // A computer not yet connected: the setup window comes up.
    QList<QByteArrayList> classes;
    EXPECT_TRUE(spinUntil(
        [&] {
            classes = shownWindowClasses(applications.front());
            return !classes.isEmpty();
        },
        30s));
    ASSERT_EQ(classes.size(), 1);
    EXPECT_EQ(classes[0], (QByteArrayList{"corvanelle", "Corvanelle"}));
    QFile entryFile(CORVANELLE_DESKTOP_ENTRY);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const auto wmClass = DesktopEntry::parse(entryFile.readAll().toStdString())
                             .value(DesktopEntry::mainGroup, "StartupWMClass");
    ASSERT_TRUE(wmClass) << "the desktop entry names no StartupWMClass";
    EXPECT_EQ(classes[0].value(1).toStdString(), *wmClass);
    EXPECT_EQ(home.quit(applications.front()), 0);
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
    std::optional<InstanceLock> held = InstanceLock::tryTake(home.instance);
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
        EXPECT_TRUE(fs::is_empty(home.instance));
        EXPECT_FALSE(fs::exists(home.temp.path() / "cache"));
        EXPECT_FALSE(fs::exists(home.temp.path() / "config"));
    }
}

// The processes this one adopted or started that still run: the detached ones a test leaves
// behind end up here (the home is their subreaper).
std::set<qint64> runningChildren() {
    std::set<qint64> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const QByteArray status = procFile(std::stoll(name), "status");
        if (status.contains("\nPPid:\t" + QByteArray::number(::getpid()) + "\n") && !status.contains("\nState:\tZ"))
            found.insert(std::stoll(name));
    }
    return found;
}

QByteArray processNames(const std::set<qint64>& pids) {
    QByteArray names;
    for (const qint64 pid : pids)
        names += QByteArray::number(pid) + " " + procFile(pid, "cmdline").replace('\0', ' ') + "; ";
    return names;
}

TEST(LinuxLaunchEntry, AStartWithADisplayAndNoSessionBusStartsNoBusAndTakesTheDesktopsLinks) {
    // `su -`, `ssh -X`, `env -i DISPLAY=…`: a display, but no bus named and no runtime folder.
    // No bus is started for the application (libdbus would start dbus-launch and a dbus-daemon
    // of its own, which outlive it); the start still ends once its application serves; a link
    // that the person's desktop sends over its own bus meanwhile reaches the application, and
    // the sender has its answer as soon as it does.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    ProgramHome home;
    const std::set<qint64> before = runningChildren();
    QProcessEnvironment environment = home.environment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    const auto start = ProgramHome::run(CORVANELLE_PROGRAM, {}, environment);
    ASSERT_EQ(start.exitCode, 0) << start.errors.toStdString();
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u);

    {
        ActivatingBus desktop(home, CORVANELLE_PROGRAM);
        const QDBusMessage reply = desktop.open("corvanelle://127.0.0.1:9/connect?token=from-the-desktop");
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(desktop.nameOwner(), applications.front()) << "the serving application took the name there";
        EXPECT_EQ(ProgramHome::applications(), applications) << "and serves alone";
    }
    EXPECT_EQ(home.quit(applications.front()), 0);
    std::set<qint64> left;
    for (const qint64 pid : runningChildren())
        if (!before.count(pid))
            left.insert(pid);
    EXPECT_TRUE(left.empty()) << "still running: " << processNames(left).toStdString();
}

TEST(LinuxLaunchEntry, AStartWithoutABusNamedTakesTheUsersBusInItsRuntimeFolder) {
    // A session whose bus lies at $XDG_RUNTIME_DIR/bus but is named nowhere (ssh into a machine
    // where the person is logged in): the application is on that bus, under its name.
    ProgramHome home;
    ActivatingBus users(home, CORVANELLE_PROGRAM,
                        "unix:path=" + QString::fromStdString((home.runtime / "bus").string()));
    QProcessEnvironment environment = home.environment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    const auto start = ProgramHome::run(CORVANELLE_PROGRAM, {}, environment);
    ASSERT_EQ(start.exitCode, 0) << start.errors.toStdString();
    const std::vector<pid_t> applications = ProgramHome::applications();
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(users.nameOwner(), applications.front());
    EXPECT_EQ(home.quit(applications.front()), 0);
}

TEST(LinuxLaunchEntry, ALinkFromALauncherThatLeavesAtOnceArrivesColdAndWarm) {
    // Xfce's xdg-open runs exo-open, which opens a link through GLib and ends at once. Had the
    // link gone over D-Bus, the bus would drop it while it starts the application (a waiting
    // request whose sender has gone is not delivered). The desktop here is the package's: its
    // two entries with the mime cache of update-desktop-database, its D-Bus service, and
    // `corvanelle` on the PATH.
    ProgramHome home;
    const fs::path applicationsFolder = home.temp.path() / "share" / "applications";
    fs::create_directories(applicationsFolder);
    for (const auto& entry : fs::directory_iterator(CORVANELLE_RESOURCES))
        if (entry.path().extension() == ".desktop")
            fs::copy_file(entry.path(), applicationsFolder / entry.path().filename());
    ASSERT_EQ(QProcess::execute("update-desktop-database", {QString::fromStdString(applicationsFolder.string())}), 0);

    // Cold, `corvanelle` starts an application program that records the message handed to it
    // (the fourth of the zero-ended parts on the descriptor named second), says that it serves
    // and holds the instance; warm, the instance probe serves and prints what it takes.
    const fs::path record = home.temp.path() / "handed";
    const std::string recorder = "#!/bin/sh\n"
                                 "echo $$ >'" + record.string() + ".pid'\n"
                                 "set -- $" + std::string(StartHandOver::descriptorsVariable) + "\n"
                                 "eval \"tr '\\\\000' '\\\\n' <&$2\" | sed -n 4p >'" + record.string() + ".part'\n"
                                 "mv '" + record.string() + ".part' '" + record.string() + "'\n"
                                 "eval \"printf '\\\\001' >&$3\"\n"
                                 "exec sleep 600\n";
    const QString program = programWithApplication(home, "recording", recorder.c_str());
    ActivatingBus bus(home, program);
    QProcessEnvironment environment = home.environment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("XDG_DATA_DIRS", QString::fromStdString((home.temp.path() / "share").string()));
    environment.insert("XDG_CONFIG_DIRS", QString::fromStdString((home.temp.path() / "no-config").string()));
    environment.insert("XDG_CURRENT_DESKTOP", "XFCE");
    environment.insert("PATH", QFileInfo(program).absolutePath() + ":" + environment.value("PATH"));
    const QString link = "corvanelle://open?link=https%3A%2F%2Fexample.org%2Fs%2Fleaves-at-once";

    const auto cold = ProgramHome::run(CORVANELLE_LINK_LAUNCHER, {link}, environment);
    ASSERT_EQ(cold.exitCode, 0) << cold.errors.toStdString();
    ASSERT_TRUE(spinUntil([&] { return fs::exists(record); }));
    QFile handed(QString::fromStdString(record.string()));
    ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
    EXPECT_EQ(handed.readAll().trimmed().toStdString(), link.toStdString());
    QFile recorderPid(QString::fromStdString(record.string() + ".pid"));
    ASSERT_TRUE(recorderPid.open(QIODevice::ReadOnly));
    testing::Subreaper::killAndReap(static_cast<pid_t>(recorderPid.readAll().trimmed().toLongLong()));

    QProcess probe;
    probe.start(CORVANELLE_INSTANCE_PROBE, {QString::fromStdString(home.instance.string())});
    ASSERT_TRUE(probe.waitForReadyRead(static_cast<int>(std::chrono::milliseconds(eventLimit).count())));
    ASSERT_TRUE(probe.readLine().startsWith("serving"));
    const auto warm = ProgramHome::run(CORVANELLE_LINK_LAUNCHER, {link}, environment);
    ASSERT_EQ(warm.exitCode, 0) << warm.errors.toStdString();
    ASSERT_TRUE(probe.waitForReadyRead(static_cast<int>(std::chrono::milliseconds(eventLimit).count())));
    EXPECT_EQ(probe.readLine().trimmed().toStdString(), "message " + link.toStdString());
    probe.kill();
    probe.waitForFinished();
}

fs::path savedState(const ProgramHome& home) {
    return home.temp.path() / "data" / "Corvanelle" / "helper.json";
}

// The home of a computer that is connected and whose setup is done; the saved state's file
// (its inode) as written here.
ino_t connectAndSetUp(const ProgramHome& home) {
    HelperState state;
    state.baseURL = "http://127.0.0.1:9";
    state.deviceId = "device-set-up";
    fs::create_directories(savedState(home).parent_path());
    testing::writeBytes(savedState(home), state.encoded());
    const fs::path config = home.temp.path() / "config" / "Corvanelle";
    fs::create_directories(config);
    testing::writeBytes(config / "Corvanelle.conf", "[General]\nsetupDone=true\n");
    struct stat written {};
    EXPECT_EQ(::stat(savedState(home).c_str(), &written), 0);
    return written.st_ino;
}

// Whether the application saved its state since `written`: it replaces the file, never edits it.
bool savedSince(const ProgramHome& home, ino_t written) {
    struct stat now {};
    return ::stat(savedState(home).c_str(), &now) == 0 && now.st_ino != written;
}

TEST(LinuxLaunchEntry, APersonsStartShowsTheWindowTheLoginItemsStartNone) {
    // Set up and connected, the application works in the background. Started by the person
    // (the menu, a terminal, the bus's Activate: a start without a link) it shows its window,
    // also where no tray is there to reach it by; started by the login item's entry, it shows
    // nothing.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    const auto exec = DesktopEntry::parse(XdgAutostartEntry::entryText(CORVANELLE_PROGRAM, true))
                          .value(DesktopEntry::mainGroup, "Exec");
    ASSERT_TRUE(exec);
    const auto loginCommand = DesktopExec::split(*exec);
    ASSERT_TRUE(loginCommand && loginCommand->size() >= 1);
    ASSERT_EQ(loginCommand->front(), CORVANELLE_PROGRAM);
    QStringList loginArguments;
    for (std::size_t i = 1; i < loginCommand->size(); ++i)
        loginArguments << QString::fromStdString((*loginCommand)[i]);

    struct Case {
        const char* name;
        QStringList arguments;
        bool window;
    };
    const Case cases[] = {
        {"a person's start", {}, true},
        {"the login item's start", loginArguments, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHome home;
        const ino_t written = connectAndSetUp(home);
        QProcessEnvironment onDisplay;
        onDisplay.insert("QT_QPA_PLATFORM", "xcb");
        const auto start = home.run(c.arguments, onDisplay);
        ASSERT_EQ(start.exitCode, 0) << start.errors.toStdString();
        const std::vector<pid_t> applications = ProgramHome::applications();
        ASSERT_EQ(applications.size(), 1u);
        const pid_t application = applications.front();
        const auto shown = [&] { return !shownWindowClasses(application).isEmpty(); };
        if (c.window) {
            EXPECT_TRUE(spinUntil(shown, 30s));
        } else {
            // The first check saves the state anew (a new file in its place) once the launch has
            // started it, the launch deciding on the start's window in the same turn; a message
            // taken at the socket after that has been through the application's event loop, its
            // window requests sent.
            ASSERT_TRUE(spinUntil([&] { return savedSince(home, written); }, eventLimit));
            const auto socket = InstanceRecord::read(home.instance);
            ASSERT_TRUE(socket);
            ASSERT_TRUE(LinuxSingleInstance::deliver(
                *socket, QByteArray(loginMessage.data(), loginMessage.size()), 10s));
            EXPECT_FALSE(shown());
            // A person's start then shows it.
            ASSERT_EQ(home.run({}, onDisplay).exitCode, 0);
            EXPECT_TRUE(spinUntil(shown, 30s));
        }
        EXPECT_EQ(home.quit(application), 0);
    }
}

// The lock is held, as by an application still coming up that has recorded no socket yet; a
// start runs against it on a thread of its own, on a clock of the test's own. A thread, not a
// forked copy of this process: a fork of this many-threaded process may inherit a lock (the
// allocator's, under the sanitizers) that a thread held, and hang on it for good. The lock is
// taken with flock(), which a second open of it in this same process meets as held.
struct StartMeetingAHeldLock {
    ProgramHome home;
    std::optional<InstanceLock> held = InstanceLock::tryTake(home.instance);
    fs::path socket = home.temp.path() / "coming-up.socket";

    // Runs the start with `message`; `atFakeTime` is called on its clock's every pause, with the
    // time since the start began. Its exit code: 0 handed over, 1 refused; none when it has not
    // ended within the limit. The fake clock ends every start: only a real wait on the socket
    // could hold it, and that is bounded by the start's own patience.
    std::optional<int> run(const std::string& message,
                           std::function<void(std::chrono::milliseconds)> atFakeTime) const {
        testing::ScopedEnv folder(RuntimeFolder::instanceFolderVariable, home.instance.c_str());
        testing::ScopedEnv runtime("XDG_RUNTIME_DIR", home.runtime.c_str());
        auto ended = std::async(std::launch::async, [&] {
            auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
            const auto began = now;
            const InstanceClaim::Clock clock{
                [&] { return now; },
                [&](std::chrono::milliseconds pause) {
                    now += pause;
                    atFakeTime(std::chrono::duration_cast<std::chrono::milliseconds>(now - began));
                }};
            try {
                return startOrHandOver(message, clock) == 0 ? 0 : 2;
            } catch (const SingleInstanceError&) {
                return 1;
            }
        });
        if (ended.wait_for(eventLimit * 2) != std::future_status::ready)
            return std::nullopt;
        return ended.get();
    }
};

// Takes one start's message at `path` as the application does, answering that it took it.
class OneMessageListener {
public:
    explicit OneMessageListener(const fs::path& path) : fd_(testing::listenAt(path)) {
        EXPECT_GE(fd_, 0);
        thread_ = std::thread([this] {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return; // shut down: nobody came
            char header[4];
            if (::recv(client, header, 4, MSG_WAITALL) == 4) {
                std::string text(InstanceWire::announcedLength(header), '\0');
                if (::recv(client, text.data(), text.size(), MSG_WAITALL) ==
                    static_cast<ssize_t>(text.size())) {
                    message_ = text;
                    ::send(client, &InstanceWire::taken, 1, MSG_NOSIGNAL);
                }
            }
            ::close(client);
        });
    }
    ~OneMessageListener() {
        message();
        ::close(fd_);
    }
    // The message taken; call after the start has ended.
    std::optional<std::string> message() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        return message_;
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::optional<std::string> message_;
};

TEST(LinuxLaunchEntry, AStartWaitsItsWholePatienceForAnApplicationComingUpAndNoLonger) {
    // An application that comes up slowly (a loaded machine, a first start after login) holds
    // the lock before it listens: a later start waits for it as long as a start waits for its
    // own application, and hands its link over once it listens. A record it cannot read makes
    // it give up at the end of that time, never try for ever.
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> listensAfter; // none: never
        bool unreadableRecord;
        std::optional<int> exitCode;
    };
    const Case cases[] = {
        {"listens 10 s after the start", 10s, false, 0},
        {"listens just before the start's patience ends", handOverLimit - 200ms, false, 0},
        {"a record of its socket that cannot be read", std::nullopt, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartMeetingAHeldLock start;
        ASSERT_TRUE(start.held);
        if (c.unreadableRecord)
            fs::create_directory(InstanceRecord::recordPath(start.home.instance));
        OneMessageListener listener(start.socket);
        bool recorded = false;
        const auto exitCode = start.run("corvanelle://coming-up", [&](std::chrono::milliseconds since) {
            if (c.listensAfter && since >= *c.listensAfter && !recorded) {
                InstanceRecord::write(start.home.instance, start.socket);
                recorded = true;
            }
        });
        EXPECT_EQ(exitCode, c.exitCode) << "none: still at it after " << eventLimit.count() * 2 << " s";
        EXPECT_EQ(listener.message(),
                  c.exitCode == 0 ? std::optional<std::string>("corvanelle://coming-up") : std::nullopt);
    }
}

} // namespace
} // namespace corvanelle

// What the resident application costs while it waits, measured black-box on given builds of
// `corvanelle`, side by side:
//
//   scripts/with-test-services build/dev/bench/ResidentTable <before corvanelle> <after corvanelle>
//
// For each build: a temporary home with Mail's store, the organisation's server
// (corvanelle-org-server) on 127.0.0.1, the application started and connected through its
// window (xdotool, as scripts/end-to-end does), the setup finished. Then: memory and CPU of the
// application's process tree 60 s later (window closed); the status window opened, the
// application's own memory with it open; the window closed through the window manager's close
// message, and 60 s later again; a later `corvanelle <link>` from start to exit. The preview
// helper is timed on its own from start to image. Slow (minutes) and not part of ctest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// popen runs the command through the shell; output is read whole, then trailing newlines and
// spaces are cut, so a single value such as a pid or window id comes back bare. If popen fails,
// the result is empty.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Polls every 100 ms until the shell command exits with status 0 or the limit passes; its output
// is thrown away.
bool waitFor(const std::string& command, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) == 0)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "ResidentTable: %s\n", what.c_str());
    std::exit(1);
}

// A file that cannot be opened yields an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "Name:   <n> kB" field of a /proc file, in kB.
long field(const std::string& text, const std::string& name) {
    // Takes the first occurrence of `name`; atol skips the blanks after it and stops at " kB", so
    // "VmRSS:\t 1234 kB" gives 1234. A missing field gives 0.
    const auto at = text.find(name);
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + name.size());
}

std::vector<std::string> statFields(pid_t pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::vector<std::string> fields;
    // The command name in parentheses may itself hold spaces or parentheses, so the split starts
    // after the last ')'; close + 2 skips ") ". A process that has vanished gives empty text and
    // no fields.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 2));
    for (std::string f; rest >> f;)
        fields.push_back(f);
    return fields; // fields[0] is the state (stat field 3)
}

// `pid` and every process below it.
std::vector<pid_t> tree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    // Only all-digit directory names are processes; one that exits mid-scan has no fields and is
    // left out by the size check.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto fields = statFields(std::stoi(name));
        // fields[1] is the parent pid (stat field 4).
        if (fields.size() > 1)
            parents[std::stoi(name)] = std::stoi(fields[1]);
    }
    // found grows while it is walked, so each child added is searched for its own children in
    // turn: root 100 with child 101, whose child is 102, gives {100, 101, 102}.
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i])
                found.push_back(pid);
    return found;
}

struct Memory {
    long rssKb = 0, pssKb = 0;
    size_t processes = 0;
};

Memory memory(const std::vector<pid_t>& pids) {
    Memory m;
    for (pid_t pid : pids) {
        const std::string base = "/proc/" + std::to_string(pid);
        // PSS shares each shared page among the processes that map it, so its sum counts shared
        // libraries once, while the RSS sum counts them in every process; an unreadable file adds
        // 0.
        m.rssKb += field(readFile(base + "/status"), "VmRSS:");
        m.pssKb += field(readFile(base + "/smaps_rollup"), "Pss:");
    }
    m.processes = pids.size();
    return m;
}

// User and system CPU of the processes, in seconds.
double cpuSeconds(const std::vector<pid_t>& pids) {
    double ticks = 0;
    for (pid_t pid : pids) {
        const auto f = statFields(pid);
        // f[11] and f[12] are user and system time (stat fields 14 and 15) in clock ticks; 250
        // ticks at 100 ticks per second make 2.5 s.
        if (f.size() > 12)
            ticks += std::stod(f[11]) + std::stod(f[12]);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
void closeWindow(unsigned long window) {
    // Connects to the display named by DISPLAY.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // Interns the atom (created if absent); 0 when no reply comes back.
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom("WM_PROTOCOLS");
    // The close request: a client message of type WM_PROTOCOLS whose first word is the
    // WM_DELETE_WINDOW atom and whose second is a timestamp.
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // An empty event mask sends the event to the client that created the window.
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // Flushed before disconnecting so that the request actually leaves.
    xcb_flush(connection);
    xcb_disconnect(connection);
}

// The anchored pattern matches only a window titled exactly Corvanelle; the first one found is
// taken.
std::string windowId() {
    return run("xdotool search --onlyvisible --name '^Corvanelle$' | head -n1");
}

std::vector<std::string> windowIds() {
    std::istringstream list(run("xdotool search --onlyvisible --name '^Corvanelle$'"));
    std::vector<std::string> ids;
    for (std::string id; list >> id;)
        ids.push_back(id);
    return ids;
}

// The application of the home `home`: a start either becomes it or starts it detached and ends,
// so it is found by its program and its environment, not as a child.
std::optional<pid_t> applicationOf(const fs::path& home) {
    const std::string wanted = "HOME=" + home.string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (error || exe.filename() != "corvanelle-app")
            continue;
        const std::string environment = readFile(entry.path() / "environ");
        std::string::size_type at = 0;
        // environ holds NUL-terminated entries; comparing a whole entry means a home that is only
        // a prefix of another's does not match.
        for (std::string::size_type end; (end = environment.find('\0', at)) != std::string::npos; at = end + 1) {
            if (environment.compare(at, end - at, wanted) == 0)
                return static_cast<pid_t>(std::stol(name));
        }
    }
    return std::nullopt;
}

pid_t startBackground(const std::string& command, const fs::path& log) {
    // The shell puts the command in the background and prints $!, its pid; std::stol throws if
    // nothing numeric comes back.
    return static_cast<pid_t>(std::stol(run(command + " >'" + log.string() + "' 2>&1 & echo $!")));
}

struct Figures {
    Memory idle, idleAfterWindow, windowOpen;
    size_t childrenIdle = 0, childrenAfterWindow = 0;
    double cpuIdle = 0, cpuAfterWindow = 0;
    std::vector<double> handOverSeconds;
    bool windowClosed = false;
};

void click(const std::string& window, int x, int y) {
    run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
}

// Runs one build through start, link, setup, a minute idle, the status window, another minute idle
// and seven later starts, then kills what it started.
Figures measure(const std::string& app, const fs::path& work) {
    Figures figures;
    const fs::path home = work / "home";
    fs::create_directories(home);
    // Set here so every child inherits it; with the XDG variables unset, the defaults under this
    // home apply, which the paths of the data and config files below rely on.
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    if (std::system(
            (std::string(CORVANELLE_MAIL_HOME) + " build '" + home.string() + "' >/dev/null").c_str()) != 0)
        fail("no Mail home");
    const pid_t server = startBackground(CORVANELLE_ORG_SERVER, work / "server.log");
    // The server's log line "published 1" marks it ready; the link is then taken from its "link "
    // line.
    if (!waitFor("grep -q '^published 1$' '" + (work / "server.log").string() + "'", 10s))
        fail("the server did not start");
    const std::string link = run("sed -n 's/^link //p' '" + (work / "server.log").string() + "'");

    // An instance of its own, beside any the person runs.
    setenv("CORVANELLE_INSTANCE_FOLDER", (work / "instance").c_str(), 1);
    startBackground(app, work / "app.log");
    if (!waitFor("xdotool search --onlyvisible --name '^Corvanelle$'", 30s))
        fail("no window after the start of " + app);
    const std::optional<pid_t> application = applicationOf(home);
    if (!application)
        fail("no application of " + app + " runs for " + home.string());
    const pid_t pid = *application;
    // A second start given the link, while the first instance runs.
    if (std::system(("'" + app + "' '" + link + "'").c_str()) != 0)
        fail("the start with the link failed");
    std::string window = windowId();
    std::this_thread::sleep_for(1s);
    // Fixed window-relative coordinates, then Return; helper.json gaining a lastReportAt key is
    // taken as the sign of a connect.
    click(window, 186, 361);
    run("xdotool key Return");
    const fs::path data = home / ".local/share/Corvanelle";
    if (!waitFor("grep -q '\"lastReportAt\"' '" + (data / "helper.json").string() + "'", 30s))
        fail("no connect");
    // "Continue" on the greeting, "Done" on the last page: Return until the setup is done.
    const std::string done =
        "grep -q '^setupDone=true' '" + (home / ".config/Corvanelle/Corvanelle.conf").string() + "'";
    // Up to 15 rounds: wait a second for the setup flag, otherwise activate the window again and
    // press Return.
    for (int i = 0; i < 15 && !waitFor(done, 1s); ++i) {
        run("xdotool search --onlyvisible --name '^Corvanelle$' windowactivate --sync 2>/dev/null");
        run("xdotool key Return");
    }
    if (!waitFor(done, 5s))
        fail("the setup did not finish");

    // Setup done, window closed: a minute of waiting.
    double cpu = cpuSeconds(tree(pid));
    std::this_thread::sleep_for(60s);
    figures.idle = memory(tree(pid));
    figures.cpuIdle = cpuSeconds(tree(pid)) - cpu;

    // The status window, its preview drawn; then closed.
    if (std::system(("'" + app + "'").c_str()) != 0)
        fail("the reopening start failed");
    if (!waitFor("xdotool search --onlyvisible --name '^Corvanelle$'", 10s))
        fail("no status window");
    std::this_thread::sleep_for(5s);
    // Only the application's own process, without its children, as the row label says.
    figures.windowOpen = memory({pid});
    // Every visible window gets its own close message.
    for (const std::string& id : windowIds())
        closeWindow(std::stoul(id));
    // The shell's ! inverts the exit status, so this succeeds once no such window is found.
    figures.windowClosed = waitFor("! xdotool search --onlyvisible --name '^Corvanelle$'", 10s);
    cpu = cpuSeconds(tree(pid));
    std::this_thread::sleep_for(60s);
    figures.idleAfterWindow = memory(tree(pid));
    figures.cpuAfterWindow = cpuSeconds(tree(pid)) - cpu;

    // Later starts hand their link over and end.
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        if (std::system(("'" + app + "' '" + link + "' >/dev/null 2>&1").c_str()) != 0)
            fail("a later start failed");
        figures.handOverSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(500ms);
    }
    kill(pid, SIGKILL);
    kill(server, SIGTERM);
    // Reaps at most one finished child without blocking.
    waitpid(-1, nullptr, WNOHANG);
    return figures;
}

// For an even count this takes the upper middle value: with 4 values, index 2, the third smallest;
// empty input gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The preview helper from its start to its image, for a document of `bytes` of text.
std::optional<double> helperSeconds(const fs::path& helper, const fs::path& work, size_t bytes) {
    if (!fs::exists(helper))
        return std::nullopt;
    const fs::path document = work / "document.html";
    {
        std::ofstream out(document);
        out << "<!doctype html><meta charset=\"utf-8\"><p>Ann Example</p><p>Head of Sales</p><p>";
        // Text in words, as a signature has it.
        for (size_t written = 0; written < bytes; written += 12)
            out << "Ann Example ";
        out << "</p>";
    }
    std::vector<double> times;
    // Five runs; any nonzero exit makes the whole figure nullopt.
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        if (std::system(("'" + helper.string() + "' --width 404 --height 130 --scale 1 <'" +
                         document.string() + "' >/dev/null 2>&1")
                            .c_str()) != 0)
            return std::nullopt;
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return median(times);
}

bool linksWebEngine(const std::string& program) {
    // ldd lists the shared libraries the program loads; any whose line contains WebEngine counts.
    return std::system(("ldd '" + program + "' | grep -q WebEngine").c_str()) == 0;
}

// The application program that `corvanelle` becomes, where the build has one.
std::string applicationProgram(const fs::path& app) {
    // /opt/x/bin/corvanelle leads to /opt/x/lib/corvanelle/corvanelle-app; without that file, the
    // given program itself is used.
    const fs::path program = app.parent_path().parent_path() / "lib/corvanelle/corvanelle-app";
    return fs::exists(program) ? program.string() : app.string();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        fail("usage: ResidentTable <before corvanelle> <after corvanelle>");
    if (!std::getenv("DISPLAY"))
        fail("no display: run under scripts/with-test-services");
    // The web engine refuses to run as root with its sandbox on (CI runs as root).
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::vector<Figures> figures;
    std::vector<std::optional<double>> typical, large;
    // Builds are measured one after the other, argv[1] then argv[2], each in a fresh temporary
    // directory removed afterwards.
    for (int i = 1; i <= 2; ++i) {
        char pattern[] = "/tmp/resident-table-XXXXXX";
        const fs::path work = mkdtemp(pattern);
        const fs::path app = fs::absolute(argv[i]);
        std::fprintf(stderr, "measuring %s (about three minutes)\n", app.c_str());
        figures.push_back(measure(app, work));
        // The preview helper is looked for beside the application program.
        const fs::path helper = fs::path(applicationProgram(app)).parent_path() / "corvanelle-preview";
        typical.push_back(helperSeconds(helper, work, 200));
        large.push_back(helperSeconds(helper, work, 3'000'000));
        fs::remove_all(work);
    }
    // kB to MB by integer division: 153,600 kB prints as 150 MB.
    auto mem = [](const Memory& m) {
        char text[96];
        std::snprintf(text, sizeof text, "%ld / %ld MB, %zu proc", m.rssKb / 1024, m.pssKb / 1024,
                      m.processes);
        return std::string(text);
    };
    auto secs = [](std::optional<double> s) {
        char text[32];
        if (!s)
            return std::string("none / failed");
        std::snprintf(text, sizeof text, "%.2f s", *s);
        return std::string(text);
    };
    // Every process descended from pid 1, that is, the machine's process count for the CPU rows.
    const size_t processes = tree(1).size();
    std::printf("%-58s | %-26s | %-26s\n", "figure", "before", "after");
    std::printf("%-58s | %-26s | %-26s\n", "idle RSS / PSS, setup done, window closed, +60 s",
                mem(figures[0].idle).c_str(), mem(figures[1].idle).c_str());
    std::printf("%-58s | %-26s | %-26s\n", "the status window closed on the close message",
                figures[0].windowClosed ? "yes" : "no", figures[1].windowClosed ? "yes" : "no");
    std::printf("%-58s | %-26s | %-26s\n", "idle RSS / PSS after the status window, closed, +60 s",
                mem(figures[0].idleAfterWindow).c_str(), mem(figures[1].idleAfterWindow).c_str());
    std::printf("%-58s | %-26s | %-26s\n", "RSS with the status window open (helper excluded)",
                mem(figures[0].windowOpen).c_str(), mem(figures[1].windowOpen).c_str());
    std::printf("%-58s | %-26s | %-26s\n", "preview helper, start to image, typical signature",
                secs(typical[0]).c_str(), secs(typical[1]).c_str());
    std::printf("%-58s | %-26s | %-26s\n", "preview helper, start to image, 3 MB", secs(large[0]).c_str(),
                secs(large[1]).c_str());
    // Row 0 is the minute after setup, row 1 the minute after the status window closed.
    for (int row = 0; row < 2; ++row) {
        char before[32], after[32];
        const double b = row == 0 ? figures[0].cpuIdle : figures[0].cpuAfterWindow;
        const double a = row == 0 ? figures[1].cpuIdle : figures[1].cpuAfterWindow;
        std::snprintf(before, sizeof before, "%.3f s", b);
        std::snprintf(after, sizeof after, "%.3f s", a);
        char label[96];
        std::snprintf(label, sizeof label, "idle CPU a minute%s, %zu processes on the machine",
                      row == 0 ? "" : " after the window", processes);
        std::printf("%-58s | %-26s | %-26s\n", label, before, after);
    }
    char before[32], after[32];
    std::snprintf(before, sizeof before, "%.3f s", median(figures[0].handOverSeconds));
    std::snprintf(after, sizeof after, "%.3f s", median(figures[1].handOverSeconds));
    std::printf("%-58s | %-26s | %-26s\n", "a later `corvanelle <link>`, start to exit (median of 7)", before,
                after);
    // A build counts as linking when either its launcher or its application program does.
    std::printf(
        "%-58s | %-26s | %-26s\n", "the application's programs link Qt WebEngine",
        linksWebEngine(argv[1]) || linksWebEngine(applicationProgram(fs::absolute(argv[1]))) ? "yes" : "no",
        linksWebEngine(argv[2]) || linksWebEngine(applicationProgram(fs::absolute(argv[2]))) ? "yes" : "no");
    return 0;
}

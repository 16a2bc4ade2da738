// What one scheduled sync costs when the server answers 304 (nothing new) and the installed
// signature is healthy: the real engine, real installer and a real HTTP server on 127.0.0.1,
// beside the parts of that cycle measured alone.
//
//   SyncCycleTable [--sigs 1000] [--cycles 300]
//
// The server runs in a child process, so the process CPU time measured here is the engine's
// alone (all its threads, libcurl's included). Figures are medians per cycle in milliseconds.
// The device token comes from memory, not from the keyring. Run by hand; nothing is asserted.
#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/engine/SignatureInstallerAdapter.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"
#include "bench/SignatureStores.h"
#include "bench/Timing.h"
#include "tests/support/server/FakeServer.h"
#include "tests/support/server/ManualClock.h"
#include "tests/support/server/MemoryTokenStore.h"
#include "tests/support/server/SyncEngineHarness.h"
#include "tests/support/store/InstallerHarness.h"

#include <cstdio>
#include <curl/curl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace corvanelle;
using namespace corvanelle::bench;
namespace fs = std::filesystem;

// The fake server in a child process of its own: it answers 304 to every signature request and
// "up to date" to every report, and stops when this object goes away.
class ServerProcess {
public:
    ServerProcess() {
        int portPipe[2];
        int stopPipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0)
            throw std::runtime_error("server: no pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("server: cannot fork");
        if (pid_ == 0) {
            ::close(portPipe[0]);
            ::close(stopPipe[1]);
            serve(portPipe[1], stopPipe[0]);
        }
        ::close(portPipe[1]);
        ::close(stopPipe[0]);
        stop_ = stopPipe[1];
        if (::read(portPipe[0], &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_))
            throw std::runtime_error("server: did not start");
        ::close(portPipe[0]);
    }
    ~ServerProcess() {
        ::close(stop_);
        ::waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    [[noreturn]] static void serve(int portOut, int stopIn) {
        try {
            testing::FakeServer server;
            server.script("GET", testing::signaturePath, testing::FakeServer::Answer{304, "", {}});
            server.script("POST", testing::reportPath, testing::reportAnswer(true));
            const int port = server.port();
            if (::write(portOut, &port, sizeof port) == static_cast<ssize_t>(sizeof port)) {
                char byte = 0;
                while (::read(stopIn, &byte, 1) > 0) {
                }
            }
        } catch (...) {
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
};

const SignaturePayload published = testing::payload("c1", 1);
const std::string personEmail = "jane@example.com"; // the account fillStore's map holds

// The least a 304 costs: one libcurl request with the same two header fields, answered 304.
void bareRequest(const std::string& url) {
    CURL* easy = curl_easy_init();
    curl_slist* headers =
        curl_slist_append(nullptr, ("Authorization: Bearer " + testing::deviceToken).c_str());
    headers = curl_slist_append(headers, ("If-None-Match: \"" + published.checksum + "\"").c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK || status != 304)
        throw std::runtime_error("bare request: no 304");
}

// The cycle and its parts alone, measured in turn within each repetition, so that a change in the
// machine's load weighs on all of them alike.
struct Row {
    PlistFormat format = PlistFormat::xml;
    std::vector<Timing> parts; // cycle, fetch, bare, health, state save
};

Row measure(const std::string& baseURL, int sigs, PlistFormat format, int cycles) {
    testing::InstallerHarness store;
    fillStore(store, sigs, format);
    store.installer.install(InstallRequest{published.html, std::string(SyncEngine::signatureName),
                                           published.checksum, published.version, personEmail});
    const auto installer = std::make_shared<SignatureInstallerAdapter>(store.installer);

    testing::ManualClock clock;
    HelperState state = testing::connectedState(baseURL);
    state.personEmail = personEmail;
    state = testing::settledState(state, published, clock.now());
    const fs::path stateURL = store.mail.home() / "helper.json";
    state.save(stateURL);

    const auto transport = std::make_shared<CurlTransport>();
    SyncEngine engine(
        installer, std::make_shared<MemoryTokenStore>(testing::deviceToken), transport, stateURL, "2.0.0",
        "Debian 12", "bench", [] { return false; }, clock.function(), [] { return 1.0; });
    const HelperAPI api(baseURL, transport, "CorvanelleHelper/2.0.0");

    // A fetch each cycle; the clock moves a second on, so that the state saved changes as in a
    // scheduled cycle but the daily report never falls due.
    const std::vector<std::function<void()>> parts{
        [&] {
            clock.advance(std::chrono::seconds(1));
            if (engine.sync(true, false) != HelperStatus::upToDate())
                throw std::runtime_error("sync: not up to date");
        },
        [&] {
            if (api.signature(testing::deviceToken, published.checksum).kind() !=
                SignatureFetch::Kind::unchanged)
                throw std::runtime_error("fetch: not 304");
        },
        [&] { bareRequest(baseURL + testing::signaturePath); },
        [&] {
            if (installer->health().kind() != SignatureHealth::Kind::healthy)
                throw std::runtime_error("health: not healthy");
        },
        [&] { engine.state().save(stateURL); },
    };
    parts[0](); // the first cycle also looks up the account for display
    std::vector<std::vector<double>> walls(parts.size());
    std::vector<std::vector<double>> cpus(parts.size());
    for (int i = 0; i < cycles; ++i)
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Timing one = timed(1, parts[p]);
            walls[p].push_back(one.wall);
            cpus[p].push_back(one.cpu);
        }
    if (engine.state().lastReportAt != state.lastReportAt)
        throw std::runtime_error("sync: a report was sent, so these were not 304 cycles alone");

    Row row{format, {}};
    for (std::size_t p = 0; p < parts.size(); ++p)
        row.parts.push_back({median(walls[p]), median(cpus[p])});
    return row;
}

void printRows(int sigs, const std::vector<Row>& rows) {
    std::printf(
        "\nsync cycle answered 304, %d other signatures; median per cycle, process CPU ms (wall ms)\n", sigs);
    std::printf("%-6s | %15s | %15s %15s | %15s %15s\n", "format", "cycle", "fetch 304", "bare libcurl",
                "health", "state save");
    const auto cell = [](const Timing& t) {
        char text[32];
        std::snprintf(text, sizeof text, "%6.2f (%6.2f)", t.cpu, t.wall);
        return std::string(text);
    };
    for (const Row& r : rows)
        std::printf("%-6s | %15s | %15s %15s | %15s %15s\n", plistFormatName(r.format).data(),
                    cell(r.parts[0]).c_str(), cell(r.parts[1]).c_str(), cell(r.parts[2]).c_str(),
                    cell(r.parts[3]).c_str(), cell(r.parts[4]).c_str());
}

} // namespace

int main(int argc, char** argv) {
    try {
        int sigs = 1000;
        int cycles = 300;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--sigs" && i + 1 < argc)
                sigs = std::stoi(argv[++i]);
            else if (arg == "--cycles" && i + 1 < argc)
                cycles = std::stoi(argv[++i]);
            else {
                std::fprintf(stderr, "usage: %s [--sigs 1000] [--cycles 300]\n", argv[0]);
                return 2;
            }
        }
        // Before anything here starts a thread.
        const ServerProcess server;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::vector<Row> rows;
        for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary})
            rows.push_back(measure(server.baseURL(), sigs, format, cycles));
        printRows(sigs, rows);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SyncCycleTable: %s\n", error.what());
        return 1;
    }
}

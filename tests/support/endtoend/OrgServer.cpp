// The organisation's server as a process of its own, for the end-to-end run:
//
//   corvanelle-org-server
//
// Serves the fake server on 127.0.0.1 with a registration for Ann Example, version 1 of her
// signature and reports that are taken. Prints "port <n>" and "link <personal link>", then
// "published <version>" each time it publishes. SIGUSR1 publishes the next version; SIGTERM or
// SIGINT ends it (exit 0), after one line "requests <method> <path> <count>" per path asked.
#include "tests/support/server/SyncEngineHarness.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <string>

using namespace corvanelle::testing;

namespace {

const char* const token = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";

void publish(FakeServer& server, std::int64_t version) {
    corvanelle::SignaturePayload signature = payload("c" + std::to_string(version), version);
    signature.html = "<p>Ann Example</p><p>Example Org, edition " + std::to_string(version) + "</p>";
    server.rescript("GET", signaturePath, signatureAnswer(signature));
    std::printf("published %lld\n", static_cast<long long>(version));
    std::fflush(stdout);
}

} // namespace

int main() {
    // Signals are taken by sigwait below: blocked here, before the server's threads inherit
    // the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGUSR1, SIGTERM, SIGINT})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    FakeServer server;
    const nlohmann::json registered{{"deviceId", "dev-1"},
                                    {"deviceToken", deviceToken},
                                    {"person", {{"name", "Ann Example"}, {"email", "ann@example.com"}}},
                                    {"org", {{"name", "Example Org"}}},
                                    {"pollIntervalSeconds", 3600}};
    server.script("POST", registerPath, FakeServer::Answer::json(201, registered.dump()));
    server.script("POST", reportPath, reportAnswer(true));
    std::int64_t version = 1;
    std::printf("port %d\nlink %s/s/%s\n", server.port(), server.baseURL().c_str(), token);
    publish(server, version);

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            return 1;
        if (received != SIGUSR1)
            break;
        publish(server, ++version);
    }
    std::map<std::pair<std::string, std::string>, int> counts;
    for (const auto& request : server.requests())
        ++counts[{request.method, request.path}];
    for (const auto& [what, count] : counts)
        std::printf("requests %s %s %d\n", what.first.c_str(), what.second.c_str(), count);
    return 0;
}

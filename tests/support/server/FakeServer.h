#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanelle::testing {

// A real HTTP server on 127.0.0.1 (a free port) that answers from a script and logs every
// request it receives.
class FakeServer {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string method;
        std::string path; // without the query
        Fields headers;   // as received
        std::string body;

        // The first header of that name, compared without regard to case.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Answer {
        enum class Pace {
            immediate,
            stall,   // reads the request, then says nothing until the server stops
            trickle, // sends the header, then one body byte per `trickleInterval`, for ever
        };

        int status = 200;
        std::string body;
        Fields headers;
        Pace pace = Pace::immediate;
        std::chrono::milliseconds trickleInterval{100};

        // A JSON answer ("Content-Type: application/json").
        static Answer json(int status, std::string body);
    };

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;

    // Answers for `method` and `path`, given in order; the last one keeps answering. A request
    // without a script gets 500 with {"error":"unscripted"}.
    void script(const std::string& method, const std::string& path, Answer answer);
    // Drops what is still scripted for `method` and `path`; `answer` answers from now on.
    void rescript(const std::string& method, const std::string& path, Answer answer);

    std::vector<Request> requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace corvanelle::testing

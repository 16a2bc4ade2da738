#include "tests/support/server/FakeServer.h"

#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace corvanelle::testing {

namespace {

// Compares ASCII case-insensitively, after checking lengths first: "Content-Type" and
// "content-type" match, but "Content-Typ" does not. Casting to unsigned char keeps tolower defined
// for bytes above 127.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Fields the library adds to a request itself; they did not come over the wire.
bool isLibraryField(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

} // namespace

struct FakeServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    // Keyed by (method, path); each deque holds the answers still queued for that pair.
    std::map<std::pair<std::string, std::string>, std::deque<Answer>> scripts;
    std::vector<Request> log;

    // Waits `time`, or less when the server stops; true when it is stopping.
    bool pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns the predicate's value, so a stop during the wait ends
        // it early and gives true.
        return stopped.wait_for(lock, time, [&] { return stopping; });
    }

    void handle(const httplib::Request& in, httplib::Response& out) {
        // Headers keep the order they arrived in, minus the four fields the library adds itself.
        Request logged{in.method, in.path, {}, in.body};
        for (const auto& [name, value] : in.headers)
            if (!isLibraryField(name))
                logged.headers.emplace_back(name, value);

        // This default stays when no queue exists for the pair or the queue is empty.
        Answer answer = Answer::json(500, R"({"error":"unscripted"})");
        {
            std::lock_guard lock(mutex);
            log.push_back(std::move(logged));
            auto found = scripts.find({in.method, in.path});
            if (found != scripts.end() && !found->second.empty()) {
                answer = found->second.front();
                // Popping only while more than one answer remains leaves the last one in place:
                // with A then B scripted, the requests get A, B, B, B and so on.
                if (found->second.size() > 1)
                    found->second.pop_front();
            }
        }

        if (answer.pace == Answer::Pace::stall) {
            std::unique_lock lock(mutex);
            // Holds the request until the destructor sets stopping, without setting any response
            // field.
            stopped.wait(lock, [&] { return stopping; });
            return;
        }
        out.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            out.set_header(name, value);
        if (answer.pace == Answer::Pace::trickle) {
            const auto interval = answer.trickleInterval;
            // Captures this for pause(); the destructor joins the server thread before the State
            // is freed.
            out.set_chunked_content_provider("application/json",
                                             [this, interval](size_t, httplib::DataSink& sink) {
                                                 // A stop during the pause ends the stream by
                                                 // returning false; otherwise one byte goes out per
                                                 // interval, with no end.
                                                 if (pause(interval))
                                                     return false;
                                                 return sink.write("x", 1);
                                             });
            return;
        }
        // The last Content-Type among the answer's headers wins; without one, the body goes out as
        // text/plain.
        std::string type = "text/plain";
        for (const auto& [name, value] : answer.headers)
            if (sameName(name, "Content-Type"))
                type = value;
        // An empty body sets no content, so the response carries only the status and headers.
        if (!answer.body.empty())
            out.set_content(answer.body, type);
    }
};

std::optional<std::string> FakeServer::Request::header(std::string_view name) const {
    for (const auto& [field, value] : headers)
        if (sameName(field, name))
            return value;
    return std::nullopt;
}

FakeServer::Answer FakeServer::Answer::json(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.emplace_back("Content-Type", "application/json");
    return answer;
}

FakeServer::FakeServer() : state_(std::make_unique<State>()) {
    // A raw pointer is captured because state_ owns the State for the object's whole life, and the
    // destructor joins the handler thread before freeing it.
    auto* state = state_.get();
    const auto handler = [state](const httplib::Request& in, httplib::Response& out) {
        state->handle(in, out);
    };
    // ".*" matches every path, so each request of these four methods reaches handle().
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->server.Put(".*", handler);
    state->server.Delete(".*", handler);
    // Binding here, before the thread starts, lets port() be read as soon as the constructor
    // returns.
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        throw std::runtime_error("the fake server could not bind to 127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() only works once the loop runs.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    {
        // stopping is set under the mutex and then notified, so stalled and trickling handlers
        // return before server.stop() and join() wait for them.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->stopped.notify_all();
    state_->server.stop();
    state_->thread.join();
}

int FakeServer::port() const {
    return state_->port;
}

std::string FakeServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

void FakeServer::script(const std::string& method, const std::string& path, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[{method, path}].push_back(std::move(answer));
}

void FakeServer::rescript(const std::string& method, const std::string& path, Answer answer) {
    std::lock_guard lock(state_->mutex);
    // Replaces the whole queue with just this answer.
    state_->scripts[{method, path}] = {std::move(answer)};
}

std::vector<FakeServer::Request> FakeServer::requests() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy taken under the lock, so callers can read it while the server keeps logging.
    return state_->log;
}

} // namespace corvanelle::testing

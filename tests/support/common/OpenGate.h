#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace corvanelle::testing {

// Holds up each open of one file, by any process, until `atOpen` has run: an exact moment in
// the middle of someone else's work (between a folder's listing and the reading of its files,
// say). Built on fanotify's permission events, which need the right to administer the system
// (root); available() tells whether they can be had here.
class OpenGate {
public:
    OpenGate(const std::filesystem::path& file, std::function<void()> atOpen);
    ~OpenGate();
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    static bool available();
    // How many opens it has let through.
    int opens() const { return opens_; }

private:
    void serve();

    int fd_ = -1;
    std::function<void()> atOpen_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opens_{0};
    std::thread thread_;
};

} // namespace corvanelle::testing

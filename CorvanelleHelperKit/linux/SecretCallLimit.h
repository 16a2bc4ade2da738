#pragma once

#include <chrono>
#include <condition_variable>
#include <gio/gio.h>
#include <mutex>
#include <thread>

namespace corvanelle {

// A time limit for one blocking libsecret call: its cancellable is cancelled once `limit` has
// passed, so a keyring service that is activatable but never answers cannot hold the caller
// for the bus's own timeout. Never for a call that may show a prompt: cancelling one dismisses
// a person's prompt, and gnome-keyring aborts when it is dismissed that way.
class SecretCallLimit {
public:
    explicit SecretCallLimit(std::chrono::milliseconds limit);
    ~SecretCallLimit();
    SecretCallLimit(const SecretCallLimit&) = delete;
    SecretCallLimit& operator=(const SecretCallLimit&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    std::chrono::milliseconds limit() const { return limit_; }
    // Whether the limit ran out (the call then failed as cancelled).
    bool expired() const { return g_cancellable_is_cancelled(cancellable_); }

private:
    std::chrono::milliseconds limit_;
    GCancellable* cancellable_;
    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watch_;
};

} // namespace corvanelle

#pragma once

#include "CorvanelleHelperKit/platform/TokenStore.h"

#include <mutex>

namespace corvanelle {

// A token held in memory only, safe to call from any thread (each call is atomic).
class MemoryTokenStore : public TokenStore {
public:
    explicit MemoryTokenStore(std::optional<std::string> token = std::nullopt) : token_(std::move(token)) {}

    std::optional<std::string> read() override {
        std::lock_guard guard(lock_);
        return token_;
    }
    void write(const std::string& token) override {
        std::lock_guard guard(lock_);
        token_ = token;
    }
    void remove() override {
        std::lock_guard guard(lock_);
        token_.reset();
    }

private:
    std::mutex lock_;
    std::optional<std::string> token_;
};

} // namespace corvanelle

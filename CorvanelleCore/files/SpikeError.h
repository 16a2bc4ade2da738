#pragma once

#include <stdexcept>
#include <string>

namespace corvanelle {

// The store module's general error. Its texts are written for a person at a terminal:
// they name the path and say what to do next.
class SpikeError : public std::exception {
public:
    enum class Kind {
        fullDiskAccessMissing,
        storeNotFound,
        nameNotAllowed,
        foreignFileLocked,
        plistUnexpectedFormat,
        verificationFailed,
        notOurs,
        accountNotFound,
        noState,
        io,
        mailRunning,
    };

    static SpikeError fullDiskAccessMissing(std::string path, std::string host);
    static SpikeError storeNotFound(std::string text);
    static SpikeError nameNotAllowed(std::string name);
    static SpikeError foreignFileLocked(std::string path);
    static SpikeError plistUnexpectedFormat(std::string text);
    static SpikeError verificationFailed(std::string text);
    static SpikeError notOurs(std::string text);
    static SpikeError accountNotFound(std::string text);
    static SpikeError noState(std::string text);
    static SpikeError io(std::string text);
    static SpikeError mailRunning();

    Kind kind() const noexcept { return kind_; }
    // The case's one text (for fullDiskAccessMissing: the path); empty for mailRunning.
    const std::string& text() const noexcept { return text_; }
    // The application that needs Full Disk Access; empty for every other case.
    const std::string& host() const noexcept { return host_; }

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const SpikeError& a, const SpikeError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.host_ == b.host_;
    }

private:
    SpikeError(Kind kind, std::string text, std::string host = {});

    Kind kind_;
    std::string text_;
    std::string host_;
    std::string description_;
};

} // namespace corvanelle

#include "CorvanelleCore/store/MailProcess.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/UniqueFd.h"
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/util/Bytes.h"
#include "CorvanelleCore/util/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanelle::MailProcess {

namespace {

std::optional<std::int32_t> pidOfLine(std::string_view line) {
    // from_chars takes a minus sign but no plus sign, and never skips white space.
    if (!line.empty() && line.front() == '+' && line.size() > 1 && line[1] != '-')
        line.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end != line.data() + line.size())
        return std::nullopt;
    return value;
}

// A text value of the bundle's information dictionary.
std::optional<std::string> bundleText(const std::filesystem::path& bundle, std::string_view key) {
    try {
        const auto info = Plist::parse(FileOps::readFile(bundle / "Contents" / "Info.plist"));
        if (const auto value = info.root.find(key))
            return value->string();
    } catch (...) {
        // no bundle, or no readable information dictionary: no answer
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> mailBuild(const std::filesystem::path& bundle) {
    return bundleText(bundle, "CFBundleVersion");
}

std::optional<std::string> mailShortVersion(const std::filesystem::path& bundle) {
    return bundleText(bundle, "CFBundleShortVersionString");
}

std::vector<std::int32_t> pidsFromOutput(std::string_view output) {
    std::vector<std::int32_t> ids;
    while (!output.empty()) {
        const std::size_t end = std::min(output.find('\n'), output.size());
        if (const auto id = pidOfLine(output.substr(0, end)))
            ids.push_back(*id);
        output.remove_prefix(std::min(end + 1, output.size()));
    }
    return ids;
}

std::vector<std::int32_t> pids(std::string_view exactName) {
    // "--" keeps a name that starts with a dash from being read as an option.
    return pidsFromOutput(run("/usr/bin/pgrep", {"-x", "--", std::string(exactName)}));
}

bool isMailRunning() {
    // Only the current user's Mail writes into this user's store; another user's Mail on a
    // shared computer must not hold our writes back.
    return !userProcessIds("Mail").empty();
}

std::string run(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return {};
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> argumentStrings{executable.string()};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int started = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset(); // our copy; the end of output comes when the child's copy closes
    if (started != 0)
        return {};

    Bytes output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return repairUtf8(output);
}

} // namespace corvanelle::MailProcess

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Questions about Mail itself rather than its files. Nothing here fails: a question that cannot
// be asked reads as a negative answer (false, an empty list, none, an empty text).
namespace corvanelle::MailProcess {

inline constexpr std::string_view mailBundleID = "com.apple.mail";
// Where Mail's application bundle is looked for; there is none on Linux.
inline constexpr std::string_view mailBundlePath = "/System/Applications/Mail.app";

// Whether a process of the current user (real uid) named exactly "Mail" runs; other users'
// processes do not count.
bool isMailRunning();

// Ids of the processes whose name is exactly `exactName`, for every user, as pgrep lists them.
std::vector<std::int32_t> pids(std::string_view exactName);
// The ids in pgrep's output: one decimal 32-bit number per line (an optional sign, digits only);
// empty and unreadable lines are skipped.
std::vector<std::int32_t> pidsFromOutput(std::string_view output);
// Ids of the current user's (real uid) processes whose name is exactly `exactName`, ascending.
// Process names are cut by the system to 15 bytes, so a longer name never matches.
std::vector<std::int32_t> userProcessIds(std::string_view exactName);

// Mail's build ("CFBundleVersion") and marketing version ("CFBundleShortVersionString") from
// the bundle's Contents/Info.plist; none when the bundle, the file or a text value is missing.
std::optional<std::string> mailBuild(const std::filesystem::path& bundle = mailBundlePath);
std::optional<std::string> mailShortVersion(const std::filesystem::path& bundle = mailBundlePath);

// One line of the iCloud document status of Mail's container; none where there is no such tool.
std::optional<std::string> brctlMailStatus();

// Starts `executable` with `arguments` (never through a shell; environment and working folder
// inherited), reads its standard output to the end, waits for it and returns that output as
// UTF-8 (invalid sequences replaced). Standard error goes to /dev/null, so a chatty program
// cannot block on a full pipe. A program that cannot be started gives the empty text.
std::string run(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

} // namespace corvanelle::MailProcess

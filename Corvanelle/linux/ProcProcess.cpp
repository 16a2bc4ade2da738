/*
 * Reads single facts about one process from its files under /proc/<pid>, opening each file afresh
 * on every call. A process that is gone yields none or an empty result. liveUserProcesses combines
 * MailProcess::userProcessIds with facts() to leave out processes whose state says they have
 * ended.
 */
#include "Corvanelle/linux/ProcProcess.h"

#include "CorvanelleCore/store/MailProcess.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace corvanelle::ProcProcess {

namespace {

std::filesystem::path folder(pid_t pid) {
    return "/proc/" + std::to_string(pid);
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::optional<Facts> facts(pid_t pid) {
    const std::string stat = readAll(folder(pid) / "stat");
    // The name in parentheses may hold anything, so the fields are read after the last ')'.
    const std::size_t close = stat.rfind(')');
    // An empty stat, from a process that is gone, has no ')' and gives none.
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    Facts out;
    // The state is field 3, the first after the name.
    fields >> out.state;
    std::string skipped;
    // Skips fields 4 to 21 one whitespace-separated word at a time.
    for (int field = 4; field < 22; ++field) // the start time is field 22
        fields >> skipped;
    if (!(fields >> out.startTime))
        return std::nullopt;
    return out;
}

std::vector<std::string> arguments(pid_t pid) {
    const std::string cmdline = readAll(folder(pid) / "cmdline");
    std::vector<std::string> out;
    std::size_t start = 0;
    // Splits on zero bytes. The zero after the last argument ends the loop without adding an empty
    // element, and text lacking a final zero still yields its last piece.
    while (start < cmdline.size()) {
        const std::size_t end = cmdline.find('\0', start);
        out.push_back(cmdline.substr(start, end - start));
        start = end == std::string::npos ? cmdline.size() : end + 1;
    }
    return out;
}

std::optional<std::filesystem::path> executable(pid_t pid) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(folder(pid) / "exe", error).string();
    if (error)
        return std::nullopt;
    constexpr std::string_view deleted = " (deleted)";
    // Requiring a longer target keeps a target that is only the suffix unchanged.
    if (target.size() > deleted.size() && target.ends_with(deleted))
        return target.substr(0, target.size() - deleted.size());
    return target;
}

std::vector<pid_t> liveUserProcesses(std::string_view name) {
    std::vector<pid_t> live;
    for (const std::int32_t pid : MailProcess::userProcessIds(name))
        if (const auto found = facts(pid); found && !found->hasEnded())
            live.push_back(pid);
    return live;
}

} // namespace corvanelle::ProcProcess

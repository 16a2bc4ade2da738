/*
 * Runs the race. First the file is reset to zero counts. A forked child then runs otherProgram
 * while this process loops over guarded writes, and the two sides share progress through an
 * anonymous shared mapping. Each of our rounds is timed through TimedExchange, so a swap that a
 * second swap undid yields a window. The loop ends when the child reaches its edit count or the
 * limit passes; then stop tells the child to end, and the final file contents complete the lost
 * count.
 */
#include "tests/support/common/RewriteRace.h"

#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/ChildProcess.h"
#include "tests/support/common/TimedExchange.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Counts {
    long theirs = -1;
    long ours = -1;
};

Counts parse(const std::string& text) {
    Counts counts;
    // sscanf leaves any field it could not fill at -1, so an empty or missing file reads as theirs
    // -1, ours -1.
    std::sscanf(text.c_str(), "theirs %ld\nours %ld\n", &counts.theirs, &counts.ours);
    return counts;
}

std::string format(long theirs, long ours) {
    return "theirs " + std::to_string(theirs) + "\nours " + std::to_string(ours) + "\n";
}

// Progress of the other program, in memory shared across the fork.
struct Shared {
    std::atomic<int> edits{0};
    std::atomic<int> lost{0};
    std::atomic<bool> stop{false};
};

// Owns the mapping that holds Shared. MAP_SHARED keeps a single copy that both sides see after the
// fork, and the atomics are built in place inside it.
class SharedPage {
public:
    SharedPage() {
        void* page =
            ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        shared_ = new (page) Shared;
    }
    ~SharedPage() { ::munmap(shared_, sizeof(Shared)); }
    SharedPage(const SharedPage&) = delete;
    SharedPage& operator=(const SharedPage&) = delete;
    Shared& operator*() const { return *shared_; }
    Shared* operator->() const { return shared_; }

private:
    Shared* shared_;
};

std::string readWhole(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The other program's edit, as Mail makes it.
void rewrite(const fs::path& file, const fs::path& temporary, const std::string& text, bool flush) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        (flush && ::fsync(fd) != 0) || ::close(fd) != 0 || ::rename(temporary.c_str(), file.c_str()) != 0)
        throw std::runtime_error("the other program's write failed: " + std::string(std::strerror(errno)));
}

int otherProgram(const RewriteRace::Options& options, Shared& shared) {
    const fs::path temporary = options.file.parent_path() / ".their-edit.tmp";
    const Clock::time_point deadline = Clock::now() + options.limit;
    int last = 0;
    while (last < options.theirEdits && !shared.stop && Clock::now() < deadline) {
        const Counts seen = parse(readWhole(options.file));
        // Its own count only grows, so a smaller count in the file means someone wrote over the
        // file after reading an older version. For example, last 7 and seen 5 adds 2 lost edits.
        if (seen.theirs < last)
            shared.lost += static_cast<int>(last - seen.theirs);
        rewrite(options.file, temporary, format(++last, seen.ours), options.theyFlush);
        shared.edits = last;
    }
    return 0;
}

} // namespace

RewriteRace::Result RewriteRace::run(const Options& options) {
    rewrite(options.file, options.file.parent_path() / ".start.tmp", format(0, 0), true);
    SharedPage shared;
    ChildProcess other([&](ChildProcess::Channel&) { return otherProgram(options, *shared); });

    TimedExchange timed;
    const FileChanges::ExchangeScope timing(timed);
    Result result;
    const Clock::time_point deadline = Clock::now() + options.limit;
    // The loop stops on the child's progress, not on ours, so the run ends once the other program
    // is done.
    while (shared->edits < options.theirEdits && Clock::now() < deadline) {
        const std::optional<Bytes> read = readIfPresent(options.file);
        const Counts seen = parse(read.value_or(""));
        // Cleared before each write so that undoneAfterUs sees only this write's swaps.
        timed.clear();
        try {
            writeIfUnchanged(options.file, read, format(seen.theirs, seen.ours + 1));
            ++result.ourWrites;
        } catch (const SpikeError& error) {
            // Only a refusal because the file changed is an expected outcome; any other error ends
            // the run.
            if (error.kind() != SpikeError::Kind::verificationFailed)
                throw;
            ++result.ourRefusals;
        }
        if (const auto window = timed.undoneAfterUs())
            result.undoneWindowsUs.push_back(*window);
    }
    shared->stop = true;
    if (other.wait() != 0)
        throw std::runtime_error("the other program failed");

    result.theirEdits = shared->edits;
    result.lost = shared->lost;
    // The child reads nothing after its last edit, so it cannot see if our final write dropped
    // one. This check counts such edits; for example, 1000 edits with theirs 999 in the file adds
    // 1.
    const Counts last = parse(readWhole(options.file));
    if (last.theirs < result.theirEdits)
        result.lost += static_cast<int>(result.theirEdits - last.theirs);
    return result;
}

} // namespace corvanelle::testing

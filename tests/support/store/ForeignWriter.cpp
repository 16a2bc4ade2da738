/*
 * Runs an editor in a child process that changes Mail's signature plist files in a directory,
 * alongside the test's own writer. The parent drives it with text lines: edit, pause, resume and
 * stop, each checked against the reply the parent expects. Between commands, the editor also edits
 * on its own after random pauses. Each edit swaps a new file in atomically and backs out if the
 * file was replaced after it was read. On stop, it lists every signature and account it added, so
 * the test can check that none were lost.
 */
#include "tests/support/store/ForeignWriter.h"

#include "CorvanelleCore/files/UniqueFd.h"
#include "CorvanelleCore/plist/Plist.h"
#include "tests/support/common/TestFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanelle::testing {

namespace {

namespace fs = std::filesystem;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    // Device and inode together identify a file; the path alone does not, as a rename can put
    // another file there.
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityAt(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// What it read: the bytes, and the file they came from, which stays open until the edit is done
// so that its inode number cannot pass to another file meanwhile (a number seen again would be
// taken for the file it read).
struct ReadFile {
    UniqueFd fd;
    Identity identity;
    Bytes bytes;
};

std::optional<ReadFile> readAll(const fs::path& file) {
    ReadFile read;
    read.fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!read.fd.valid() || ::fstat(read.fd.get(), &info) != 0)
        return std::nullopt;
    read.identity = {info.st_dev, info.st_ino};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(read.fd.get(), buffer, sizeof buffer);
        // An interrupted read is retried; any other error gives up on the whole file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return read;
        read.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

Plist dict(std::initializer_list<std::pair<const char*, Plist>> members) {
    Plist value = Plist::emptyDict();
    for (const auto& [key, member] : members)
        value.set(key, member);
    return value;
}

// The process's side: edits until told to stop.
class Editor {
public:
    explicit Editor(const ForeignWriter::Options& options)
        : options_(options), random_(options.seed), mine_(options.ownSignatures) {}

    int run(ChildProcess::Channel& channel) {
        for (;;) {
            // Each wait lasts a random time from 0 to maxPause, drawn from the seeded generator,
            // so a given seed gives the same sequence of pauses.
            const auto pauseFor = std::chrono::milliseconds(
                std::uniform_int_distribution<long>(0, options_.maxPause.count())(random_));
            const auto line = channel.receive(pauseFor);
            // No line arrived within the wait: either the parent closed the channel, which ends
            // the child with exit code 1, or the time ran out and an unprompted edit follows.
            if (!line) {
                if (channel.closed())
                    return 1; // the test is gone
                edit();
                continue;
            }
            // A requested edit is answered "done" whether or not the edit succeeded.
            if (*line == "edit") {
                edit();
                channel.send("done");
            } else if (*line == "pause") {
                channel.send("paused");
                // Blocks until the next line, which the parent sends from resume(); no unprompted
                // edits happen meanwhile.
                channel.receive(); // "resume"
            } else if (*line == "stop") {
                report(channel);
                return 0;
            }
        }
    }

private:
    void edit() {
        // turns is read cyclically by the count of successful edits, so a failed edit retries the
        // same turn. With turns {0,1,2} the edits go: add signature, rename, add account, add
        // signature, and so on.
        const int turn = options_.turns[static_cast<std::size_t>(edits_) % options_.turns.size()];
        const bool done = turn == 0                     ? addSignature()
                          : turn == 1 && !mine_.empty() ? renameSignature()
                                                        : addAccount();
        if (done)
            ++edits_;
    }

    bool addSignature() {
        // The counter makes each id unique: edit 7 gives the suffix 100000000007, twelve digits.
        const std::string uid = "F0000000-0000-4000-8000-" + std::to_string(100000000000 + edits_);
        const std::string name = "Foreign " + std::to_string(edits_);
        if (!replace("AllSignatures.plist", [&](Plist& root) {
                root.append(dict({{"SignatureIsRich", Plist::fromBool(false)},
                                  {"SignatureName", Plist::fromString(name)},
                                  {"SignatureUniqueId", Plist::fromString(uid)}}));
            }))
            return false;
        // Recorded only after the swap held, so mine_ lists only signatures that reached the file.
        mine_[uid] = name;
        return true;
    }

    bool renameSignature() {
        auto it = mine_.begin();
        // Picks one of its own signatures at random; mine_ is non-empty here because edit() checks
        // it first.
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, mine_.size() - 1)(random_));
        const std::string name = "Foreign renamed " + std::to_string(edits_);
        bool found = false;
        if (!replace("AllSignatures.plist", [&](Plist& root) {
                Plist renamed = Plist::emptyArray();
                for (std::size_t i = 0; i < root.size(); ++i) {
                    Plist item = root.at(i).copy();
                    const auto id = item.find("SignatureUniqueId");
                    if (id && id->string() == it->first) {
                        item.set("SignatureName", Plist::fromString(name));
                        found = true;
                    }
                    renamed.append(item);
                }
                root = renamed;
            }))
            return false;
        // The editor's own signature missing from the file it read means another writer dropped
        // it, which surfaces as an exception.
        if (!found)
            throw std::runtime_error("a signature of the foreign writer vanished: " + it->first);
        it->second = name;
        return true;
    }

    bool addAccount() {
        const std::string key = "FOREIGN-" + std::to_string(edits_);
        if (!replace("AccountsMap.plist", [&](Plist& root) {
                // %40 is the URL encoding of @, so the account address reads f<n>@example.net.
                root.set(key, dict({{"AccountURL", Plist::fromString("imap://f" + std::to_string(edits_) +
                                                                     "%40example.net@imap.example.net/")},
                                    {"Signatures", Plist::emptyArray()}}));
            }))
            return false;
        accounts_.insert(key);
        return true;
    }

    // Read, edit, write a new file, swap it in; swap back when what it displaced is not what
    // was read (someone replaced the file in between), and report that as not done.
    bool replace(const std::string& name, const std::function<void(Plist&)>& change) {
        const fs::path file = options_.dir / name;
        const std::optional<ReadFile> read = readAll(file);
        if (!read)
            return false;
        // The parsed format is kept, so the written file has the same plist encoding as the one
        // read.
        ParsedPlist parsed = Plist::parse(read->bytes);
        change(parsed.root);
        const fs::path temporary = options_.dir / (".foreign-" + name);
        writeBytes(temporary, parsed.root.serialize(parsed.format));
        // RENAME_EXCHANGE swaps the two paths atomically, so readers see either the old file or
        // the new one, and temporary then names whatever was displaced.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        // A displaced file that is not the one read means another writer swapped in between;
        // swapping back restores that writer's file, and the edit counts as not done.
        const bool asRead = identityAt(temporary) == read->identity;
        if (!asRead)
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE);
        ::unlink(temporary.c_str());
        return asRead;
    }

    void report(ChildProcess::Channel& channel) {
        // Lines are tab-separated, with "end" last, as stop() in the parent parses them.
        for (const auto& [uid, name] : mine_)
            channel.send("signature\t" + uid + "\t" + name);
        for (const std::string& key : accounts_)
            channel.send("account\t" + key);
        channel.send("edits\t" + std::to_string(edits_));
        channel.send("end");
    }

    ForeignWriter::Options options_;
    std::mt19937 random_;
    int edits_ = 0;
    std::map<std::string, std::string> mine_;
    std::set<std::string> accounts_;
};

} // namespace

// options is copied into the lambda, which runs in the child.
ForeignWriter::ForeignWriter(Options options)
    : process_(std::make_unique<ChildProcess>(
          [options](ChildProcess::Channel& channel) { return Editor(options).run(channel); })) {}

void ForeignWriter::editNow() {
    process_->send("edit");
    if (process_->receive() != "done")
        throw std::runtime_error("foreign writer did not edit");
}

void ForeignWriter::pause() {
    process_->send("pause");
    if (process_->receive() != "paused")
        throw std::runtime_error("foreign writer did not pause");
}

// No reply is awaited; the child only waits for this line while paused.
void ForeignWriter::resume() {
    process_->send("resume");
}

ForeignWriter::Changes ForeignWriter::stop() {
    process_->send("stop");
    Changes changes;
    for (std::string line = process_->receive(); line != "end"; line = process_->receive()) {
        std::istringstream fields(line);
        std::string kind, first, second;
        std::getline(fields, kind, '\t');
        std::getline(fields, first, '\t');
        // The rest of the line goes into second, so a name keeps any tab it holds.
        std::getline(fields, second);
        if (kind == "signature")
            changes.signatures[first] = second;
        else if (kind == "account")
            changes.accounts.insert(first);
        else if (kind == "edits")
            changes.edits = std::stoi(first);
    }
    // After "end" the child returns 0 from run(); any other exit status, such as 1 for a closed
    // channel, throws.
    if (process_->wait() != 0)
        throw std::runtime_error("foreign writer failed");
    return changes;
}

} // namespace corvanelle::testing

// How the installer's operations compare with the physical floor and with a peer, and how they
// grow with the store: a table at 10, 100, 1,000 and 10,000 signatures for XML and binary
// indexes, every figure measured side by side in one run on the same disk.
//
//   StoreScaleTable [--sizes 10,100,1000,10000] [--reps N]
//   StoreScaleTable --peak N xml|binary     peak memory of a first install into N signatures
//
// Figures are medians in milliseconds of wall time (CPU time where named). Run by hand; nothing
// here is asserted.
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/plist/Plist.h"
#include "bench/SignatureStores.h"
#include "bench/Timing.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/store/InstallerHarness.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvanelle;
using testing::InstallerHarness;
using testing::MailStore;
using namespace corvanelle::bench;
namespace fs = std::filesystem;

const InstallRequest request = InstallerHarness::request("<p>Jane Doe</p>", "jane@example.com");

void writeFlushed(const fs::path& file, const Bytes& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0)
        throw std::runtime_error("floor: cannot write " + file.string() + ": " + std::strerror(errno));
    ::close(fd);
}

// The least a first install must do on this disk: three files of the sizes it writes replaced
// atomically (written, flushed, renamed) and one flush of their folder. In a sibling of the
// signatures folder, so the store itself is never touched.
Timing fsyncFloor(const fs::path& signaturesDir, int repetitions) {
    const fs::path dir = signaturesDir.parent_path() / "floor";
    fs::create_directories(dir);
    const std::array<Bytes, 3> contents{FileOps::readFile(signaturesDir / "AllSignatures.plist"),
                                        FileOps::readFile(signaturesDir / "AccountsMap.plist"),
                                        Bytes(900, 's')};
    const Timing floor = timed(repetitions, [&] {
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const fs::path target = dir / ("file" + std::to_string(i));
            const fs::path temporary = dir / (".file" + std::to_string(i) + ".tmp");
            writeFlushed(temporary, contents[i]);
            if (::rename(temporary.c_str(), target.c_str()) != 0)
                throw std::runtime_error("floor: rename failed");
        }
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(folder);
        ::close(folder);
    });
    fs::remove_all(dir);
    return floor;
}

// The least an install with nothing to change or a health check must do: read the index, the
// account map, our signature file and the record, parse index and map once, hash our file.
Timing readParseHashFloor(const InstallerHarness& h, const fs::path& dir, const std::string& ourFile,
                          int repetitions) {
    return timed(repetitions, [&] {
        const Bytes index = FileOps::readFile(dir / "AllSignatures.plist");
        const Bytes map = FileOps::readFile(dir / "AccountsMap.plist");
        const Bytes ours = FileOps::readFile(dir / ourFile);
        const Bytes record = FileOps::readFile(h.stateFile());
        const ParsedPlist parsedIndex = Plist::parse(index);
        const ParsedPlist parsedMap = Plist::parse(map);
        if (FileOps::sha256(ours).empty() || record.empty() ||
            parsedIndex.root.size() + parsedMap.root.size() == 0)
            std::abort();
    });
}

double plistlibRoundTrip(const fs::path& file, PlistFormat format, int repetitions) {
    const std::string command = "python3 '" CORVANELLE_BENCH_DIR "/plistlib_roundtrip.py' '" + file.string() +
                                "' " + std::string(plistFormatName(format)) + " " +
                                std::to_string(repetitions);
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char line[64] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr)
        throw std::runtime_error("cannot run " + command);
    return std::strtod(line, nullptr);
}

struct Row {
    int size = 0;
    PlistFormat format = PlistFormat::xml;
    Timing floor, firstInstall, unchanged, health, readParseHash, roundTrip;
    double plistlib = 0;
};

// Our parse and write of the index's bytes, checks included.
Timing roundTripOf(const Bytes& bytes, PlistFormat format, int repetitions) {
    return timed(repetitions, [&] {
        const ParsedPlist parsed = Plist::parse(bytes);
        if (parsed.root.serialize(format).empty())
            std::abort();
    });
}

Row measure(int size, PlistFormat format, int repetitions) {
    Row row;
    row.size = size;
    row.format = format;
    InstallerHarness h;
    fillStore(h, size, format);
    const fs::path dir = h.mail.store(StoreKind::local, 10).dir();
    const Bytes index = FileOps::readFile(dir / "AllSignatures.plist");

    // A flush's cost varies most on a shared disk: the floor gets more repetitions.
    row.floor = fsyncFloor(dir, std::max(repetitions * 3, 15));
    row.firstInstall = timed(
        repetitions, [&] { h.installer.install(request); }, [&] { h.installer.remove(); });
    const InstallOutcome installed = h.installer.install(request);
    row.unchanged = timed(repetitions, [&] { h.installer.install(request); });
    row.health = timed(repetitions, [&] {
        if (h.installer.health().kind() != SignatureHealth::Kind::healthy)
            throw std::runtime_error("health: not healthy");
    });
    row.readParseHash =
        readParseHashFloor(h, dir, installed.installed.uniqueId + ".mailsignature", repetitions);
    row.roundTrip = roundTripOf(index, format, repetitions);
    row.plistlib = plistlibRoundTrip(dir / "AllSignatures.plist", format, repetitions);
    return row;
}

void printRows(const std::vector<Row>& rows) {
    std::printf("\n%-7s %-6s | %8s %9s %6s | %8s %8s %8s %5s %5s | %9s %9s %5s | %8s %8s\n", "sigs", "format",
                "floor", "first", "x", "rph", "nochange", "health", "x", "x", "parse+ser", "plistlib", "x",
                "first", "health");
    std::printf("%-7s %-6s | %8s %9s %6s | %8s %8s %8s %5s %5s | %9s %9s %5s | %8s %8s\n", "", "", "fsync ms",
                "install", "floor", "floor ms", "ms", "ms", "rph", "rph", "ms", "ms", "faster", "cpu ms",
                "cpu ms");
    for (const Row& r : rows)
        std::printf("%-7d %-6s | %8.2f %9.2f %6.1f | %8.2f %8.2f %8.2f %5.1f %5.1f | %9.2f %9.2f %5.1f | "
                    "%8.2f %8.2f\n",
                    r.size, plistFormatName(r.format).data(), r.floor.wall, r.firstInstall.wall,
                    r.firstInstall.wall / r.floor.wall, r.readParseHash.wall, r.unchanged.wall, r.health.wall,
                    r.unchanged.wall / r.readParseHash.wall, r.health.wall / r.readParseHash.wall,
                    r.roundTrip.wall, r.plistlib, r.plistlib / r.roundTrip.wall, r.firstInstall.cpu,
                    r.health.cpu);

    std::printf("\ngrowth (cost at this size / cost at a tenth of it, wall):\n");
    std::printf("%-7s %-6s | %8s %8s %8s %9s\n", "sigs", "format", "first", "nochange", "health",
                "parse+ser");
    for (const Row& r : rows)
        for (const Row& smaller : rows)
            if (smaller.format == r.format && smaller.size * 10 == r.size)
                std::printf("%-7d %-6s | %8.1f %8.1f %8.1f %9.1f\n", r.size, plistFormatName(r.format).data(),
                            r.firstInstall.wall / smaller.firstInstall.wall,
                            r.unchanged.wall / smaller.unchanged.wall, r.health.wall / smaller.health.wall,
                            r.roundTrip.wall / smaller.roundTrip.wall);
}

// A first install in a fresh process of its own, so that its peak resident size is the
// install's and not the store builder's: the child is this program run with --install.
void peak(int size, PlistFormat format, const char* self) {
    InstallerHarness h;
    fillStore(h, size, format);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string home = h.mail.home().string();
        ::execl(self, self, "--install", home.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::printf("first install into %d signatures (%s): exit %d, peak resident %.1f MiB\n", size,
                plistFormatName(format).data(), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

int installInto(const fs::path& home) {
    SignatureInstaller installer(StoreLocator(home), home / ".local/share/Corvanelle/installed.json",
                                 MailStore::mailBuild);
    installer.operationLock.file = home / ".local/share/Corvanelle/operation.lock";
    installer.install(request);
    return 0;
}

std::vector<int> parseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        sizes.push_back(std::stoi(item));
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::vector<int> sizes{10, 100, 1000, 10000};
        int repetitions = 0; // by size unless given
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--install" && i + 1 < argc)
                return installInto(argv[i + 1]);
            if (arg == "--peak" && i + 2 < argc) {
                peak(std::stoi(argv[i + 1]),
                     std::string(argv[i + 2]) == "binary" ? PlistFormat::binary : PlistFormat::xml, argv[0]);
                return 0;
            }
            if (arg == "--sizes" && i + 1 < argc)
                sizes = parseSizes(argv[++i]);
            else if (arg == "--reps" && i + 1 < argc)
                repetitions = std::stoi(argv[++i]);
            else {
                std::fprintf(stderr,
                             "usage: %s [--sizes 10,100,1000,10000] [--reps N] | --peak N xml|binary\n",
                             argv[0]);
                return 2;
            }
        }
        std::vector<Row> rows;
        for (const int size : sizes)
            for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
                const int reps = repetitions > 0 ? repetitions : size >= 10000 ? 3 : 7;
                rows.push_back(measure(size, format, reps));
                std::fprintf(stderr, "measured %d %s\n", size, plistFormatName(format).data());
            }
        printRows(rows);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StoreScaleTable: %s\n", error.what());
        return 1;
    }
}

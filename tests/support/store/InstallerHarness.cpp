/*
 * Builds a SignatureInstaller test fixture in a fresh temporary home: the constructor points every
 * path the installer uses under that home, makes its clock read the harness's `now`, and makes its
 * id source count up on a counter that uuidsTaken() also reads. The free helpers read the index
 * and the account map back from disk, and report a file's inode and permission bits.
 */
#include "tests/support/store/InstallerHarness.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace corvanelle::testing {

namespace fs = std::filesystem;

// temp_ is declared after mail and installer, so it is not yet built here; both start on empty
// paths and the body sets them again once the temporary folder exists.
InstallerHarness::InstallerHarness()
    : mail(fs::path()), installer(StoreLocator(fs::path()), fs::path(), MailStore::mailBuild),
      now(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::hours(9) +
          std::chrono::milliseconds(1800750)) {
    const fs::path home = temp_.path() / "home";
    fs::create_directories(home);
    mail = MailStoreBuilder(home);
    installer.locator = StoreLocator(home);
    installer.stateURL = home / ".local/share/Corvanelle/installed.json";
    installer.operationLock.file = home / ".local/share/Corvanelle/operation.lock";
    // Captures this, so a test can move `now` between calls; copying the harness is deleted for
    // the same reason.
    installer.clock = [this] { return now; };
    // The counter is captured by shared pointer, so uuidsTaken() sees every increment;
    // pre-incrementing makes the first id handed out uuid(1).
    installer.uuids = [taken = taken_] { return uuid(++*taken); };
}

std::string InstallerHarness::uuid(int n) {
    char text[37];
    // 24 fixed characters plus 12 zero-padded digits fill 36 of the 37 bytes, e.g. 7 gives
    // "...-8000-000000000007".
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

InstallRequest InstallerHarness::request(std::string html, std::optional<std::string> email) {
    return InstallRequest{std::move(html), "Corvanelle", "sha256:abc", 3, std::move(email)};
}

std::vector<SignatureEntry> indexEntries(const MailStore& store) {
    return SignatureIndex(FileOps::readFile(store.path("AllSignatures.plist"))).entries();
}

std::vector<std::string> accountSignatures(const MailStore& store, const std::string& account) {
    return AccountsMap(FileOps::readFile(store.path("AccountsMap.plist"))).signaturesForAccount(account);
}

unsigned long inodeOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + file.string());
    return static_cast<unsigned long>(st.st_ino);
}

unsigned modeOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + file.string());
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
    // plain file's 0100644 becomes 0644.
    return st.st_mode & 07777;
}

} // namespace corvanelle::testing

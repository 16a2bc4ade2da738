#pragma once

#include "CorvanelleCore/format/SignatureEntry.h"
#include "CorvanelleCore/installer/InstallRequest.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/util/Bytes.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/store/MailStoreBuilder.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle::testing {

// A SignatureInstaller on a temporary home built with MailStoreBuilder, with a settable clock and
// unique ids that count up ("00000000-0000-4000-8000-000000000001", ...), so every id and date
// an install produces is known in advance.
class InstallerHarness {
public:
    InstallerHarness();
    InstallerHarness(const InstallerHarness&) = delete;
    InstallerHarness& operator=(const InstallerHarness&) = delete;

    MailStoreBuilder mail;
    SignatureInstaller installer;
    std::chrono::system_clock::time_point now;

    // The n-th id the installer is handed (from 1).
    static std::string uuid(int n);
    // How many ids the installer has taken so far.
    int uuidsTaken() const { return *taken_; }

    // The published signature as the sync engine asks for it.
    static InstallRequest request(std::string html = "<p>Jane Doe</p>",
                                  std::optional<std::string> email = {});

    std::filesystem::path stateFile() const { return installer.stateURL; }

private:
    TempDir temp_;
    std::shared_ptr<int> taken_ = std::make_shared<int>(0);
};

// Other people's signatures, as the stores in the tests list them.
inline const SignatureEntry alice{"A11CE000-0000-4000-8000-00000000000A", "Alice", true};
inline const SignatureEntry bob{"B0B00000-0000-4000-8000-00000000000B", "Bob (plain)", false};
inline const SignatureEntry carol{"CA501000-0000-4000-8000-00000000000C", "Carol & Co <sales>", true};

// The entries of the store's index and the signatures of one account of its account map.
std::vector<SignatureEntry> indexEntries(const MailStore& store);
std::vector<std::string> accountSignatures(const MailStore& store, const std::string& account);

// The file's inode number, to see whether it was replaced.
unsigned long inodeOf(const std::filesystem::path& file);

// The file's permission bits.
unsigned modeOf(const std::filesystem::path& file);

} // namespace corvanelle::testing

/*
 * Sets up a temporary home for SpikeService tests. The constructor creates the home folder.
 * service() wires a service to that home with a fixed clock, the shared lock file and its own id
 * counter. The store helpers fill the local and iCloud signatures folders with signatures that
 * carry no marker of ours.
 */
#include "tests/support/store/SpikeHome.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"

#include <cstdio>
#include <memory>

namespace corvanelle::testing {

namespace fs = std::filesystem;
using namespace std::chrono;

// dir_ is declared before mail_, so its path exists by the time mail_ is built.
SpikeHome::SpikeHome() : mail_(dir_.path() / "home") {
    fs::create_directories(mail_.home());
}

system_clock::time_point SpikeHome::now() {
    return sys_days{2024y / 5 / 1} + 9h + 30min + 250ms;
}

SpikeService SpikeHome::service(bool mailRunning) const {
    SpikeService service(mail_.locator(), stateURL(), mailRunning, MailStore::mailBuild, "Terminal");
    // now is a plain function, so every reading of the clock returns the same instant.
    service.clock = now;
    service.operationLock.file = operationLockFile();
    // A new counter per service() call, so each service starts again at firstId.
    auto counter = std::make_shared<int>(0);
    service.uuids = [counter] {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++*counter);
        return std::string(text);
    };
    return service;
}

MailStore SpikeHome::localStoreWithOthers() const {
    MailStore store = mail_.store(StoreKind::local);
    // An empty marker makes these files someone else's signatures.
    store.signature(workId, "<p>Work</p>", "")
        .signature(privateId, "<p>Private &amp; mine</p>", "")
        .index({{workId, "Work", true}, {privateId, "Private", true}})
        .write("notes.txt", "not Mail's\n")
        .accountsMap({MailStore::imapAccount("ACCOUNT-ALICE", "alice@example.com", {workId}),
                      MailStore::imapAccount("ACCOUNT-BOB", "bob@example.org")});
    return store;
}

MailStore SpikeHome::icloudStoreWithOthers() const {
    MailStore store = mail_.store(StoreKind::icloud);
    store.signature(cloudId, "<p>Cloud</p>", "").index({{cloudId, "Cloud", false}});
    return store;
}

std::string describeSpikeError(const SpikeError& error) {
    // Indexed by the kind's numeric value, so this list must follow the order in which the kinds
    // are declared.
    static const char* const kinds[] = {"fullDiskAccessMissing",
                                        "storeNotFound",
                                        "nameNotAllowed",
                                        "foreignFileLocked",
                                        "plistUnexpectedFormat",
                                        "verificationFailed",
                                        "notOurs",
                                        "accountNotFound",
                                        "noState",
                                        "io",
                                        "mailRunning"};
    return std::string(kinds[static_cast<int>(error.kind())]) + ": " + error.text();
}

InstallOptions SpikeHome::testOptions(StoreChoice store, std::optional<std::string> account) {
    return InstallOptions(SpikeConfig::allowedName, "<p>Test</p>", store, std::move(account));
}

} // namespace corvanelle::testing

// Mail's side of a home folder, for the end-to-end run:
//
//   corvanelle-mail-home build HOME
//   corvanelle-mail-home check HOME RECORD EDITION
//
// build: Mail's local store (version 10) with Alice's signature of her own and Ann's IMAP
// account, as Mail leaves them. check: the signature that installed.json (RECORD) names is
// installed as Mail would read it: its file carries our marker and "edition EDITION", the
// index lists it, Ann's account is assigned it, and nothing else in the folder is amiss.
// Prints "ok <uniqueId>" or what is wrong (exit 1).
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/installer/InstalledSignature.h"
#include "tests/support/store/InstallerHarness.h"
#include "tests/support/store/StoreChecks.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

using namespace corvanelle;
using namespace corvanelle::testing;

namespace {

const char* const annAccount = "ACCT-ANN";
constexpr std::int64_t storeVersion = 10;

int build(const std::filesystem::path& home) {
    MailStoreBuilder(home)
        .store(StoreKind::local, storeVersion)
        .signature(alice.uniqueId, "<p>Alice</p>", "")
        .index({alice})
        .accountsMap({MailStore::imapAccount(annAccount, "ann@example.com")});
    return 0;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "mail-home: %s\n", what.c_str());
    return 1;
}

int check(const std::filesystem::path& home, const std::filesystem::path& recordFile,
          const std::string& edition) {
    const auto record = InstalledSignature::load(recordFile);
    if (!record)
        return fail("no record at " + recordFile.string());
    const MailStore store(StoreKind::local, storeVersion,
                          MailStoreBuilder(home).root(StoreKind::local) /
                              StoreLocator::signaturesPath(StoreKind::local, storeVersion));
    if (!std::filesystem::equivalent(record->signaturesDir, store.dir()))
        return fail("installed into " + record->signaturesDir + ", not " + store.dir().string());

    const MailSignatureFile file = MailSignatureFile::parse(FileOps::readFile(record->fileURL()));
    if (file.html.find(MailSignatureFile::productMarker) == std::string::npos)
        return fail(record->fileURL().string() + " lacks the marker");
    if (file.html.find("edition " + edition) == std::string::npos)
        return fail(record->fileURL().string() + " is not edition " + edition + ": " + file.html);

    const auto entries = indexEntries(store);
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const SignatureEntry& entry) { return entry.uniqueId == record->uniqueId; }))
        return fail("the index does not list " + record->uniqueId);
    if (std::none_of(entries.begin(), entries.end(),
                     [](const SignatureEntry& entry) { return entry == alice; }))
        return fail("Alice's signature left the index");
    const auto assigned = accountSignatures(store, annAccount);
    if (std::find(assigned.begin(), assigned.end(), record->uniqueId) == assigned.end())
        return fail(std::string(annAccount) + " is not assigned " + record->uniqueId);
    if (const std::string findings = storeFindings(store.dir(), {record->name}); !findings.empty())
        return fail(findings);
    std::printf("ok %s\n", record->uniqueId.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "build" && argc == 3)
            return build(argv[2]);
        if (command == "check" && argc == 5)
            return check(argv[2], argv[3], argv[4]);
        std::fprintf(stderr, "usage: corvanelle-mail-home build HOME | check HOME RECORD EDITION\n");
        return 2;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

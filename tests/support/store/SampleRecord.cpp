/*
 * Returns one InstalledSignature with every field set to a fixed value, so each call gives the
 * same record for tests that compare records or error text.
 */
#include "tests/support/store/SampleRecord.h"

namespace corvanelle::testing {

using namespace std::chrono;

InstalledSignature sampleRecord() {
    InstalledSignature record;
    record.uniqueId = "0B9C2B4E-5C44-4E63-A2C1-8A3E0E8C7F11";
    record.name = "Corvanelle";
    record.store = StoreKind::icloud;
    record.signaturesDir = "/home/ann/Library/Mobile Documents/com~apple~mail/Data/V10/Signatures";
    // 64 characters, the length of a hex SHA-256 digest.
    record.fileSHA256 = std::string(64, 'a');
    record.checksum = "sha256:1234";
    record.version = 7;
    record.installedAt = sys_days(2024y / May / 1) + 9h + 30min + 5s;
    record.accountKeys = std::vector<std::string>{"K2", "K1"};
    record.accountsMapPath = "/home/ann/Library/Mail/V10/MailData/Signatures/AccountsMap.plist";
    return record;
}

} // namespace corvanelle::testing

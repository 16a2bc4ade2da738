#pragma once

#include "CorvanelleHelperKit/engine/SignatureInstalling.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle::testing {

// Mail's store for the sync engine's tests, without Mail: each answer is set by the test, each
// call is logged. A successful install makes the next health() healthy with the new record, as
// the real installer would. Header only, so that only programs linking the engine need it.
class FakeInstaller : public SignatureInstalling {
public:
    // What the next calls give; an error, when set, is thrown instead.
    SignatureHealth healthAnswer = SignatureHealth::notInstalled();
    std::exception_ptr healthError;
    std::exception_ptr installError;
    std::exception_ptr removeError;
    // The account result of an install that asks for an address.
    AccountAssignment installAccount = AccountAssignment::notFound();
    // The record an install writes: its checksum and version come from the request.
    InstalledSignature installRecord = sampleRecord();
    AccountAssignment matchAnswer = AccountAssignment::notFound();
    std::optional<std::vector<MailAccount>> accounts = std::vector<MailAccount>{};
    bool fullDiskAccess = true;

    // What was asked.
    int healthCalls = 0;
    std::vector<InstallRequest> installs;
    int removeCalls = 0;
    std::vector<std::string> matches;

    static InstalledSignature sampleRecord(std::string checksum = "c1", std::int64_t version = 1) {
        InstalledSignature record;
        record.uniqueId = "00000000-0000-4000-8000-000000000001";
        record.name = "Corvanelle";
        record.signaturesDir = "/home/test/Library/Mail/V10/MailData/Signatures";
        record.fileSHA256 = std::string(64, 'a');
        record.checksum = std::move(checksum);
        record.version = version;
        record.accountKeys = std::vector<std::string>{"K1"};
        record.accountsMapPath = record.signaturesDir + "/AccountsMap.plist";
        return record;
    }

    SignatureHealth health() override {
        ++healthCalls;
        if (healthError)
            std::rethrow_exception(healthError);
        return healthAnswer;
    }

    InstallOutcome install(const InstallRequest& request) override {
        installs.push_back(request);
        if (installError)
            std::rethrow_exception(installError);
        InstallOutcome outcome;
        outcome.installed = installRecord;
        outcome.installed.checksum = request.checksum;
        outcome.installed.version = request.version;
        outcome.wroteFile = true;
        outcome.account = request.accountEmail ? installAccount : AccountAssignment::notRequested();
        healthAnswer = SignatureHealth::healthy(outcome.installed);
        return outcome;
    }

    void remove() override {
        ++removeCalls;
        if (removeError)
            std::rethrow_exception(removeError);
        healthAnswer = SignatureHealth::notInstalled();
    }

    bool hasFullDiskAccess() override { return fullDiskAccess; }
    std::optional<std::vector<MailAccount>> mailAccounts() override { return accounts; }

    AccountAssignment accountMatch(const std::string& email) override {
        matches.push_back(email);
        return matchAnswer;
    }
};

} // namespace corvanelle::testing

#pragma once

#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleHelperKit/engine/SignatureInstalling.h"

namespace corvanelle {

// The real installer behind the engine's interface: each operation is the installer's
// operation of the same name. Lives here so that Core never depends on the engine.
class SignatureInstallerAdapter : public SignatureInstalling {
public:
    explicit SignatureInstallerAdapter(SignatureInstaller installer) : installer_(std::move(installer)) {}

    const SignatureInstaller& installer() const { return installer_; }

    SignatureHealth health() override { return installer_.health(); }
    InstallOutcome install(const InstallRequest& request) override { return installer_.install(request); }
    void remove() override { installer_.remove(); }
    bool hasFullDiskAccess() override { return installer_.hasFullDiskAccess(); }
    std::optional<std::vector<MailAccount>> mailAccounts() override { return installer_.mailAccounts(); }
    AccountAssignment accountMatch(const std::string& email) override {
        return installer_.accountMatch(email);
    }

private:
    SignatureInstaller installer_;
};

} // namespace corvanelle

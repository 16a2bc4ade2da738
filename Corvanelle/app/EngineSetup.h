#pragma once

#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleHelperKit/engine/Backoff.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"
#include "CorvanelleHelperKit/platform/HTTPTransport.h"
#include "CorvanelleHelperKit/platform/TokenStore.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvanelle {

// Everything the sync engine is built from. The engine itself is built on the worker thread,
// which then owns it.
struct EngineSetup {
    SignatureInstaller installer;
    std::shared_ptr<TokenStore> tokens;
    std::shared_ptr<HTTPTransport> transport;
    std::filesystem::path stateURL;
    std::string helperVersion;
    std::string osVersion;
    std::string deviceName;
    SyncEngine::MailProbe isMailRunning;
    Clock now;
    SyncEngine::Jitter jitter = Backoff::randomJitter;
};

} // namespace corvanelle

#pragma once

#include "Corvanelle/platform/FolderOpener.h"
#include "Corvanelle/platform/KeyringAccess.h"
#include "Corvanelle/platform/LoginItem.h"
#include "Corvanelle/platform/MailControl.h"
#include "Corvanelle/platform/Notifier.h"
#include "Corvanelle/platform/SleepEvents.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvanelle {

// The platform's side of the application, as the model uses it. A missing piece (null) is a
// service this platform does not offer: the model then simply does without it.
struct PlatformServices {
    std::unique_ptr<SleepEvents> sleepEvents;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<MailControl> mailControl;
    std::unique_ptr<FolderOpener> folderOpener;
    // Unlocks the keyring that keeps the device token; none: the token store needs no unlock.
    std::unique_ptr<KeyringAccess> keyring;
};

// This platform's services for the running application.
PlatformServices makePlatformServices();

// The ids of the current user's Mail processes, ascending, for the Mail process watcher: made
// to be asked every few seconds at little cost.
std::function<std::vector<std::int32_t>()> makeMailProcessLister();

} // namespace corvanelle

#pragma once

#include "CorvanelleHelperKit/engine/HelperStatus.h"

#include <filesystem>
#include <functional>

namespace corvanelle {

// The one status notification: posted, kept or withdrawn after each sync. GUI thread only;
// nothing here throws (a refused notification is ignored).
class Notifier {
public:
    virtual ~Notifier() = default;

    // Posts, keeps or withdraws the notification for `status`.
    virtual void update(const HelperStatus& status) = 0;
    // The folder that keeps the access from Mail's store, which the access notification names.
    virtual void setAccessFolder(const std::filesystem::path& folder) = 0;
    // What a click on the notification does; none does nothing.
    virtual void setOnOpen(std::function<void()> onOpen) = 0;
};

} // namespace corvanelle

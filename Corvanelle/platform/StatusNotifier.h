#pragma once

#include "Corvanelle/platform/NotificationCenter.h"
#include "Corvanelle/platform/Notifier.h"

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace corvanelle {

// The one status notification, for a status that needs the user: posted once per status (also
// across restarts, through the setting "lastNotified"), replaced when the status changes to
// another one that needs the user, withdrawn when it changes to one that does not.
class StatusNotifier final : public Notifier {
public:
    struct Alert {
        QString identifier; // never shown; "lastNotified" holds it
        QString title;
        QString body;
    };

    // `settings` holds "lastNotified" and outlives the notifier.
    StatusNotifier(std::unique_ptr<NotificationCenter> center, QSettings& settings);
    // The same, keeping "lastNotified" in settings of its own.
    StatusNotifier(std::unique_ptr<NotificationCenter> center, std::unique_ptr<QSettings> settings);
    ~StatusNotifier() override;

    // The notification for `status`; none for a status that does not need the user. The
    // access notification names `accessFolder`, the folder the user has to make readable.
    static std::optional<Alert> alert(const HelperStatus& status, const std::filesystem::path& accessFolder = {});

    void update(const HelperStatus& status) override;
    void setAccessFolder(const std::filesystem::path& folder) override;
    void setOnOpen(std::function<void()> onOpen) override;

    NotificationCenter& center() { return *center_; }

private:
    std::unique_ptr<QSettings> ownSettings_;
    std::unique_ptr<NotificationCenter> center_;
    QSettings& settings_;
    std::function<void()> onOpen_;
    std::filesystem::path accessFolder_;
    // The identifier update() last asked for, and the one whose posting awaits its answer.
    std::optional<QString> wanted_;
    std::optional<QString> posting_;
};

} // namespace corvanelle

#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace corvanelle {

// The messages of this start and of later ones (a link, the reopen or the login message). Until
// launch has finished a link waits here, in memory only: of several, the last is kept, and a
// reopen or login message does not replace it. From launch on each message goes to the handler at once. GUI
// thread only; nothing here throws.
class LaunchInbox {
public:
    using Handler = std::function<void(const QString&)>;

    void receive(const QString& message);
    // Launch has finished: `handler` takes every later message. Returns the link that waited.
    std::optional<QString> launch(Handler handler);
    // The link waiting now (for a run that hands it to a moved copy instead of launching).
    const std::optional<QString>& pending() const { return pending_; }

private:
    std::optional<QString> pending_;
    Handler handler_;
};

} // namespace corvanelle

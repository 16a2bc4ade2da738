#pragma once

#include "Corvanelle/platform/TrayItem.h"

class QSystemTrayIcon;

namespace corvanelle {

// The tray item through Qt's own system tray icon (XEmbed). It does not learn where the desktop
// wants the menu, so its requests come without a point; it opens no menu itself.
class SystemTrayItem final : public TrayItem {
    Q_OBJECT
public:
    explicit SystemTrayItem(QMenu& menu);
    ~SystemTrayItem() override;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setVisible(bool visible) override;
    bool isVisible() const override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace corvanelle

#pragma once

#include "Corvanelle/ui/PreviewKeeper.h"
#include "Corvanelle/ui/WindowState.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace corvanelle {

class SetupFlow;
class StatusView;
class WindowSource;

// The application's one window. showMainWindow() creates it once (centred then), gives it a
// fresh content on every call and brings it to the front; closing it only hides it; finishing
// setup closes it and lets the next call create a new one. The content is the status window
// once the computer is connected and setup is done, otherwise the setup flow.
class MainWindow : public QObject {
    Q_OBJECT
public:
    explicit MainWindow(WindowSource& source, QObject* parent = nullptr);
    ~MainWindow() override;

    void showMainWindow(std::optional<QString> prefill = std::nullopt);

    // The window while the slot holds one; null before the first call and after setup ended.
    QWidget* window() const { return window_; }
    // The content shown now; at most one of them is non-null.
    SetupFlow* setupFlow() const { return flow_; }
    StatusView* statusView() const { return status_; }

private:
    void follow();
    void finishSetup();
    void dropContent();
    bool showsStatus(const WindowState& state) const;

    WindowSource& source_;
    QPointer<QWidget> window_;
    QWidget* content_ = nullptr;
    SetupFlow* flow_ = nullptr;
    StatusView* status_ = nullptr;
    std::optional<QString> prefill_;
    PreviewKeeper preview_;
};

} // namespace corvanelle

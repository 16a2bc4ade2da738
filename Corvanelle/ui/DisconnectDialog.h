#pragma once

#include <QCoreApplication>
#include <optional>

class QWidget;

namespace corvanelle {

// The questions around a disconnect, asked modally.
class DisconnectDialog {
    Q_DECLARE_TR_FUNCTIONS(corvanelle::DisconnectDialog)
public:
    // "Disconnect this computer?": true to remove the signature, false to keep it, none when
    // cancelled.
    static std::optional<bool> ask(QWidget* parent);
    // "Quit Mail first", after a disconnect the engine refused.
    static void explainRefusal(QWidget* parent);
};

} // namespace corvanelle

#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QObject>

namespace corvanelle {

// Where the main window gets what it shows and what its controls call: the application model
// behind it, or a test's stand-in. changed() after any field of state() changed.
class WindowSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual WindowState state() const = 0;
    virtual const WindowActions& actions() const = 0;
    // The time the check row words its "Checked …" against.
    virtual TimePoint now() const = 0;

signals:
    void changed();
};

} // namespace corvanelle

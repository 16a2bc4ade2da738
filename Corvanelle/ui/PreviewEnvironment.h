#pragma once

#include <QProcessEnvironment>

namespace corvanelle {

// The environment the preview helper starts with. It parses HTML that came from a server, so it
// gets only what drawing a page needs: the home and search path, the locale, the runtime and
// temporary folders, the font configuration and where an installed Qt finds its parts. Never the
// session bus, a display, a keyring or an agent socket: what is not listed here is left out.
QProcessEnvironment previewEnvironment(const QProcessEnvironment& from);

} // namespace corvanelle

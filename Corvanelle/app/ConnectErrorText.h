#pragma once

#include "Corvanelle/app/OperationError.h"

#include <QString>

namespace corvanelle {

// What the setup flow says when a connect failed; the server's own codes and texts are never
// shown.
QString connectErrorText(const OperationError& error);
// What it says when the pasted text is no personal link.
QString notALinkText();

} // namespace corvanelle

#pragma once

#include "Corvanelle/app/OperationError.h"

#include <QString>

namespace corvanelle {

// What the setup flow says when a connect failed; the server's own codes and texts are never
// shown.
QString connectErrorText(const OperationError& error);
// What it says when the pasted text is no personal link.
QString notALinkText();
// What it says of a link whose server is not written as a plain name or address, so that the
// person could not see where it leads.
QString unshowableHostText();

} // namespace corvanelle

#pragma once

#include "CorvanelleCore/util/Bytes.h"

namespace corvanelle {

// libplist's XML text of a tree (the standard layout), with every <real> in its shortest
// round-trip form (libplist writes 17 significant digits, so another program's 0.1 would come
// back as 0.10000000000000001, and -0 as 0.0) and every <date> with a four-digit year (libplist
// writes year 1 as "1"). The caller has checked that
// every date has an XML form. Throws PlistError when libplist's writer fails.
Bytes writeXmlPlist(void* root);

// The seconds of a libplist date node, exactly (libplist's own accessor clamps them).
double dateNodeSeconds(void* node);

} // namespace corvanelle

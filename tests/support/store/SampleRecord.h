#pragma once

#include "CorvanelleCore/installer/InstalledSignature.h"

namespace corvanelle::testing {

// A fully populated record (iCloud store, two account keys), for tests of records and errors.
InstalledSignature sampleRecord();

} // namespace corvanelle::testing

#pragma once

#include <QString>
#include <QtGlobal>

namespace corvanelle::testing {

// A square PNG of noise (which compression cannot shrink) as a data URL of about `bytes`: the
// inline logo that makes real signatures large.
QString noiseLogo(qsizetype bytes);

} // namespace corvanelle::testing

#pragma once

#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <QCoreApplication>
#include <QString>

namespace corvanelle {

// "2 minutes ago", "yesterday", "in 3 hours": a time relative to now in words, with the largest
// whole unit that fits.
class RelativeTime {
    Q_DECLARE_TR_FUNCTIONS(corvanelle::RelativeTime)
public:
    // Never throws.
    static QString describe(TimePoint then, TimePoint now);
};

} // namespace corvanelle

/*
 * Parses the preview helper's arguments as name and value pairs, checking each value as it comes
 * and throwing std::invalid_argument at the first problem. Width and height must both appear,
 * while scale keeps 1 when left out. A name given twice takes its last value.
 */
#include "CorvanellePreview/render/HelperArguments.h"

#include <stdexcept>

namespace corvanelle {

namespace {

// Larger than any card on any screen, small enough that an image of it always fits in memory.
constexpr int maxLength = 4096;
constexpr double minScale = 0.5;
constexpr double maxScale = 8;

// Marked noreturn so that each failed branch can end with it and parse never returns a partly
// filled result.
[[noreturn]] void reject(const QString& what) {
    throw std::invalid_argument(what.toStdString());
}

} // namespace

HelperArguments HelperArguments::parse(const QStringList& arguments) {
    HelperArguments result;
    bool width = false, height = false;
    // Steps two at a time: each even index must be a name and the next its value, so an odd count
    // fails on its last name.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        if (i + 1 >= arguments.size())
            reject(QStringLiteral("%1 has no value").arg(name));
        const QString& text = arguments[i + 1];
        bool ok = false;
        if (name == QLatin1String("--width") || name == QLatin1String("--height")) {
            const int value = text.toInt(&ok);
            // toInt fails on a fraction or a blank, so "12.5" and "" are refused as well as 0 and
            // 4097.
            if (!ok || value < 1 || value > maxLength)
                reject(QStringLiteral("%1 must be a whole number from 1 to %2, not \"%3\"")
                           .arg(name)
                           .arg(maxLength)
                           .arg(text));
            if (name == QLatin1String("--width")) {
                result.size.setWidth(value);
                width = true;
            } else {
                result.size.setHeight(value);
                height = true;
            }
        } else if (name == QLatin1String("--scale")) {
            const double value = text.toDouble(&ok);
            // Written as a negated range test so that NaN, which fails every comparison, is
            // refused too.
            if (!ok || !(value >= minScale && value <= maxScale))
                reject(QStringLiteral("--scale must be a number from %1 to %2, not \"%3\"")
                           .arg(minScale)
                           .arg(maxScale)
                           .arg(text));
            result.scale = value;
        } else {
            reject(QStringLiteral("unknown argument \"%1\"").arg(name));
        }
    }
    // Checked after the loop, so a missing width or height is reported only when every argument
    // that was given passed its own check.
    if (!width || !height)
        reject(QStringLiteral("--width and --height are required"));
    return result;
}

} // namespace corvanelle

#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace corvanelle {

// What the preview helper is asked to draw, from its command line:
// `--width <px> --height <px> --scale <device pixel ratio>`. The document itself comes on
// standard input, never on the command line.
struct HelperArguments {
    QSize size;
    double scale = 1;

    // The arguments after the program name; throws std::invalid_argument naming the argument
    // that is missing, unknown or out of range.
    static HelperArguments parse(const QStringList& arguments);
};

} // namespace corvanelle

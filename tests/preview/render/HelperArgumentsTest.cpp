/*
 * Checks that HelperArguments::parse turns --width, --height and --scale into a size and a scale,
 * and that anything it cannot draw makes it throw std::invalid_argument with a message naming what
 * was wrong.
 */
#include "CorvanellePreview/render/HelperArguments.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace corvanelle {
namespace {

TEST(HelperArguments, ReadsSizeAndScale) {
    const HelperArguments parsed =
        HelperArguments::parse({QStringLiteral("--scale"), QStringLiteral("1.5"), QStringLiteral("--width"),
                                QStringLiteral("460"), QStringLiteral("--height"), QStringLiteral("130")});
    EXPECT_EQ(parsed.size, QSize(460, 130));
    EXPECT_EQ(parsed.scale, 1.5);
    // Without --scale the scale comes out as 1, shown here with a 1 by 1 size.
    EXPECT_EQ(HelperArguments::parse({QStringLiteral("--width"), QStringLiteral("1"),
                                      QStringLiteral("--height"), QStringLiteral("1")})
                  .scale,
              1);
}

TEST(HelperArguments, RefusesWhatItCannotDrawNamingTheArgument) {
    struct Case {
        QStringList arguments;
        const char* named;
    };
    // Each case pairs arguments with text the message must contain: both names when a size is
    // missing, the option's own name when its value is out of range, the quoted text when a number
    // is malformed.
    const Case cases[] = {
        {{}, "--width and --height"},
        {{QStringLiteral("--width"), QStringLiteral("460")}, "--width and --height"},
        {{QStringLiteral("--width"), QStringLiteral("0"), QStringLiteral("--height"), QStringLiteral("130")},
         "--width"},
        {{QStringLiteral("--width"), QStringLiteral("460"), QStringLiteral("--height"),
          QStringLiteral("99999")},
         "--height"},
        {{QStringLiteral("--width"), QStringLiteral("4x"), QStringLiteral("--height"), QStringLiteral("130")},
         "\"4x\""},
        {{QStringLiteral("--width"), QStringLiteral("460"), QStringLiteral("--height"), QStringLiteral("130"),
          QStringLiteral("--scale"), QStringLiteral("nan")},
         "--scale"},
        {{QStringLiteral("--width"), QStringLiteral("460"), QStringLiteral("--height")},
         "--height has no value"},
        {{QStringLiteral("--html"), QStringLiteral("<b>")}, "unknown argument \"--html\""},
    };
    for (const Case& c : cases) {
        // Prints the joined arguments with any failure, so the failing case can be told apart.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        try {
            HelperArguments::parse(c.arguments);
            // Reached only when parse returned, which every case here counts as a failure.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // A substring match, so the message may carry more wording around the named part.
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace corvanelle

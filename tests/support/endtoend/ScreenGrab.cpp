// The whole screen of the display as a PNG file, as a person would see it:
//
//   corvanelle-screen-grab FILE
#include "tests/support/display/DisplayCheck.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanelle-screen-grab FILE\n");
        return 2;
    }
    if (!corvanelle::testing::displayOpens("corvanelle-screen-grab"))
        return 1;
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "screen-grab: cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

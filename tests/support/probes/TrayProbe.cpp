// The tray item as a process of its own, so that it talks to the session bus it is given:
//
//   corvanelle-tray-probe STATUS
//
// STATUS: "damaged" or "upToDate" (connected, not busy). Shows the item as the application
// does when "Show in menu bar" is on, prints "available=<0|1> visible=<0|1>", then
// "chosen <text>" for every menu item chosen and "menu opening" whenever the menu opens, until
// it is terminated.
#include "Corvanelle/tray/TrayIcon.h"
#include "tests/support/display/DisplayCheck.h"

#include <QApplication>
#include <cstdio>

using namespace corvanelle;

int main(int argc, char** argv) {
    if (!testing::displayOpens("corvanelle-tray-probe"))
        return 1;
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanelle-tray-probe STATUS\n");
        return 2;
    }
    TrayMenuState state;
    state.connected = true;
    state.status = std::string(argv[1]) == "damaged" ? HelperStatus::damaged() : HelperStatus::upToDate();
    TrayIcon tray;
    tray.update(state);
    QObject::connect(&tray, &TrayIcon::chosen, [](const TrayMenuItem& item) {
        std::printf("chosen %s\n", qPrintable(item.text));
        std::fflush(stdout);
    });
    QObject::connect(&tray, &TrayIcon::opening, [] {
        std::printf("menu opening\n");
        std::fflush(stdout);
    });
    tray.setWanted(true);
    std::printf("available=%d visible=%d\n", TrayIcon::available(), tray.isVisible());
    std::fflush(stdout);
    return QApplication::exec();
}

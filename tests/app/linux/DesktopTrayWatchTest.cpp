/*
 * Checks that DesktopTrayWatch follows which tray host is present and emits kindChanged on each
 * change. A test bus whose StatusNotifierWatcher service can be started and stopped stands in for
 * a panel, and an X11 window in the tray role stands in for an XEmbed tray. Changes arrive
 * asynchronously, so each check spins the event loop through becomes.
 */
#include "Corvanelle/linux/DesktopTrayWatch.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/X11TestWindow.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::spinUntil;
using testing::X11TestWindow;

// Readable names for failure messages; "?" covers any value outside the three listed.
const char* name(TrayHostKind kind) {
    switch (kind) {
    case TrayHostKind::none:
        return "none";
    case TrayHostKind::statusNotifier:
        return "statusNotifier";
    case TrayHostKind::xembed:
        return "xembed";
    }
    return "?";
}

// Waits until `watch` tells of `kind`.
::testing::AssertionResult becomes(const DesktopTrayWatch& watch, TrayHostKind kind) {
    // Spins the event loop until the kind matches or spinUntil gives up; the failure message names
    // the kind last seen.
    if (spinUntil([&] { return watch.kind() == kind; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tray is " << name(watch.kind()) << ", not " << name(kind);
}

// A panel's StatusNotifierWatcher that starts after the application, goes, and comes back.
TEST(DesktopTrayWatch, FollowsAStatusNotifierWatcherThatStartsLaterGoesAndComesBack) {
    // The watcher is stopped before the watch exists, so the watch starts at none and must notice
    // a later start.
    testing::DesktopBus bus({"watcher"});
    bus.control("watcher", "Stop");
    DesktopTrayWatch watch(bus.connect("application"));
    EXPECT_EQ(watch.kind(), TrayHostKind::none);
    std::vector<TrayHostKind> told;
    // Records every emission, so the final check can confirm one signal per change and no repeats.
    QObject::connect(&watch, &TrayHostWatch::kindChanged,
                     [&told](TrayHostKind kind) { told.push_back(kind); });

    bus.control("watcher", "Start");
    EXPECT_TRUE(becomes(watch, TrayHostKind::statusNotifier));
    bus.control("watcher", "Stop");
    EXPECT_TRUE(becomes(watch, TrayHostKind::none));
    bus.control("watcher", "Start");
    EXPECT_TRUE(becomes(watch, TrayHostKind::statusNotifier));
    EXPECT_EQ(told, std::vector<TrayHostKind>(
                        {TrayHostKind::statusNotifier, TrayHostKind::none, TrayHostKind::statusNotifier}));
}

// An XEmbed tray on the display, as it announces itself and ends; a StatusNotifierWatcher is
// preferred where both run.
TEST(DesktopTrayWatch, FollowsAnXEmbedTrayThatStartsLaterAndEnds) {
    // XEmbed trays are found only on an X display, so the test is skipped on any other Qt
    // platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (scripts/with-test-services starts Xvfb)";
    testing::DesktopBus bus({"watcher"});
    bus.control("watcher", "Stop");
    DesktopTrayWatch watch(bus.connect("application"));
    ASSERT_EQ(watch.kind(), TrayHostKind::none);
    {
        // Creating the window announces a tray on the display; leaving this block destroys it.
        X11TestWindow tray(X11TestWindow::Role::tray, QRect(0, 0, 40, 20));
        EXPECT_TRUE(becomes(watch, TrayHostKind::xembed));
        bus.control("watcher", "Start");
        // While both hosts run, statusNotifier wins; stopping the watcher falls back to xembed
        // because the tray window still exists.
        EXPECT_TRUE(becomes(watch, TrayHostKind::statusNotifier));
        bus.control("watcher", "Stop");
        EXPECT_TRUE(becomes(watch, TrayHostKind::xembed));
    }
    // The tray window has just been destroyed at the end of the block.
    EXPECT_TRUE(becomes(watch, TrayHostKind::none));
    // A tray that starts again is seen again.
    X11TestWindow again(X11TestWindow::Role::tray, QRect(0, 0, 40, 20));
    EXPECT_TRUE(becomes(watch, TrayHostKind::xembed));
}

} // namespace
} // namespace corvanelle

/*
 * Checks FileManagerFolderOpener. It asks a file manager service on the bus to show a folder, and
 * calls its fallback with the folder's file URL only when no such service answers.
 */
#include "Corvanelle/linux/FileManagerFolderOpener.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::DesktopBus;
using testing::spinUntil;

TEST(FileManagerFolderOpener, AsksTheFileManagerToShowTheFolder) {
    DesktopBus bus({"filemanager"});
    QList<QUrl> fallback;
    FileManagerFolderOpener opener(bus.connect("app"), [&](const QUrl& url) { fallback << url; });
    opener.showFolder("/home/ann/My Library");
    // The path is sent as a percent-encoded file URL (the space becomes %20), followed by an empty
    // string argument.
    const QString call = "filemanager: ShowFolders([file:///home/ann/My%20Library], \"\")";
    ASSERT_TRUE(spinUntil([&] { return bus.log().contains(call); })) << bus.log().join('\n').toStdString();
    // The bus call succeeded, so the fallback must not also open the folder.
    EXPECT_TRUE(fallback.isEmpty());
}

TEST(FileManagerFolderOpener, WithoutAFileManagerOnTheBusTheDesktopOpensTheFolder) {
    // Only a notification service is on this bus, so the ShowFolders call fails.
    DesktopBus bus({"notifications"});
    QList<QUrl> fallback;
    FileManagerFolderOpener opener(bus.connect("app"), [&](const QUrl& url) { fallback << url; });
    opener.showFolder("/home/ann/Library");
    ASSERT_TRUE(spinUntil([&] { return !fallback.isEmpty(); }));
    // Exactly one URL reaches the fallback, built from the local path.
    EXPECT_EQ(fallback, QList<QUrl>{QUrl::fromLocalFile("/home/ann/Library")});
}

} // namespace
} // namespace corvanelle

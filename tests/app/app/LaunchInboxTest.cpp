#include "Corvanelle/app/LaunchInbox.h"

#include "Corvanelle/platform/SingleInstance.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

const QString first = "https://signatures.example.com/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";
const QString second = "corvanelle://connect?link=https%3A%2F%2Fother.example.com%2Fs%2Fabc";

TEST(LaunchInbox, BeforeLaunchTheLastLinkWaitsAndAReopenReplacesNothing) {
    LaunchInbox inbox;
    inbox.receive(SingleInstance::reopenMessage());
    EXPECT_EQ(inbox.pending(), std::nullopt);
    inbox.receive(first);
    inbox.receive(second);
    inbox.receive(SingleInstance::reopenMessage());
    EXPECT_EQ(inbox.pending(), second);

    QStringList handled;
    EXPECT_EQ(inbox.launch([&](const QString& message) { handled << message; }), second);
    EXPECT_EQ(inbox.pending(), std::nullopt);
    EXPECT_TRUE(handled.isEmpty()); // the caller handles the waiting link itself
}

TEST(LaunchInbox, AfterLaunchEveryMessageIsHandledAtOnce) {
    LaunchInbox inbox;
    QStringList handled;
    EXPECT_EQ(inbox.launch([&](const QString& message) { handled << message; }), std::nullopt);
    inbox.receive(first);
    inbox.receive(SingleInstance::reopenMessage());
    inbox.receive(first);
    EXPECT_EQ(handled, QStringList({first, SingleInstance::reopenMessage(), first}));
    EXPECT_EQ(inbox.pending(), std::nullopt);
}

TEST(LaunchInbox, EveryURLGoesToTheModelAnythingElseShowsTheWindow) {
    const struct {
        QString message;
        LaunchAction action;
    } cases[] = {
        {SingleInstance::reopenMessage(), LaunchAction::showMainWindow},
        {first, LaunchAction::handleURL},
        {second, LaunchAction::handleURL},
        // A URL but no personal link: the model ignores it, as a link from elsewhere.
        {"https://example.com/welcome", LaunchAction::handleURL},
        {"", LaunchAction::showMainWindow},
        {"no link at all", LaunchAction::showMainWindow},
        {"https://exa mple.com/s/x", LaunchAction::showMainWindow},
        {"http://[::1", LaunchAction::showMainWindow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchAction(c.message), c.action) << c.message.toStdString();
}

} // namespace
} // namespace corvanelle

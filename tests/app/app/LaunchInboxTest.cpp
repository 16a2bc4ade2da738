/*
 * Tests LaunchInbox, which holds messages from other launches until launch is called and then
 * passes each new one to a handler. Before launch only the latest link is kept, and reopen and
 * login messages leave it unchanged. launch returns that waiting link without passing it to the
 * handler.
 */
#include "Corvanelle/app/LaunchInbox.h"

#include "Corvanelle/platform/SingleInstance.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// Two links of different forms, so the test can tell which one was kept.
const QString first = "https://signatures.example.com/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";
const QString second = "corvanelle://connect?link=https%3A%2F%2Fother.example.com%2Fs%2Fabc";

TEST(LaunchInbox, BeforeLaunchTheLastLinkWaitsAndAReopenOrLoginReplacesNothing) {
    LaunchInbox inbox;
    inbox.receive(SingleInstance::reopenMessage());
    inbox.receive(SingleInstance::loginMessage());
    EXPECT_EQ(inbox.pending(), std::nullopt);
    inbox.receive(first);
    inbox.receive(second);
    inbox.receive(SingleInstance::reopenMessage());
    inbox.receive(SingleInstance::loginMessage());
    EXPECT_EQ(inbox.pending(), second);

    QStringList handled;
    // The handler installed here serves only messages that arrive later.
    EXPECT_EQ(inbox.launch([&](const QString& message) { handled << message; }), second);
    EXPECT_EQ(inbox.pending(), std::nullopt);
    EXPECT_TRUE(handled.isEmpty()); // the caller handles the waiting link itself
}

TEST(LaunchInbox, AfterLaunchEveryMessageIsHandledAtOnce) {
    LaunchInbox inbox;
    QStringList handled;
    // With nothing waiting, launch returns nullopt.
    EXPECT_EQ(inbox.launch([&](const QString& message) { handled << message; }), std::nullopt);
    inbox.receive(first);
    inbox.receive(SingleInstance::reopenMessage());
    inbox.receive(first);
    // After launch nothing is kept or merged: repeats and reopen messages reach the handler in
    // order.
    EXPECT_EQ(handled, QStringList({first, SingleInstance::reopenMessage(), first}));
    EXPECT_EQ(inbox.pending(), std::nullopt);
}

} // namespace
} // namespace corvanelle

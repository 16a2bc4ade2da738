/*
 * Tests how BusActivation recognises a bus address made only of local sockets and wraps it in a
 * join message that joinedBus reads back.
 */
#include "Corvanelle/linux/BusActivation.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(BusActivation, OnlyALocalSocketsBusIsHandedOver) {
    struct Case {
        const char* address;
        bool local;
    };
    // From the rows: each ';'-separated entry must be unix with exactly one non-empty path or
    // abstract key, plus optionally guid. Another transport in the list, both keys at once, any
    // other key such as runtime, or a missing path fails.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", true},
        {"unix:path=/tmp/dbus-Abc,guid=0123456789abcdef0123456789abcdef", true},
        {"unix:abstract=/tmp/dbus-Xyz,guid=0123", true},
        {"unix:path=/a;unix:abstract=/b", true},
        {"", false},
        {"unix:", false},
        {"unix:path=", false},
        {"unix:path=/a,abstract=/b", false},
        {"unix:guid=0123", false},
        {"unix:path=/a;tcp:host=example.org,port=1", false},
        {"tcp:host=127.0.0.1,port=4000", false},
        {"unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/x", false},
        {"autolaunch:", false},
        {"disabled:", false},
        {"unix:path=/a,runtime=yes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(BusActivation::isLocalSocket(c.address), c.local);
        // Only local addresses survive the round trip through joinMessage and joinedBus.
        EXPECT_EQ(BusActivation::joinedBus(BusActivation::joinMessage(c.address)).has_value(), c.local);
    }
    const std::string address = "unix:path=/run/user/1000/bus";
    EXPECT_EQ(BusActivation::joinedBus(BusActivation::joinMessage(address)), address);
    // Links and the reopen message are no such message.
    for (const char* other : {"reopen", "corvanelle://open?link=https%3A%2F%2Fexample.org%2Fs%2Ft",
                              "https://example.org/s/unix:path=/a", "unix:path=/run/user/1000/bus"})
        EXPECT_FALSE(BusActivation::joinedBus(other)) << other;
}

} // namespace
} // namespace corvanelle

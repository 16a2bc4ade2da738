/*
 * Checks every pairing of an optional name with the wave flag. greetingText starts with "Hi", adds
 * the name after a space when one is given, and adds the waving hand only when the flag is set.
 */
#include "Corvanelle/ui/HelloPage.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(HelloPage, GreetingLeavesOutTheWavingHandWhereNoFontDrawsIt) {
    const struct {
        std::optional<QString> name;
        bool wave;
        const char* text;
    } cases[] = {
        {"Ann", true, "Hi Ann \U0001F44B"},
        {"Ann", false, "Hi Ann"},
        {std::nullopt, true, "Hi \U0001F44B"},
        {std::nullopt, false, "Hi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelloPage::greetingText(c.name, c.wave), QString::fromUtf8(c.text));
}

} // namespace
} // namespace corvanelle

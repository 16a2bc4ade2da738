/*
 * Checks that every StoreChoice survives rawValue and storeChoiceFromRawValue, that automatic is
 * spelled "auto", and that matching is exact: other case, empty text or a trailing space give
 * nullopt.
 */
#include "CorvanelleCore/testsig/StoreChoice.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(StoreChoice, RawTexts) {
    for (const StoreChoice choice : {StoreChoice::local, StoreChoice::icloud, StoreChoice::automatic})
        EXPECT_EQ(storeChoiceFromRawValue(rawValue(choice)), choice);
    EXPECT_EQ(rawValue(StoreChoice::automatic), "auto");
    for (const char* text : {"AUTO", "Local", "iCloud", "", "auto "})
        EXPECT_EQ(storeChoiceFromRawValue(text), std::nullopt) << text;
}

} // namespace
} // namespace corvanelle

#include "files/ProductFolder.h"

#include <gtest/gtest.h>

namespace
{
// The settings folder and the downloads folder are named by these exact texts.
TEST(ProductFolderName, MixedOrUpperCase)
{
    const std::pair<bool, const char*> cases[] = {
        {false, "Headphones"},
        {true, "HEADPHONES"},
    };
    for (const auto& [upperCase, expected] : cases)
        EXPECT_EQ(getProductFolderName(upperCase), juce::String(expected)) << upperCase;
}
} // namespace

/*
 * Builds the main view without a window, checks its fixed size of 1096 by 632 and samples one
 * snapshot pixel for the opaque background.
 */
#include <gtest/gtest.h>

#include "views/MainComponent.h"

TEST(MainComponent, HasTheMainViewSizeAndPaintsHeadless)
{
    MainComponent component;
    EXPECT_EQ(component.getWidth(), 1096);
    EXPECT_EQ(component.getHeight(), 632);

    auto image = component.createComponentSnapshot(component.getLocalBounds());
    ASSERT_EQ(image.getWidth(), 1096);
    // The background is painted, not left transparent.
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), juce::Colour(0xff141414).getARGB());
}

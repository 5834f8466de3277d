#include "views/main/events/ControlLookup.h"

#include <gtest/gtest.h>

using namespace main_view_events;

TEST(ControlLookup, FindsTaggedControlsUnderTheRootsOnly)
{
    juce::Component page, panel, nested;
    NVTextButtonWithTag button(2);
    NVSliderWithTag knob(55);
    NVTextButtonWithTag panelButton(3);
    page.addAndMakeVisible(nested);
    nested.addAndMakeVisible(button);
    page.addAndMakeVisible(knob);
    panel.addAndMakeVisible(panelButton);

    ControlLookup lookup;
    lookup.setRoots({&page});
    EXPECT_EQ(lookup.find<juce::Button>(2), &button);
    EXPECT_EQ(lookup.find<juce::Slider>(55), &knob);
    EXPECT_EQ(lookup.find<juce::Button>(55), nullptr);
    EXPECT_EQ(lookup.find(3), nullptr);

    EXPECT_EQ(componentOfControl(page, &knob), &knob);
    EXPECT_EQ(componentOfControl(page, &panelButton), nullptr);
}

TEST(ControlLookup, AControlThatWentIsLookedUpAgain)
{
    juce::Component page;
    ControlLookup lookup;
    lookup.setRoots({&page});
    {
        NVSliderWithTag first(1);
        page.addAndMakeVisible(first);
        EXPECT_EQ(lookup.find(1), &first);
    }
    NVSliderWithTag second(1);
    page.addAndMakeVisible(second);
    EXPECT_EQ(lookup.find(1), &second);
}

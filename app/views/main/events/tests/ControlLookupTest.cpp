/*
 * Builds small component trees and checks that a control is found by its tag, with the requested
 * type, under the roots given to setRoots and nowhere else. A second test destroys a control and
 * adds another with the same tag, so a lookup must not hand out the old pointer.
 */
#include "views/main/events/ControlLookup.h"

#include <gtest/gtest.h>

using namespace main_view_events;
using norvik::asInt;
using norvik::ControlTag;

TEST(ControlLookup, FindsTaggedControlsUnderTheRootsOnly)
{
    juce::Component page, panel, nested;
    NVTextButtonWithTag button(ControlTag::targetVolumeA);
    NVSliderWithTag knob(ControlTag::volumeKnob);
    NVTextButtonWithTag panelButton(ControlTag::targetVolumeB);
    page.addAndMakeVisible(nested);
    nested.addAndMakeVisible(button);
    page.addAndMakeVisible(knob);
    panel.addAndMakeVisible(panelButton);

    ControlLookup lookup;
    lookup.setRoots({&page});
    EXPECT_EQ(lookup.find<juce::Button>(asInt(ControlTag::targetVolumeA)), &button);
    EXPECT_EQ(lookup.find<juce::Slider>(asInt(ControlTag::volumeKnob)), &knob);
    // The tag exists, but it belongs to a slider, so asking for a button gives null and not a
    // wrongly typed pointer.
    EXPECT_EQ(lookup.find<juce::Button>(asInt(ControlTag::volumeKnob)), nullptr);
    EXPECT_EQ(lookup.find(asInt(ControlTag::targetVolumeB)), nullptr);

    EXPECT_EQ(componentOfControl(page, &knob), &knob);
    EXPECT_EQ(componentOfControl(page, &panelButton), nullptr);
}

TEST(ControlLookup, AControlThatWentIsLookedUpAgain)
{
    juce::Component page;
    ControlLookup lookup;
    lookup.setRoots({&page});
    {
        NVSliderWithTag first(ControlTag::loudnessGuardThreshold);
        page.addAndMakeVisible(first);
        EXPECT_EQ(lookup.find(asInt(ControlTag::loudnessGuardThreshold)), &first);
    }
    // The first slider left the page when its scope ended.
    NVSliderWithTag second(ControlTag::loudnessGuardThreshold);
    page.addAndMakeVisible(second);
    EXPECT_EQ(lookup.find(asInt(ControlTag::loudnessGuardThreshold)), &second);
}

/*
 * Checks the level scales, the step filter, the layout, crops, tints, lamps and repaint areas, and
 * how the controls answer a reset or a typed value. The tests on a bare LevelIndicator give it a
 * simple scale of their own or none, while the fixture's tests work on a laid-out 240 x 187 panel.
 * Colours are compared between snapshots instead of with fixed values, so the tests do not depend
 * on a palette. Notifications sent asynchronously need pump() before their effect can be checked.
 */
#include "views/meters/MetersComponent.h"
#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

using view_testing::RepaintRecorder;

namespace
{

// Builds a fresh panel for each test. The bounds are given before initContent(), because the
// layout is computed there from the panel's size.
class MetersTest : public view_testing::ViewTest
{
protected:
    MetersTest()
    {
        placeInRecorder(meters, {0, 0, 1096, 632}, {16, 409, 240, 187});
        meters.initContent(images);
    }

    MetersComponent meters{&listener, view_testing::numberedTooltip};
};

// Runs the message loop for 50 ms so that queued asynchronous notifications are delivered before
// the next check.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

} // namespace

TEST(MeterPositions, InputAndOutputScales)
{
    struct Case
    {
        float level, position;
    };
    // The list covers both clamped ends, the bend at -36 and the middle of each piece: -51 is half
    // of 5/17, and -18 is 5/17 plus half of 12/17.
    for (const auto& c : std::vector<Case>{{-80.0f, 0.0f},
                                           {-66.0f, 0.0f},
                                           {-51.0f, 2.5f / 17.0f},
                                           {-36.0f, 5.0f / 17.0f},
                                           {-18.0f, 11.0f / 17.0f},
                                           {0.0f, 1.0f},
                                           {6.0f, 1.0f}})
        EXPECT_NEAR(meterInputPosition(c.level), c.position, 1e-6f) << c.level;

    // 78.75 is the middle of the range, and 100 gives (100 - 36) / 85.5 = 64 / 85.5.
    for (const auto& c : std::vector<Case>{{0.0f, 0.0f},
                                           {30.0f, 0.0f},
                                           {36.0f, 0.0f},
                                           {78.75f, 0.5f},
                                           {100.0f, 64.0f / 85.5f},
                                           {121.5f, 1.0f},
                                           {140.0f, 1.0f}})
        EXPECT_NEAR(meterOutputPosition(c.level), c.position, 1e-6f) << c.level;
}

TEST(MeterPositions, KnobTextTruncatesTowardZero)
{
    EXPECT_EQ(percentText(57.9), "57 %");
    EXPECT_EQ(percentText(100.0), "100 %");
    EXPECT_EQ(percentText(0.99), "0 %");
    // Truncation drops the fraction on the negative side as well, so the text shows 0 and not -1.
    EXPECT_EQ(percentText(-0.5), "0 %");
}

TEST(LevelIndicator, TakesOnlyChangesAboveTheStepAndAlwaysTheFirst)
{
    LevelIndicator meter;
    // A plain scale without clamping, so a position shows directly which level was taken; 150
    // gives 1.5.
    meter.levelToPosition = [](float x) { return x / 100.0f; };
    // The first values are taken whatever they are.
    meter.setLevels(-1000.0f + 0.5f, 150.0f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(meter.getRightPosition(), 1.5f);

    meter.setLevels(50.0f, 50.0f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(meter.getLeftPosition(), 0.5f);
    // Both values are only 0.125 away from 50, under the step of 0.2, so neither is taken.
    meter.setLevels(50.125f, 49.875f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(meter.getLeftPosition(), 0.5f);
    EXPECT_FLOAT_EQ(meter.getRightPosition(), 0.5f);
    // The left level is measured against 50, the last one taken, and not against 50.125. The
    // difference of 0.25 is above the step; 0.125 would not have been.
    meter.setLevels(50.25f, 50.0f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(meter.getLeftPosition(), 0.5025f);
    EXPECT_FLOAT_EQ(meter.getRightPosition(), 0.5f);

    meter.setRmsLevel(40.0f);
    EXPECT_FLOAT_EQ(meter.getRmsPosition(), 0.4f);
    meter.setRmsLevel(40.125f);
    EXPECT_FLOAT_EQ(meter.getRmsPosition(), 0.4f);

    // Threshold starts at 150 and position 1.
    EXPECT_FLOAT_EQ(meter.getThresholdPosition(), 1.0f);
    // 149.9 is only 0.1 from the starting value of 150 and is dropped.
    meter.setThreshold(149.9f);
    EXPECT_FLOAT_EQ(meter.getThresholdPosition(), 1.0f);
    // 100 is taken, but this scale maps it to 1.0 as well, so the position looks unchanged. The
    // next value, 80, proves that the position follows.
    meter.setThreshold(100.0f);
    EXPECT_FLOAT_EQ(meter.getThresholdPosition(), 1.0f);
    meter.setThreshold(80.0f);
    EXPECT_FLOAT_EQ(meter.getThresholdPosition(), 0.8f);
}

TEST(LevelIndicator, FlagsAreStoredWithoutAPosition)
{
    LevelIndicator meter;
    // No scale function is set, so the positions stay at 0 while the flags are still stored. The
    // second limit count alone is enough to set limiting.
    meter.setLevels(-10.0f, -10.0f, 1, 0, 0, 2);
    EXPECT_TRUE(meter.isClipLeft());
    EXPECT_FALSE(meter.isClipRight());
    EXPECT_TRUE(meter.isLimiting());
    EXPECT_FLOAT_EQ(meter.getLeftPosition(), 0.0f);
    meter.setLevels(-10.0f, -10.0f, 0, 1, 0, 0);
    EXPECT_FALSE(meter.isClipLeft());
    EXPECT_TRUE(meter.isClipRight());
    EXPECT_FALSE(meter.isLimiting());
}

TEST_F(MetersTest, PanelLayout)
{
    EXPECT_EQ(meters.inputMeter.getBounds(), juce::Rectangle<int>(0, 0, 40, 185));
    EXPECT_EQ(meters.outputMeter.getBounds(), juce::Rectangle<int>(200, 0, 40, 185));
    // The panel is 187 high, so the centre is 187 / 2 - 8 = 85 in integer arithmetic.
    EXPECT_EQ(meters.volumeKnob.getBounds().getCentre(), juce::Point<int>(120, 85));
    EXPECT_EQ(meters.volumeLabel.getBounds().getCentre(), juce::Point<int>(120, 10));
    EXPECT_EQ(meters.muteButton.getBottom(), 187);
    EXPECT_EQ(meters.dimButton.getBottom(), 187);
    EXPECT_EQ(meters.dimButton.getX() - meters.muteButton.getRight(), 10);
    // Left edge plus right edge equals the panel width of 240 only if the two switches lie
    // symmetrically about its middle.
    EXPECT_EQ(meters.muteButton.getX() + meters.dimButton.getRight(), 240);
    EXPECT_FALSE(meters.outputMeter.getShowClipLamps());
    EXPECT_TRUE(meters.inputMeter.getShowClipLamps());
    EXPECT_TRUE(meters.outputMeter.rmsLit.isVisible());
    EXPECT_FALSE(meters.inputMeter.rmsLit.isVisible());
    // The scale runs from the bars' top to the bottom, centred.
    EXPECT_EQ(meters.inputMeter.scale.getY(), 13);
    EXPECT_EQ(meters.inputMeter.scale.getBottom(), 185);
    EXPECT_EQ(meters.inputMeter.scale.getBounds().getCentreX(), 20);

    EXPECT_EQ(meters.volumeKnob.getTooltip(), "tip2");
    EXPECT_EQ(meters.muteButton.getTooltip(), "tip6");
    EXPECT_EQ(meters.dimButton.getTooltip(), "tip7");
    EXPECT_EQ(meters.inputMeter.getTooltip(), "Input level");
    EXPECT_EQ(meters.inputMeter.leftLit.getTooltip(), "Input level");
    EXPECT_EQ(meters.outputMeter.rightLit.getTooltip(), "Output level peak (K-weighted dBSPL)");
    // The RMS column and the scale carry the second tooltip, which shows that it was set after the
    // general one.
    EXPECT_EQ(meters.outputMeter.rmsLit.getTooltip(), "tip5");
    EXPECT_EQ(meters.outputMeter.scale.getTooltip(), "tip5");
    EXPECT_FALSE(meters.volumeKnob.isScrollWheelEnabled());
    EXPECT_FALSE(meters.muteButton.getWantsKeyboardFocus());
}

TEST_F(MetersTest, LitBarsGrowFromTheBottomWhileThePictureStaysPut)
{
    auto& in = meters.inputMeter;
    // meter_off is 10 x 172 at (0, 13); meter_on 8 x 170 inside it.
    in.setLevels(-80.0f, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(in.leftLit.getShownArea().getHeight(), 0);
    EXPECT_EQ(in.rightLit.getBounds(), juce::Rectangle<int>(31, 14, 8, 170));
    EXPECT_EQ(in.rightLit.getCropTop(), 0);

    in.setLevels(-36.0f, -18.0f, 0, 0, 0, 0);
    // About 120 of the 170 rows are dark. The value is computed with the same truncation as the
    // meter uses, so rounding cannot make the two differ by a row.
    const int k = static_cast<int>((1.0f - 5.0f / 17.0f) * 170.0f);
    EXPECT_EQ(in.leftLit.getBounds(), juce::Rectangle<int>(1, 14, 8, 170));
    EXPECT_EQ(in.leftLit.getShownArea(), juce::Rectangle<int>(1, 14 + k, 8, 170 - k));
    EXPECT_EQ(in.leftLit.getCropTop(), k);

    // The picture is drawn only below the crop: above it the dark bar shows.
    const auto image = in.createComponentSnapshot(in.getLocalBounds());
    // Column 5 lies inside the left bar, which spans x 1 to 8. The two pixels sit two rows below
    // and two rows above the crop edge.
    EXPECT_NE(image.getPixelAt(5, 14 + k + 2), image.getPixelAt(5, 14 + k - 2));
    EXPECT_EQ(image.getPixelAt(5, 20), in.createComponentSnapshot(in.getLocalBounds()).getPixelAt(5, 20));
}

TEST_F(MetersTest, RmsColumnStopsAtTheThresholdWhileItIsShown)
{
    auto& out = meters.outputMeter;
    out.setThreshold(100.0f);
    out.setRmsLevel(110.0f);
    const int rmsHeight = 170;
    EXPECT_EQ(out.rmsLit.getHeight(), rmsHeight);
    // With the threshold hidden the column follows the RMS level: 110 gives 74 / 85.5 = 0.865, so
    // 22 rows are dark.
    EXPECT_EQ(out.rmsLit.getCropTop(), static_cast<int>((1.0f - meterOutputPosition(110.0f)) * rmsHeight));

    out.setThresholdShown(true);
    // Showing the threshold alone lowers the column to 100, which leaves 42 dark rows.
    EXPECT_EQ(out.rmsLit.getCropTop(), static_cast<int>((1.0f - meterOutputPosition(100.0f)) * rmsHeight));
    out.setRmsLevel(60.0f);
    // A level below the threshold is in charge again: 60 leaves 122 dark rows.
    EXPECT_EQ(out.rmsLit.getCropTop(), static_cast<int>((1.0f - meterOutputPosition(60.0f)) * rmsHeight));
}

TEST_F(MetersTest, ThresholdTintTurnsToTheLimitingColourOnlyWhileShown)
{
    auto& out = meters.outputMeter;
    out.setThreshold(100.0f);
    out.setRmsLevel(50.0f);
    // With the RMS level at 50 the lit column ends far below this point, so it does not cover the
    // tint.
    const juce::Point<int> aboveThreshold(out.getWidth() / 2, 30);

    const auto pixel = [&out, aboveThreshold]
    { return out.createComponentSnapshot(out.getLocalBounds()).getPixelAt(aboveThreshold.x, aboveThreshold.y); };

    const auto hidden = pixel();
    out.setLevels(90.0f, 90.0f, 0, 0, 1, 0);
    EXPECT_EQ(pixel(), hidden);

    out.setThresholdShown(true);
    const auto limitingTint = pixel();
    // The snapshot paints the meter afresh, so the cleared limiting flag shows without waiting for
    // a repaint.
    out.setLevels(95.0f, 95.0f, 0, 0, 0, 0);
    const auto normalTint = pixel();
    EXPECT_NE(limitingTint, hidden);
    EXPECT_NE(normalTint, hidden);
    EXPECT_NE(limitingTint, normalTint);
    EXPECT_GT(limitingTint.getRed(), normalTint.getRed());
}

TEST_F(MetersTest, ClipLampsShowTheStoredFlags)
{
    auto& in = meters.inputMeter;
    // x 5 lies in the left lamp and x 35, used below, in the right one. Row 4 is above the bars,
    // which start at 13.
    const auto lampPixel = [&in] { return in.createComponentSnapshot(in.getLocalBounds()).getPixelAt(5, 4); };
    in.setLevels(-20.0f, -20.0f, 0, 0, 0, 0);
    const auto off = lampPixel();
    // The levels are the same as before and are dropped, so only the stored flag can change the
    // lamp.
    in.setLevels(-20.0f, -20.0f, 1, 0, 0, 0);
    EXPECT_NE(lampPixel(), off);
    EXPECT_EQ(in.createComponentSnapshot(in.getLocalBounds()).getPixelAt(35, 4), off);
}

TEST_F(MetersTest, LevelTicksRepaintOnlyTheMovedBarsAndLamps)
{
    meters.inputMeter.setLevels(-30.0f, -30.0f, 0, 0, 0, 0);
    meters.outputMeter.setLevels(80.0f, 80.0f, 0, 0, 0, 0);
    meters.outputMeter.setRmsLevel(75.0f);
    // The first levels move the bars and cause repaints, so the record is emptied before the part
    // under test.
    recorder.clear();

    for (int tick = 0; tick < 10; ++tick)
    {
        // Each value is 0.1 or less from the last one taken. Dropped values do not move that
        // reference, so ten ticks do not add up, and the clip flag alone repaints nothing.
        meters.inputMeter.setLevels(-30.1f, -29.9f, 1, 0, 0, 0);
        meters.outputMeter.setLevels(80.1f, 80.0f, 0, 0, 1, 0);
        meters.outputMeter.setRmsLevel(75.1f);
    }
    EXPECT_TRUE(recorder.areas.empty());

    meters.inputMeter.setLevels(-12.0f, -30.0f, 0, 0, 0, 0);
    meters.outputMeter.setRmsLevel(90.0f);
    ASSERT_FALSE(recorder.areas.empty());
    EXPECT_FALSE(recorder.whole);
    // The recorded areas are relative to the recorder, so the panel's position is added to the
    // meter's bounds.
    const auto inArea = meters.inputMeter.getBoundsInParent() + meters.getPosition();
    const auto outArea = meters.outputMeter.getBoundsInParent() + meters.getPosition();
    for (const auto& area : recorder.areas)
    {
        EXPECT_TRUE(inArea.contains(area) || outArea.contains(area)) << area.toString();
        // A meter is 40 wide, so this limit fails if a whole meter is repainted instead of a bar.
        EXPECT_LE(area.getWidth(), 12) << area.toString();
    }
}

TEST_F(MetersTest, ResetTurnsTheControlsBackAndTellsOnlyAKnobChange)
{
    meters.muteButton.setToggleState(true, juce::dontSendNotification);
    meters.dimButton.setToggleState(true, juce::dontSendNotification);
    meters.outputMeter.setThresholdShown(true);
    meters.outputMeter.setThreshold(90.0f);
    // With the knob already at 0 the reset changes no value, so the listener must stay silent
    // although both switches were on.
    meters.volumeKnob.setValue(0.0, juce::dontSendNotification);

    meters.reset();
    pump();
    EXPECT_FALSE(meters.muteButton.getToggleState());
    EXPECT_FALSE(meters.dimButton.getToggleState());
    EXPECT_FALSE(meters.outputMeter.isThresholdShown());
    EXPECT_FLOAT_EQ(meters.outputMeter.getThresholdPosition(), meterOutputPosition(100.0f));
    EXPECT_TRUE(listener.events.empty());

    // Now the knob really moves, from 42 to 0, and exactly one event is expected.
    meters.volumeKnob.setValue(42.0, juce::dontSendNotification);
    meters.reset();
    pump();
    EXPECT_EQ(meters.volumeKnob.getValue(), 0.0);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], std::make_pair(55, 6));
}

TEST_F(MetersTest, KnobAndLabelStayInStep)
{
    meters.volumeKnob.setValue(57.9, juce::dontSendNotification);
    pump();
    EXPECT_EQ(meters.volumeLabel.getText(), "57 %");
    // Text entered in the label reaches the knob, and the label is then rewritten from the knob's
    // value, which puts the " %" back.
    meters.volumeLabel.setText("33", juce::sendNotificationSync);
    pump();
    EXPECT_NEAR(meters.volumeKnob.getValue(), 33.0, 1e-9);
    EXPECT_EQ(meters.volumeLabel.getText(), "33 %");
}

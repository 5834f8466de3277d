/*
 * Checks the picture-based knobs and sliders by drawing them into snapshots and reading single
 * pixels back. The test pictures carry their meaning in their colours: a strip's brightness gives
 * the frame number, and the hue or grey level tells the 1x picture from the 2x one. Most drawing
 * tests run at scales 1, 1.5 and 3, where the last two both use the 2x picture. The rest covers
 * the volume knob's texts, the label tied to its value, and the time of its last mouse release.
 * Values are mostly set without notification, since a snapshot paints the current state directly.
 */
#include "ui/NVKnobs.h"

#include <gtest/gtest.h>

#include <cmath>

using norvik::ControlTag;

namespace
{
// Lets posted notifications between a knob and its label arrive before the next check.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

// A strip of frames w x h, frame i of the 1x image red 30 + 40 i, of the 2x image blue 30 + 40 i.
NVScaleSet strip(int w, int h, int frames)
{
    NVScaleSet set;
    for (int scale = 1; scale <= 2; ++scale)
    {
        juce::Image image(juce::Image::ARGB, w * scale, h * frames * scale, true);
        for (int i = 0; i < frames; ++i)
        {
            // Must fit a byte: frame 5 gives 230, frame 6 would give 270 and wrap, so a strip can
            // have at most six frames.
            const auto level = static_cast<juce::uint8>(30 + 40 * i);
            // Frames are stacked downwards. At 2x with h = 20, frame 3 starts at row 3 * 20 * 2 =
            // 120.
            image.clear({0, i * h * scale, w * scale, h * scale},
                        scale == 1 ? juce::Colour::fromRGB(level, 0, 0) : juce::Colour::fromRGB(0, 0, level));
        }
        set[static_cast<float>(scale)] = image;
    }
    return set;
}

// Turns the colour near the top left corner back into a frame number: level 110 gives (110 - 30) /
// 40 = 2. Above scale 1 the blue 2x strip is expected, so the blue channel is read there.
int frameShown(juce::Component& c, float scale)
{
    const auto pixel = c.createComponentSnapshot(c.getLocalBounds(), true, scale).getPixelAt(1, 1);
    const int level = scale > 1.0f ? pixel.getBlue() : pixel.getRed();
    return (level - 30) / 40;
}

// A plain grey dial, 0x80 at 1x and 0x90 at 2x, 153 x 154 like the program's.
NVScaleSet dial()
{
    // The two greys differ so that a test can tell which picture was drawn behind the needle and
    // the arc.
    juce::Image one(juce::Image::ARGB, 153, 154, true), two(juce::Image::ARGB, 306, 308, true);
    one.clear(one.getBounds(), juce::Colour(0xFF808080u));
    two.clear(two.getBounds(), juce::Colour(0xFF909090u));
    return {{1.0f, one}, {2.0f, two}};
}

// Grey level of the snapshot at the logical point at angle (cos/sin convention) and radius from the centre.
int levelAt(const juce::Image& snapshot, float scale, juce::Point<float> centre, float degrees, float radius)
{
    // y grows downwards, so angles run clockwise on screen: 0 is right, 90 the bottom, 270 the
    // top.
    const float a = juce::degreesToRadians(degrees);
    // The point is worked out in logical units and scaled last, so callers use the same centre and
    // radius at each scale.
    const auto x = static_cast<int>((centre.x + std::cos(a) * radius) * scale);
    const auto y = static_cast<int>((centre.y + std::sin(a) * radius) * scale);
    return snapshot.getPixelAt(x, y).getRed();
}
} // namespace

TEST(Knob, FrameFollowsTheValueAtEveryScale)
{
    auto set = strip(30, 20, 5);
    NVKnob knob(ControlTag{12});
    knob.setRange(0.0, 10.0);
    knob.setImage({4, 6}, &set, 5);
    // The knob takes the size of one frame, 30 x 20, not that of the 30 x 100 strip.
    EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(4, 6, 30, 20));
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The frame is the value's share of the range times (frames - 1), cut down. With five frames,
    // 2.4 gives 0.24 * 4 = 0.96, frame 0, and 2.5 gives exactly 1. The last frame shows at the
    // maximum alone: 9.99 gives 3.996, still frame 3.
    const std::pair<double, int> cases[] = {{0.0, 0}, {2.4, 0}, {2.5, 1}, {7.4, 2}, {7.5, 3}, {9.99, 3}, {10.0, 4}};
    for (const float scale : {1.0f, 1.5f, 3.0f})
        for (const auto& [value, frame] : cases)
        {
            knob.setValue(value, juce::dontSendNotification);
            EXPECT_EQ(frameShown(knob, scale), frame) << value << " at scale " << scale;
        }

    // With one frame the factor (frames - 1) is 0, so even the maximum shows frame 0.
    auto single = strip(30, 20, 1);
    knob.setImage({0, 0}, &single, 1);
    knob.setValue(10.0, juce::dontSendNotification);
    EXPECT_EQ(frameShown(knob, 1.0f), 0);

    // Without a picture the knob paints nothing and the snapshot stays transparent.
    NVKnob empty(ControlTag{1});
    empty.setSize(10, 10);
    EXPECT_EQ(empty.createComponentSnapshot(empty.getLocalBounds()).getPixelAt(5, 5).getAlpha(), 0);
}

TEST(Knob, MultiStateImageShowsItsStateAndIgnoresTheUser)
{
    auto set = strip(19, 17, 2);
    NVMultiStateImage status;
    status.setImage({0, 0}, &set, 2);
    EXPECT_EQ(status.tag, -1);
    EXPECT_FALSE(status.isEnabled());
    EXPECT_FALSE(status.isScrollWheelEnabled());
    // Whole steps, so with two frames the value is the number of the state shown.
    EXPECT_EQ(status.getInterval(), 1.0);

    EXPECT_EQ(frameShown(status, 1.0f), 0);
    status.setValue(1.0, juce::dontSendNotification);
    EXPECT_EQ(frameShown(status, 1.0f), 1);

    juce::MouseWheelDetails wheel{};
    // Downwards on purpose: the value stands at 1, the top of its range, where an upward turn
    // could not show a change.
    wheel.deltaY = -1.0f;
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &status, &status, now, {5.0f, 5.0f}, now, 1, false);
    // Called directly, so the test needs neither a window nor a real mouse.
    status.mouseWheelMove(event, wheel);
    EXPECT_EQ(status.getValue(), 1.0);
}

// The needle and the ring of the value arc (0.9 to 1.0 of the 61-pixel radius)
// of a knob on a plain dial, with the range -10 .. 10 (zero at the top, 270 degrees).
TEST(VolumeKnob, NeedleAndArcAtEveryScale)
{
    auto set = dial();
    NVVolumeKnob knob("dB", ControlTag{55});
    knob.setRange(-10.0, 10.0);
    knob.setImage({0, 0}, &set, 1);
    ASSERT_EQ(knob.getBounds(), juce::Rectangle<int>(0, 0, 153, 154));
    // Half of 153 x 154, the point the needle and the arc turn around.
    const juce::Point<float> centre(76.5f, 77.0f);
    // Inside the ring, which runs from 0.9 * 61 = 54.9 to 61.
    constexpr float ring = 58.0f;

    for (const float scale : {1.0f, 1.5f, 3.0f})
    {
        // The grey expected where nothing is drawn over the dial. Scales 1.5 and 3 both show the
        // 2x picture.
        const int plain = scale > 1.0f ? 0x90 : 0x80;
        auto shot = [&](double value)
        {
            knob.setValue(value, juce::dontSendNotification);
            return knob.createComponentSnapshot(knob.getLocalBounds(), true, scale);
        };
        const auto at = [&](const juce::Image& s, float degrees, float radius)
        { return levelAt(s, scale, centre, degrees, radius); };

        // +5 is at 337.5 degrees: a light arc from the top (270) to just past the value.
        auto s = shot(5.0);
        // The dial starts at 135 degrees, so +5 lies at 135 + 0.75 * 270 = 337.5. The points at
        // 300 and 325 are inside the arc; 350 is past the value and 250 on the other side of zero,
        // and both must show the bare dial.
        EXPECT_GT(at(s, 300.0f, ring), 0xC8) << scale;
        EXPECT_GT(at(s, 325.0f, ring), 0xC8) << scale;
        EXPECT_EQ(at(s, 350.0f, ring), plain) << scale;
        EXPECT_EQ(at(s, 250.0f, ring), plain) << scale;
        EXPECT_EQ(at(s, 300.0f, 45.0f), plain) << "the ring is 0.9 to 1.0 of the radius, at scale " << scale;
        // Radius 30 is well inside the ring, so the dark pixel here can come from the needle
        // alone.
        EXPECT_LT(at(s, 337.5f, 30.0f), plain - 0x20) << "needle, scale " << scale;

        // -5 is at 202.5 degrees: a ring in the needle's colour from the value up to the top.
        s = shot(-5.0);
        // 240 lies between the value at 202.5 and the top at 270. The points at 190 and 285 are
        // just outside either end.
        EXPECT_LT(at(s, 240.0f, ring), 0x50) << scale;
        EXPECT_EQ(at(s, 190.0f, ring), plain) << scale;
        EXPECT_EQ(at(s, 285.0f, ring), plain) << scale;
    }

    // Within 0.1 of zero no arc at all; a range of -0.5 .. 0.5 spreads those values apart.
    NVVolumeKnob fine("dB", ControlTag{56});
    // On the range -10 .. 10 a value of 0.1 is only 1.35 degrees from the top, too close to
    // measure. Here it is 0.1 * 270 = 27 degrees away, at 297, which leaves room for a test point
    // between zero and the needle.
    fine.setRange(-0.5, 0.5);
    fine.setImage({0, 0}, &set, 1);
    struct Threshold
    {
        double value;
        float degrees; // a point of the ring between zero (270) and the value, off the needle
        int arc;       // 1 light arc, -1 dark arc, 0 none
    };
    // The limit itself belongs to the quiet zone: 0.1 draws no arc, 0.11 does, and the negative
    // side mirrors this. The point at 285 lies between zero and the value in both cases, so the
    // limit decides and not the position.
    const Threshold thresholds[] = {{0.05, 276.0f, 0}, {-0.05, 263.0f, 0}, {0.1, 285.0f, 0},  {-0.1, 255.0f, 0},
                                    {0.2, 290.0f, 1},  {-0.2, 240.0f, -1}, {0.11, 285.0f, 1}, {-0.11, 255.0f, -1}};
    for (const float scale : {1.0f, 1.5f, 3.0f})
        for (const auto& t : thresholds)
        {
            fine.setValue(t.value, juce::dontSendNotification);
            const auto s = fine.createComponentSnapshot(fine.getLocalBounds(), true, scale);
            const int level = levelAt(s, scale, centre, t.degrees, ring);
            const int plain = scale > 1.0f ? 0x90 : 0x80;
            if (t.arc == 0)
                EXPECT_EQ(level, plain) << t.value << " at scale " << scale;
            else if (t.arc > 0)
                EXPECT_GT(level, 0xC8) << t.value << " at scale " << scale;
            else
                EXPECT_LT(level, 0x50) << t.value << " at scale " << scale;
        }

    knob.setValueArcVisible(false);
    knob.setValue(5.0, juce::dontSendNotification);
    // The same point that was light for +5 above now shows the bare 1x dial.
    EXPECT_EQ(levelAt(knob.createComponentSnapshot(knob.getLocalBounds()), 1.0f, centre, 300.0f, ring), 0x80);

    knob.setNeedleColour(juce::Colour(0xFFFF0000u));
    const auto needle = knob.createComponentSnapshot(knob.getLocalBounds(), true, 3.0f);
    const float a = juce::degreesToRadians(337.5f);
    // Green tells the red needle from the dial, whose grey has as much green as red. The point is
    // on the needle's line for +5, taken at scale 3 to stay clear of its edges.
    EXPECT_EQ(needle
                  .getPixelAt(static_cast<int>((centre.x + std::cos(a) * 30.0f) * 3.0f),
                              static_cast<int>((centre.y + std::sin(a) * 30.0f) * 3.0f))
                  .getGreen(),
              0);
}

TEST(VolumeKnob, ValueTexts)
{
    // The value is cut towards zero before the sign is chosen: 3.9 gives +3, -2.5 gives -2, and
    // both 0.99 and -0.9 give a 0 without a sign.
    const std::pair<double, const char*> cases[] = {
        {3.9, "+3 %"}, {1.0, "+1 %"}, {0.99, "0 %"}, {0.5, "0 %"}, {-0.9, "0 %"}, {-2.5, "-2 %"}, {100.0, "+100 %"},
    };
    NVVolumeKnob knob("%", ControlTag{55});
    knob.setRange(-100.0, 100.0);
    for (const auto& [value, text] : cases)
        EXPECT_EQ(knob.getTextFromValue(value), text) << value;
}

TEST(VolumeKnob, TextToValue)
{
    NVVolumeKnob knob("%", ControlTag{55});
    knob.setRange(0.0, 10.0);
    knob.setValue(4.0, juce::dontSendNotification);
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Numbers outside 0 .. 10 are accepted and clamped, so "12 %" gives 10 and "-3" gives 0. White
    // space is ignored even inside a number, and text after the number does not matter. Text that
    // does not begin with a number, an overflow and nan are refused, and the result is then the
    // knob's current value, 4.
    const Case cases[] = {
        {"12 %", true, 10.0}, {"7 . 5", true, 7.5}, {"\t5", true, 5.0},  {"-3", true, 0.0},     {"1e0 %", true, 1.0},
        {"abc", false, 4.0},  {"", false, 4.0},     {"% 5", false, 4.0}, {"1e999", false, 4.0}, {"nan", false, 4.0},
    };
    for (const auto& c : cases)
    {
        // A value outside the range, so a refused text that left the result unwritten would not
        // pass for the expected 4.
        double result = -1.0;
        EXPECT_EQ(knob.parseValue(c.text, result), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(result, c.value) << c.text;
        EXPECT_DOUBLE_EQ(knob.getValueFromText(c.text), c.value) << c.text;
    }
}

TEST(VolumeKnob, ValueLabelFollowsAndEditsTheValue)
{
    NVVolumeKnob knob("%", ControlTag{55});
    knob.setRange(0.0, 10.0);
    knob.setValue(3.0, juce::dontSendNotification);

    juce::Label label;
    // Not editable by one click but by a double click, which is enough for the knob to accept its
    // text.
    label.setEditable(false, true);
    knob.assignValueLabel(&label);
    // Assigning the label fills it at once, without waiting for a change of the value.
    EXPECT_EQ(label.getText(), "+3 %");

    knob.setValue(6.0, juce::sendNotificationSync);
    pump();
    EXPECT_EQ(label.getText(), "+6 %");

    // Stands for a user's edit: the number is clamped to 10, and the label is then rewritten with
    // the value actually taken, not the one typed.
    label.setText("12 %", juce::sendNotificationSync);
    pump();
    EXPECT_DOUBLE_EQ(knob.getValue(), 10.0);
    EXPECT_EQ(label.getText(), "+10 %");

    // No number in the text, so the knob keeps its 10.
    label.setText("loud", juce::sendNotificationSync);
    pump();
    EXPECT_DOUBLE_EQ(knob.getValue(), 10.0);

    // A label that cannot be edited only shows the value.
    juce::Label shown;
    knob.assignValueLabel(&shown);
    // "2" would be a valid value, so an unchanged knob shows that the label's text was not taken
    // over.
    shown.setText("2", juce::sendNotificationSync);
    pump();
    EXPECT_DOUBLE_EQ(knob.getValue(), 10.0);
}

TEST(VolumeKnob, ReleaseTimeIsRemembered)
{
    KVVolumeKnob knob("%", ControlTag{55});
    // No picture gives this knob a size, so it is set by hand for the mouse position below to lie
    // inside.
    knob.setSize(100, 100);
    EXPECT_EQ(knob.getLastReleaseTime(), 0);
    // Taken before the release, so the stored time must fall between this and the clock read at
    // the end.
    const auto before = juce::Time::currentTimeMillis();
    const auto now = juce::Time::getCurrentTime();
    knob.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f},
                                  juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &knob, &knob, now, {5.0f, 5.0f}, now, 1, false));
    EXPECT_GE(knob.getLastReleaseTime(), before);
    EXPECT_LE(knob.getLastReleaseTime(), juce::Time::currentTimeMillis());
}

namespace
{
// A 100 x 20 grey track and a 10 x 20 thumb (red at 1x, blue at 2x).
struct SliderPictures
{
    NVScaleSet track, thumb;
    SliderPictures(int w, int h, int thumbW, int thumbH)
    {
        for (int s = 1; s <= 2; ++s)
        {
            juce::Image t(juce::Image::ARGB, w * s, h * s, true);
            // The track's 0x40 stays below the limit of 200 in thumbSpan, so the track cannot be
            // mistaken for the thumb.
            t.clear(t.getBounds(), juce::Colour(0xFF404040u));
            track[float(s)] = t;
            juce::Image k(juce::Image::ARGB, thumbW * s, thumbH * s, true);
            k.clear(k.getBounds(), s == 1 ? juce::Colour(0xFFFF0000u) : juce::Colour(0xFF0000FFu));
            thumb[float(s)] = k;
        }
    }
};

// x ranges of the thumb's colour along row y of a snapshot, in logical pixels.
std::pair<int, int> thumbSpan(juce::Component& c, float scale, int y, bool vertical = false)
{
    const auto shot = c.createComponentSnapshot(c.getLocalBounds(), true, scale);
    int first = -1, last = -1;
    // One sample per logical pixel, along the height for a vertical slider; y is then the column.
    const int n = vertical ? c.getHeight() : c.getWidth();
    for (int i = 0; i < n; ++i)
    {
        // Samples the middle of each logical pixel, which keeps the reading off the borders
        // between pixels at scale 1.5.
        const auto p =
            vertical ? shot.getPixelAt(static_cast<int>((y + 0.5f) * scale), static_cast<int>((i + 0.5f) * scale))
                     : shot.getPixelAt(static_cast<int>((i + 0.5f) * scale), static_cast<int>((y + 0.5f) * scale));
        // Red is the 1x thumb and blue the 2x one; either counts, so the caller need not say which
        // picture it expects.
        if (p.getRed() > 200 || p.getBlue() > 200)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    // Both ends are -1 when no thumb was found. Gaps between first and last go unnoticed.
    return {first, last};
}
} // namespace

TEST(Slider, ThumbTravelsTheTrack)
{
    SliderPictures pictures(100, 20, 10, 20);
    NVSlider slider(ControlTag{70});
    slider.setRange(0.0, 1.0);
    slider.setImages({3, 4}, std::make_shared<NVImage>(&pictures.track), std::make_shared<NVImage>(&pictures.thumb));
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(3, 4, 100, 20));
    EXPECT_EQ(slider.getThumbExtent(), 10);
    // Half of the thumb's extent. JUCE asks the look and feel for this radius when it lays out a
    // linear slider's track.
    EXPECT_EQ(slider.getLookAndFeel().getSliderThumbRadius(slider), 5);

    // The thumb's left edge travels 100 - 10 = 90 pixels. 0.5 gives 45, and 0.333 gives 29.97,
    // which is rounded to 30.
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.5, 45}, {1.0, 90}, {0.333, 30}};
    for (const float scale : {1.0f, 1.5f, 3.0f})
        for (const auto& [value, x] : cases)
        {
            slider.setValue(value, juce::dontSendNotification);
            EXPECT_EQ(thumbSpan(slider, scale, 10), std::make_pair(x, x + 9)) << value << " at scale " << scale;
        }
}

TEST(Slider, VerticalThumbAtTheTopForTheMaximum)
{
    SliderPictures pictures(20, 100, 20, 10);
    NVSlider slider(ControlTag{71});
    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setRange(0.0, 1.0);
    slider.setImages({0, 0}, std::make_shared<NVImage>(&pictures.track), std::make_shared<NVImage>(&pictures.thumb));
    // The extent is the thumb's width also here.
    EXPECT_EQ(slider.getThumbExtent(), 20);
    slider.setValue(1.0, juce::dontSendNotification);
    EXPECT_EQ(slider.getThumbPosition(), juce::Point<int>(0, 0));
    // The thumb is 10 high, so at the top it covers rows 0 to 9.
    EXPECT_EQ(thumbSpan(slider, 1.0f, 5, true), std::make_pair(0, 9));
    slider.setValue(0.0, juce::dontSendNotification);
    // The travel is 100 less the extent of 20, not less the thumb's height of 10, so the minimum
    // puts the top edge at 80.
    EXPECT_EQ(slider.getThumbPosition(), juce::Point<int>(0, 80));
}

TEST(Slider, NothingWithoutAThumbAndHalfOpacityWhenDisabled)
{
    SliderPictures pictures(100, 20, 10, 20);
    NVSlider slider(ControlTag{72});
    slider.setImages({0, 0}, std::make_shared<NVImage>(&pictures.track), nullptr);
    EXPECT_EQ(slider.createComponentSnapshot(slider.getLocalBounds()).getPixelAt(50, 10).getAlpha(), 0)
        << "not even the track";

    slider.setImages({0, 0}, std::make_shared<NVImage>(&pictures.track), std::make_shared<NVImage>(&pictures.thumb));
    // The value is at the minimum and the thumb at the left end, so the pixel at x = 50 belongs to
    // the track.
    EXPECT_EQ(slider.createComponentSnapshot(slider.getLocalBounds()).getPixelAt(50, 10).getAlpha(), 255);
    slider.setEnabled(false);
    // Half of 255 is 127.5; the tolerance leaves room for rounding when the layers are blended.
    EXPECT_NEAR(slider.createComponentSnapshot(slider.getLocalBounds()).getPixelAt(50, 10).getAlpha(), 128, 2);
}

TEST(Slider, DrawableThumbAndTrack)
{
    // Builds an NVImage on a drawable, which has no 1x and 2x variants: the thumb stays red at
    // scale 2 as well.
    auto drawable = [](const char* svg)
    {
        return std::make_shared<NVImage>(
            std::shared_ptr<juce::Drawable>(juce::Drawable::createFromSVG(*juce::parseXML(svg))));
    };
    auto track = drawable(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="248" height="32" viewBox="0 0 248 32"><rect width="248" height="32" fill="#404040"/></svg>)");
    auto thumb = drawable(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="32" viewBox="0 0 12 32"><rect width="12" height="32" fill="#ff0000"/></svg>)");
    NVSlider slider(ControlTag{73});
    slider.setRange(-80.0, 0.0);
    slider.setImages({10, 20}, track, thumb);
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(10, 20, 248, 32));
    EXPECT_EQ(slider.getThumbExtent(), 12);
    slider.setValue(0.0, juce::dontSendNotification);
    // 0 is the maximum of -80 .. 0, so the thumb stands at the right end: 248 - 12 = 236, and its
    // last pixel is 247.
    EXPECT_EQ(thumbSpan(slider, 2.0f, 16), std::make_pair(236, 247));
}

/*
 * Tests the picture buttons by painting them into images and reading pixels back. Strips of flat,
 * numbered colours reveal which frame was drawn, and two caption colours reveal which text colour
 * was used, so no reference pictures are needed. The remaining tests cover sizing, text insets,
 * the disabled look, click events and the left-button filter. Clicks are delivered by running the
 * message loop for a short time.
 */
#include "ui/NVButtons.h"

#include <gtest/gtest.h>

using norvik::ControlTag;

namespace
{
constexpr int frameW = 60, frameH = 20;
const juce::Colour onColour(0xFF0000FFu), offColour(0xFFFF0000u);

// Frame i of the 1x strip is green 40 + 40 i; the 2x strip repeats it with blue 200.
juce::Colour frameColour(int i, bool twoX)
{
    // Six frames reach green 240. An index of 6 would give 280, which wraps to 24 in the uint8 and
    // which frameOf would read as frame 0, so the frame number can be read back for up to six
    // frames.
    return juce::Colour::fromRGB(0, juce::uint8(40 + 40 * i), twoX ? 200 : 0);
}

NVScaleSet stripSet(int frames)
{
    NVScaleSet set;
    for (int scale = 1; scale <= 2; ++scale)
    {
        juce::Image image(juce::Image::ARGB, frameW * scale, frameH * frames * scale, true);
        // Frames are stacked downwards and scaled in both directions: in the 2x strip, frame 3
        // starts at y = 3 * 20 * 2 = 120.
        for (int i = 0; i < frames; ++i)
            image.clear({0, i * frameH * scale, frameW * scale, frameH * scale}, frameColour(i, scale == 2));
        set[static_cast<float>(scale)] = image;
    }
    return set;
}

// Frame index from the colour of a corner pixel; -1 when nothing was drawn.
int frameOf(juce::Colour c)
{
    if (c.getAlpha() == 0)
        return -1;
    // Undoes frameColour: green 120 gives (120 - 40) / 40 = 2. Blue is ignored, so the result is
    // the same for both strips.
    return (c.getGreen() - 40) / 40;
}

struct Painted
{
    int frame = -1;
    int onCaptionPixels = 0;  // pixels in the "on" text colour
    int offCaptionPixels = 0; // pixels in the "off" text colour
};

Painted paintOnce(NVButton& button, bool highlighted, bool down)
{
    // The image starts fully transparent, which lets frameOf tell "nothing drawn" from frame 0.
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so its drawing is
        // complete by then.
        juce::Graphics g(image);
        button.paintButtonImage(g, highlighted, down);
    }
    Painted p;
    p.frame = frameOf(image.getPixelAt(1, 1));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The 1x frames have no red and no blue, so a value above 150 can only come from a
            // caption. Faint anti-aliased edges stay below the limit and are not counted. The 2x
            // strip would break this count with its blue of 200.
            p.onCaptionPixels += c.getBlue() > 150 ? 1 : 0;
            p.offCaptionPixels += c.getRed() > 150 ? 1 : 0;
        }
    return p;
}

template <typename Button>
std::unique_ptr<Button> makeButton(NVScaleSet& set, int frames)
{
    // NVImage receives the address of the caller's set, so the tests declare the set before the
    // button and it is destroyed after it.
    auto button = std::make_unique<Button>(ControlTag{9}, std::make_shared<NVImage>(&set), frames);
    button->setColour(juce::TextButton::textColourOnId, onColour);
    button->setColour(juce::TextButton::textColourOffId, offColour);
    return button;
}

juce::MouseEvent mouseEvent(juce::Component& target, juce::ModifierKeys mods)
{
    // Builds an event at (5, 5) with the target as both receiver and originator: a single click,
    // not dragged, with press and event at the same moment.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &target, &target, now, {5.0f, 5.0f}, now, 1, false);
}

struct ClickCounter : NVControlsListener
{
    int clicks = 0;
    // Counts events with code 0, the one a click sends, and ignores other codes.
    void controlEvent(NVControlBase*, int eventCode) override { clicks += eventCode == 0 ? 1 : 0; }
};

std::shared_ptr<NVImage> svgImage(const char* text)
{
    // The parsed XML is dereferenced at once, so the text has to be well-formed SVG.
    return std::make_shared<NVImage>(
        std::shared_ptr<juce::Drawable>(juce::Drawable::createFromSVG(*juce::parseXML(text))));
}
} // namespace

// Every row of the frame table: for the toggle states t, highlight h and press d
// in the order (t h d) = 000 001 010 011 100 101 110 111, the frame shown, whether
// the "on" caption is shown and whether the caption takes the "on" colour.
TEST(Buttons, FrameCaptionAndColourForEveryRowOfTheTable)
{
    struct Row
    {
        bool kick;
        int frames;
        const char* frame;
        const char* onCaption;
        const char* onColour;
    };
    // Each string is indexed by the state number. For the six-frame on-off button, "01123445" at
    // state 5 (t = 1, h = 0, d = 1) gives frame 4. A kick button at state 1, pressed but not
    // highlighted, already shows frame 4, where the on-off button shows frame 1.
    const Row rows[] = {
        {false, 1, "00000000", "00000000", "00000000"}, {false, 2, "01011111", "01011111", "01011111"},
        {false, 4, "00112233", "00000000", "00001111"}, {false, 6, "01123445", "00001111", "01011111"},
        {true, 1, "00000000", "00000000", "00000000"},  {true, 2, "01011111", "01011111", "01011111"},
        {true, 4, "02132233", "00000000", "01011111"},  {true, 6, "04153445", "01011111", "01011111"},
    };
    for (const auto& row : rows)
    {
        auto set = stripSet(row.frames);
        std::unique_ptr<NVButton> button = row.kick
                                               ? std::unique_ptr<NVButton>(makeButton<NVKickButton>(set, row.frames))
                                               : std::unique_ptr<NVButton>(makeButton<NVOnOffButton>(set, row.frames));
        // The size is that of one frame of the 1x strip, not of the whole strip. ASSERT is used
        // because the pixel checks below depend on it.
        ASSERT_EQ(button->getBounds(), juce::Rectangle<int>(0, 0, frameW, frameH));
        for (int state = 0; state < 8; ++state)
        {
            // The state number holds t, h and d as bits 4, 2 and 1, in the column order of the
            // table: state 6 is toggled and highlighted.
            const bool t = (state & 4) != 0, h = (state & 2) != 0, d = (state & 1) != 0;
            const auto where = juce::String(row.kick ? "kick " : "on-off ") + juce::String(row.frames) +
                               " frames, t h d " + juce::String(int(t)) + juce::String(int(h)) + juce::String(int(d));
            button->setToggleState(t, juce::dontSendNotification);

            // Only the "on" caption is visible: the "off" one is a blank.
            button->setTexts("WWW", " ");
            const auto onlyOn = paintOnce(*button, h, d);
            EXPECT_EQ(onlyOn.frame, row.frame[state] - '0') << where;
            // Both colours are added up because this check asks which text was chosen, not how it
            // was coloured. With four frames the "off" text stays even in states that use the "on"
            // colour.
            EXPECT_EQ(onlyOn.onCaptionPixels + onlyOn.offCaptionPixels > 0, row.onCaption[state] == '1') << where;

            // With the same text on both sides a caption is visible in every state, so the colour
            // can be checked on its own: one colour must appear and the other must be absent.
            button->setTexts("WWW", "WWW");
            const auto colours = paintOnce(*button, h, d);
            const bool onColoured = row.onColour[state] == '1';
            EXPECT_GT(onColoured ? colours.onCaptionPixels : colours.offCaptionPixels, 0) << where;
            EXPECT_EQ(onColoured ? colours.offCaptionPixels : colours.onCaptionPixels, 0) << where;
        }
    }
}

TEST(Buttons, RealButtonStatesPaintThroughJuce)
{
    auto set = stripSet(6);
    auto button = makeButton<NVOnOffButton>(set, 6);
    auto frameShown = [&](float scale)
    {
        // The snapshot goes through the component's normal painting, so JUCE itself supplies the
        // highlight and press flags that paintOnce passes by hand.
        const auto snapshot = button->createComponentSnapshot(button->getLocalBounds(), true, scale);
        return snapshot.getPixelAt(1, 1);
    };
    button->setState(juce::Button::buttonOver);
    EXPECT_EQ(frameShown(1.0f), frameColour(1, false));
    // JUCE also reports a button that is down as "over", so this is t h d = 011, which is frame 2
    // of the six-frame strip.
    button->setState(juce::Button::buttonDown);
    EXPECT_EQ(frameShown(1.0f), frameColour(2, false));
    EXPECT_EQ(frameShown(2.0f), frameColour(2, true)) << "the 2x strip is addressed in logical pixels";
    button->setState(juce::Button::buttonNormal);
    button->setToggleState(true, juce::dontSendNotification);
    // Toggled and at rest is state 100, frame 3. The blue part of the expected colour shows that
    // scale 1.5 takes the 2x strip rather than enlarging the 1x one.
    EXPECT_EQ(frameShown(1.5f), frameColour(3, true));
}

TEST(Buttons, ClicksToggleOnlyTheOnOffKind)
{
    auto set = stripSet(2);
    ClickCounter counter;
    auto onOff = makeButton<NVOnOffButton>(set, 2);
    auto kick = makeButton<NVKickButton>(set, 2);
    onOff->addListener(&counter);
    kick->addListener(&counter);
    // triggerClick only posts a message; the click happens while the dispatch loop below runs, so
    // the checks have to wait for it.
    onOff->triggerClick();
    kick->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_TRUE(onOff->getToggleState());
    EXPECT_FALSE(kick->getToggleState());
    // Both buttons report to the same counter, so the kick button sends its click although its
    // toggle state stays off.
    EXPECT_EQ(counter.clicks, 2);
    onOff->removeListener(&counter);
    kick->removeListener(&counter);
}

TEST(Buttons, UnsupportedFrameCountPaintsNothingButStillReports)
{
    // These counts lie around the supported 1, 2, 4 and 6. For 0 the strip still gets one frame,
    // so that the image has a height.
    for (int frames : {0, 3, 5, 7})
    {
        auto set = stripSet(std::max(frames, 1));
        auto button = makeButton<NVOnOffButton>(set, frames);
        EXPECT_EQ(button->getFrameLayout(), -1) << frames;
        button->setTexts("WWW");
        const auto p = paintOnce(*button, true, true);
        // The caption is dropped along with the picture, unlike a button that has no picture at
        // all.
        EXPECT_EQ(p.frame, -1) << frames;
        EXPECT_EQ(p.onCaptionPixels + p.offCaptionPixels, 0) << frames;

        ClickCounter counter;
        button->addListener(&counter);
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(counter.clicks, 1) << frames;
        button->removeListener(&counter);
    }
}

TEST(Buttons, CaptionWithoutPictureAndNothingForAnEmptyPicture)
{
    NVKickButton bare(ControlTag{1}, nullptr, 1);
    // Without a picture there is nothing to take a size from, so the bounds are set by hand.
    bare.setBounds(0, 0, frameW, frameH);
    bare.setColour(juce::TextButton::textColourOffId, offColour);
    bare.setTexts("WWW");
    auto p = paintOnce(bare, false, false);
    EXPECT_EQ(p.frame, -1);
    EXPECT_GT(p.offCaptionPixels, 0);

    // A picture object that holds neither a drawable nor a raster set stops the paint, caption included.
    NVKickButton hollow(ControlTag{1}, std::make_shared<NVImage>(static_cast<NVScaleSet*>(nullptr)), 1);
    // Here the NVImage pointer is set but its content is null, which is what separates this button
    // from the bare one above.
    hollow.setBounds(0, 0, frameW, frameH);
    hollow.setTexts("WWW");
    p = paintOnce(hollow, false, false);
    EXPECT_EQ(p.onCaptionPixels + p.offCaptionPixels, 0);
}

TEST(Buttons, DisabledLook)
{
    auto set = stripSet(1);
    auto button = makeButton<NVKickButton>(set, 1);
    button->setTexts("WWW");
    button->setEnabled(false);

    juce::Image image(juce::Image::ARGB, frameW, frameH, true);
    auto render = [&]
    {
        // Clearing first keeps a second render from blending over the first, which would raise the
        // alpha measured at the end.
        image.clear(image.getBounds());
        juce::Graphics g(image);
        button->paintButtonImage(g, false, false);
    };
    render();
    EXPECT_EQ(image.getPixelAt(1, 1), frameColour(0, false)) << "alpha 1.0: the picture stays opaque";
    // The frame has no red, so the strongest red belongs to the caption: 255 at half alpha gives
    // about 128, inside the range of 60 to 140.
    int strongest = 0;
    for (int y = 0; y < frameH; ++y)
        for (int x = 0; x < frameW; ++x)
            strongest = std::max(strongest, int(image.getPixelAt(x, y).getRed()));
    EXPECT_GT(strongest, 60);
    EXPECT_LT(strongest, 140) << "the caption is drawn at half alpha";

    button->setDisabledAlpha(0.4f);
    render();
    // The disabled alpha now applies to the picture as well: 0.4 * 255 = 102, with 2 allowed for
    // rounding.
    EXPECT_NEAR(image.getPixelAt(1, 1).getAlpha(), 102, 2);
}

TEST(Buttons, TextsAndTextArea)
{
    NVKickButton button(ControlTag{1}, nullptr, 1);
    // With one argument the text serves both states; a second argument sets the "off" text apart.
    button.setTexts("On");
    EXPECT_EQ(button.getOnText(), "On");
    EXPECT_EQ(button.getOffText(), "On");
    button.setTexts("On", "Off");
    EXPECT_EQ(button.getOffText(), "Off");

    struct Case
    {
        int left, right, top, bottom;
        juce::Rectangle<int> expected;
    };
    // Insets 8, 4, 2, 6 turn {10, 20, 100, 30} into x = 18, y = 22, width 100 - 12 = 88 and height
    // 30 - 8 = 22. Insets that are too large leave a size of 0, never a negative one: left 150
    // stops at the right edge, x = 110, and top 40 at the bottom edge, y = 50.
    const Case cases[] = {
        {0, 0, 0, 0, {10, 20, 100, 30}}, {8, 4, 2, 6, {18, 22, 88, 22}},  {150, 5, 0, 0, {110, 20, 0, 30}},
        {0, 150, 0, 0, {10, 20, 0, 30}}, {0, 0, 40, 3, {10, 50, 100, 0}},
    };
    for (const auto& c : cases)
    {
        button.setTextInsets(c.left, c.right, c.top, c.bottom);
        EXPECT_EQ(button.getTextArea({10, 20, 100, 30}), c.expected) << c.left << " " << c.right << " " << c.top;
    }
}

TEST(Buttons, DrawableStripsSizeTheButtonAndShiftPerFrame)
{
    auto strip = svgImage(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="48" viewBox="0 0 24 48">
        <rect x="0" y="0" width="24" height="24" fill="#ff0000"/><rect x="0" y="24" width="24" height="24" fill="#00ff00"/></svg>)");
    NVOnOffButton button(ControlTag{3}, strip, 2);
    // The drawing is 24 x 48 and holds two frames, so the button becomes 24 x 24.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(0, 0, 24, 24));
    EXPECT_EQ(button.createComponentSnapshot(button.getLocalBounds()).getPixelAt(12, 12), juce::Colour(0xFFFF0000u));
    button.setToggleState(true, juce::dontSendNotification);
    // The same point now shows green, since the second frame is drawn 24 pixels higher and the
    // button's bounds hide the first.
    EXPECT_EQ(button.createComponentSnapshot(button.getLocalBounds()).getPixelAt(12, 12), juce::Colour(0xFF00FF00u));

    button.setImage({7, 8}, strip, 2);
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(7, 8, 24, 24));

    // A drawable that is not a composite keeps the earlier size.
    auto plain = std::make_shared<NVImage>(std::make_shared<juce::DrawableRectangle>());
    button.setImage({0, 0}, plain, 2);
    // The new position {0, 0} is not applied either: the whole earlier rectangle stays.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(7, 8, 24, 24));
}

namespace
{
// Records which mouse handlers of the wrapped button run.
struct ProbeButton : NVKickButton
{
    ProbeButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames)
        : NVKickButton(controlTag, std::move(picture), frames)
    {
    }
    // The handlers do not call the base class, so an event leaves a letter in calls and no pressed
    // state on the button.
    void mouseDown(const juce::MouseEvent&) override { calls += "d"; }
    void mouseDrag(const juce::MouseEvent&) override { calls += "g"; }
    void mouseUp(const juce::MouseEvent&) override { calls += "u"; }
    juce::String calls;
};
} // namespace

// Pressing and clicking through real mouse events needs a window on screen; the
// filter is checked on what reaches the wrapped button's handlers.
TEST(Buttons, LeftClickOnlyPassesOnlyLeftButtonEvents)
{
    auto set = stripSet(2);
    LeftClickOnly<ProbeButton> probe(ControlTag{5}, std::make_shared<NVImage>(&set), 2);
    // Calling through Component& relies on virtual dispatch, so the events meet the filter first
    // and work whatever access it gives its handlers.
    juce::Component& component = probe;
    // Left with shift still passes, so the filter looks for the left button and tolerates other
    // keys. Ctrl alone names no button and is held back.
    const std::pair<juce::ModifierKeys, const char*> cases[] = {
        {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), "dgu"},
        {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), "dgu"},
        {juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), ""},
        {juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier), ""},
        {juce::ModifierKeys(juce::ModifierKeys::ctrlModifier), ""},
    };
    for (const auto& [mods, expected] : cases)
    {
        probe.calls.clear();
        component.mouseDown(mouseEvent(probe, mods));
        component.mouseDrag(mouseEvent(probe, mods));
        component.mouseUp(mouseEvent(probe, mods));
        EXPECT_EQ(probe.calls, expected) << mods.getRawFlags();
    }
}

TEST(Buttons, LeftClickOnlyKinds)
{
    auto set = stripSet(2);
    // The toggle form is built without a frame count, while the kick form takes one. The 1x strip
    // is 40 high, so two frames give the 60 x 20 bounds checked below.
    LeftClickOnly<NVOnOffButton> toggle(ControlTag{4}, std::make_shared<NVImage>(&set));
    LeftClickOnly<NVKickButton> kick(ControlTag{5}, std::make_shared<NVImage>(&set), 2);
    EXPECT_EQ(toggle.tag, 4);
    EXPECT_EQ(toggle.getFrameCount(), 2) << "the toggle kind is always a two-frame strip";
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(0, 0, frameW, frameH));
    EXPECT_TRUE(toggle.getClickingTogglesState());
    EXPECT_EQ(kick.tag, 5);
    EXPECT_FALSE(kick.getClickingTogglesState());
}

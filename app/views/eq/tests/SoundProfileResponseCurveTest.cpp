/*
 * Drives an editable frequency-response curve the way a user would: dragging, Ctrl-dragging,
 * wheel, double click, hovering and typing into the value tips. The fixture builds one curve over
 * a profile it owns and logs the band indices that the curve reports. The tests then compare what
 * has to agree: the curve's profile, the owner's profile, the component positions and the reported
 * bands. Synthetic mouse events start from positions in curve coordinates, and the message loop is
 * run by hand where a timer or a posted message has to arrive.
 */
#include "views/eq/SoundProfileResponseCurve.h"

#include "ui/KalvostarLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvik::kalvostar::IIRComputations;

namespace
{
constexpr juce::uint32 green = 0xFF96BE0D, grey = 0xFF515151, darkGrey = 0xFF282828, nearBlack = 0xFF202020;

const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
const juce::ModifierKeys leftCtrl{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier};

// Runs the JUCE message loop for the given time, so that timers fire and posted messages arrive.
// The test itself occupies the message thread, so without this call neither would happen.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Mouse events on one point, given in the curve's coordinates as a real mouse would
// produce them: each event relative to where the point is at that moment.
struct Mouse
{
    explicit Mouse(ControlPoint& p) : point(p) {}

    juce::MouseEvent event(juce::Point<float> inCurve, juce::ModifierKeys mods, int clicks = 1) const
    {
        // Taken afresh for each event, because the point moves during a drag and the same curve
        // position then has another local position. With the point's corner at (356, 103), the
        // curve position (418, 92) becomes (62, -11).
        const auto origin = point.getPosition().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return {juce::Desktop::getInstance().getMainMouseSource(),
                inCurve - origin,
                mods,
                0.0f,
                0.0f,
                0.0f,
                0.0f,
                0.0f,
                &point,
                &point,
                now,
                down - origin,
                now,
                clicks,
                inCurve != down};
    }

    void press(juce::Point<float> at, juce::ModifierKeys mods = left)
    {
        // Set before the event is built, so the press itself does not count as dragged. Later
        // drags and the release refer to this position, so a press has to come before them.
        down = at;
        point.mouseDown(event(at, mods));
    }
    void pressCentre(juce::ModifierKeys mods = left) { press(point.getBounds().getCentre().toFloat(), mods); }
    void drag(juce::Point<float> at, juce::ModifierKeys mods = left) { point.mouseDrag(event(at, mods)); }
    // Offsets count from the press, not from the last drag: dragBy(50, 0) followed by dragBy(30,
    // 0) ends 30 pixels right of the press.
    void dragBy(float dx, float dy, juce::ModifierKeys mods = left) { drag(down + juce::Point<float>(dx, dy), mods); }
    void release() { point.mouseUp(event(down, {})); }

    ControlPoint& point;
    juce::Point<float> down;
};

class CurveEditor : public testing::Test
{
protected:
    CurveEditor()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        curve = std::make_unique<SoundProfileResponseCurve>(
            owner, 20.0f, 20000.0f, -20.0f, 20.0f,
            [](FrequencyResponseGraph::Curve& c, const SoundProfileResponseCurve::Parameters& p)
            { SoundProfileResponseCurve::computeCurve(c, p.profile, p.sampleRate); },
            1.5f, false, true);
        curve->onBandChanged = [this](int i) { reported.push_back(i); };
        // With this size a frequency lies at x = 650 * log10(f / 20) / 3 and a gain at y = (20 -
        // gain) * 230 / 40, so 1000 Hz at 0 dB falls on (368.1, 115).
        curve->setBounds(0, 0, 650, 230);
    }

    ~CurveEditor() override
    {
        // The components go first, while their look and feel is still the default. The default is
        // then cleared, because lookAndFeel is a member and dies right after this body.
        curve.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    ControlPoint& point(int i) { return curve->getControlPoint(i); }
    ControlPointInfoTip& tip(int i) { return curve->getInfoTip(i); }
    const FilterDesc& band(int i) { return curve->getProfile()[i]; }

    void setBand(int i, float frequency, float gain, float q)
    {
        auto p = curve->getProfile();
        p[i].frequency = frequency;
        p[i].gain = gain;
        p[i].q = q;
        curve->setProfile(p);
    }

    // Types into one field of a tip and presses Return, as a user does.
    void type(juce::TextEditor& editor, const juce::String& text)
    {
        // The text is set without a change notice, so Return is what commits it. JUCE's editor
        // delivers Return through a posted message, which is why the loop runs before the caller
        // looks at the band.
        editor.setText(text, false);
        editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        pump(20);
    }

    KalvostarLookAndFeel lookAndFeel;
    // Declared before the curve, which writes its edits back into this profile, so that it
    // outlives the curve.
    SoundProfile owner = parseBandList(defaultSoundProfileText);
    std::unique_ptr<SoundProfileResponseCurve> curve;
    std::vector<int> reported;
};
} // namespace

TEST_F(CurveEditor, PlacesPointsAndLabelsOnTheAxes)
{
    EXPECT_EQ(point(2).getBounds(), juce::Rectangle<int>(356, 103, 24, 24));
    EXPECT_EQ(curve->getBandLabel(2).getBounds().getCentre(), juce::Point<int>(368, 105));
    EXPECT_EQ(curve->getBandLabel(2).getText(), "B2");
    EXPECT_EQ(point(0).getBounds().getCentre(), juce::Point<int>(151, 115));
    EXPECT_EQ(point(4).getBounds().getCentre(), juce::Point<int>(585, 115));

    const char* names[] = {"LSF", "B1", "B2", "B3", "HSF"};
    for (int i = 0; i < bandCount; ++i)
    {
        EXPECT_EQ(curve->getBandLabel(i).getText(), names[i]);
        EXPECT_EQ(curve->getBandLabel(i).getWidth(), 30);
        EXPECT_EQ(curve->getBandLabel(i).getHeight(), 16);
        // The child order decides what lies on top. In JUCE later siblings are painted over
        // earlier ones and get the mouse first, so tips (10 to 14) cover labels (5 to 9), and
        // labels cover points.
        EXPECT_EQ(curve->getIndexOfChildComponent(&point(i)), i);
        EXPECT_EQ(curve->getIndexOfChildComponent(&curve->getBandLabel(i)), 5 + i);
        EXPECT_EQ(curve->getIndexOfChildComponent(&tip(i)), 10 + i);
        EXPECT_FALSE(tip(i).isVisible());
        EXPECT_EQ(point(i).getTooltip(), SoundProfileResponseCurve::pointTooltip);
        // The outer slots, LSF and HSF, allow a q of 2 at most, the three between them 10. The
        // drag, wheel and typing tests below rely on these limits.
        EXPECT_EQ(point(i).getMaxQ(), i == 0 || i == 4 ? 2.0f : 10.0f);
    }
}

TEST_F(CurveEditor, ALabelNearTheTopGoesBelowItsPoint)
{
    // 500 Hz lies at x = 302.9: the point rounds, the label truncates.
    setBand(1, 500.0f, 18.0f, 1.0f); // y = 11.5: 11 - 16 - 10 < 0
    EXPECT_EQ(point(1).getBounds().getCentre(), juce::Point<int>(303, 12));
    EXPECT_EQ(curve->getBandLabel(1).getBounds().getCentre(), juce::Point<int>(302, 21));

    setBand(1, 500.0f, 10.0f, 1.0f); // y = 57.5: above
    EXPECT_EQ(curve->getBandLabel(1).getBounds().getCentre().y, 47);
    EXPECT_TRUE(reported.empty()) << "setProfile reports nothing";
    EXPECT_EQ(owner[1].gain, 0.0f) << "setProfile leaves the owner's profile";
}

TEST_F(CurveEditor, DraggingSetsFrequencyAndGainAndStopsAtTheEdges)
{
    Mouse mouse(point(2));
    mouse.pressCentre();
    EXPECT_TRUE(point(2).isDragging());
    EXPECT_EQ(reported, std::vector<int>{2}) << "a press reports the band even when nothing changes";

    // From (368, 115) to (418, 92): the gain becomes 20 - 92 * 40 / 230 = 4 dB and the frequency
    // 20 * 10^(418 / 650 * 3), about 1699 Hz.
    mouse.dragBy(50.0f, -23.0f);
    EXPECT_EQ(point(2).getBounds().getCentre(), juce::Point<int>(418, 92));
    EXPECT_NEAR(band(2).frequency, std::pow(10.0, 418.0 / 650.0 * 3.0 + std::log10(20.0)), 0.5);
    EXPECT_NEAR(band(2).gain, 4.0f, 1e-4);
    EXPECT_EQ(band(2).q, 1.0f);
    EXPECT_EQ(owner[2], band(2)) << "the owner's profile follows every move";
    EXPECT_TRUE(tip(2).isVisible());

    struct Edge
    {
        float dx, dy;
        float frequency, gain;
    };
    // Both drags go far beyond the axes, so the values must stop at the ends. They belong to one
    // gesture, which also shows that the point comes back from an edge.
    for (auto e : {Edge{-1000, -1000, 20.0f, 20.0f}, Edge{1000, 1000, 20000.0f, -20.0f}})
    {
        mouse.dragBy(e.dx, e.dy);
        EXPECT_NEAR(band(2).frequency, e.frequency, e.frequency * 1e-4);
        EXPECT_NEAR(band(2).gain, e.gain, 1e-4);
    }
    mouse.release();
    EXPECT_FALSE(point(2).isDragging());
    EXPECT_EQ(owner[2], band(2));
    EXPECT_TRUE(curve->isCurveStale());
}

TEST_F(CurveEditor, ThePointCannotRiseAboveTheDragGainLimitOnATallerAxis)
{
    SoundProfile p = parseBandList(defaultSoundProfileText);
    // This axis reaches +40 dB, while dragging still ends at +20. With 240 pixels for 60 dB each
    // dB takes 4 pixels, so +20 dB lies 80 pixels below the top. No curve function is passed, as
    // this test does not paint.
    SoundProfileResponseCurve tall(p, 20.0f, 20000.0f, -20.0f, 40.0f, {}, 1.5f, false, true);
    tall.setBounds(0, 0, 650, 240);
    EXPECT_EQ(tall.getControlPoint(2).getConstrainer().topInset, 80); // the y of +20 dB
    Mouse mouse(tall.getControlPoint(2));
    mouse.pressCentre();
    mouse.dragBy(0.0f, -1000.0f);
    EXPECT_NEAR(tall.getProfile()[2].gain, 20.0f, 1e-4);
}

TEST_F(CurveEditor, CtrlDragChangesQAndSwitchesWithCtrlMidDrag)
{
    Mouse mouse(point(2));
    mouse.pressCentre(leftCtrl);
    EXPECT_TRUE(point(2).isQDragging());
    EXPECT_FALSE(point(2).isDragging());
    EXPECT_TRUE(reported.empty()) << "a Ctrl press reports nothing by itself";

    // Each pixel upwards adds 0.01 to q, so 50 pixels take it from 1.0 to 1.5.
    mouse.dragBy(0.0f, -50.0f, leftCtrl);
    EXPECT_NEAR(band(2).q, 1.5f, 1e-5);
    EXPECT_EQ(point(2).getBounds().getCentre(), juce::Point<int>(368, 115)) << "Q does not move the point";
    EXPECT_EQ(band(2).gain, 0.0f);

    // Ctrl released: moving from here on, without a jump.
    mouse.dragBy(0.0f, -50.0f);
    // The mouse is 50 pixels above the press, yet the point is still at y = 115: the first event
    // without Ctrl sets a new starting place instead of moving the point. The next drag counts
    // from there, 30 pixels right and none up.
    EXPECT_TRUE(point(2).isDragging());
    EXPECT_EQ(point(2).getBounds().getCentre(), juce::Point<int>(368, 115));
    mouse.dragBy(30.0f, -50.0f);
    EXPECT_EQ(point(2).getBounds().getCentre(), juce::Point<int>(398, 115));
    EXPECT_NEAR(band(2).q, 1.5f, 1e-5);

    // Ctrl pressed again: Q from the current height on.
    mouse.dragBy(30.0f, -50.0f, leftCtrl);
    EXPECT_TRUE(point(2).isQDragging());
    // Ten pixels up since Ctrl came back: 1.5 + 0.1 = 1.6.
    mouse.dragBy(30.0f, -60.0f, leftCtrl);
    EXPECT_NEAR(band(2).q, 1.6f, 1e-5);

    mouse.release();
    EXPECT_FALSE(point(2).isQDragging());
    EXPECT_FALSE(point(2).isDragging());
}

TEST_F(CurveEditor, CtrlDragQStaysWithinTheLimitsOfTheSlot)
{
    struct Case
    {
        int index;
        float dy;
        float q;
    };
    // The cases build on each other, as a band keeps its q between them. 1000 pixels are worth 10,
    // so band 1 first stops at its maximum of 10, and the next drag takes it from there down to 0,
    // which is raised to 0.1.
    for (auto c :
         {Case{0, -1000, 2.0f}, Case{4, -1000, 2.0f}, Case{1, -1000, 10.0f}, Case{1, 1000, 0.1f}, Case{0, 1000, 0.1f}})
    {
        Mouse mouse(point(c.index));
        mouse.pressCentre(leftCtrl);
        mouse.dragBy(0.0f, c.dy, leftCtrl);
        mouse.release();
        EXPECT_FLOAT_EQ(band(c.index).q, c.q) << "band " << c.index << " dy " << c.dy;
    }
}

TEST_F(CurveEditor, WheelChangesQWithinLimitsAndIgnoresModifiers)
{
    auto wheel = [&](int i, float deltaY, juce::ModifierKeys mods = {}, bool reversed = false)
    {
        Mouse mouse(point(i));
        juce::MouseWheelDetails details{0.0f, deltaY, reversed, false, false};
        point(i).mouseWheelMove(mouse.event(point(i).getBounds().getCentre().toFloat(), mods), details);
    };

    wheel(2, 0.25f);
    EXPECT_FLOAT_EQ(band(2).q, 1.25f);
    // Reversed scrolling flips the sign, so the same delta takes away what the step above added:
    // 1.25 - 0.25 = 1.0.
    wheel(2, 0.25f, {}, true);
    EXPECT_FLOAT_EQ(band(2).q, 1.0f);
    wheel(2, 50.0f);
    EXPECT_FLOAT_EQ(band(2).q, 10.0f);
    wheel(2, -50.0f);
    EXPECT_FLOAT_EQ(band(2).q, 0.1f);
    wheel(0, 50.0f);
    EXPECT_FLOAT_EQ(band(0).q, 2.0f);
    wheel(4, 50.0f);
    EXPECT_FLOAT_EQ(band(4).q, 2.0f);
    EXPECT_EQ(owner[4].q, 2.0f);

    reported.clear();
    for (auto mods :
         {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier})
        wheel(3, 1.0f, juce::ModifierKeys(mods));
    EXPECT_FLOAT_EQ(band(3).q, 1.0f);
    EXPECT_TRUE(reported.empty());
}

TEST_F(CurveEditor, DoubleClickResetsGainAndQButKeepsTheFrequency)
{
    setBand(3, 3000.0f, 7.5f, 4.0f);
    Mouse mouse(point(3));
    // The refused clicks come first, while the gain still holds 7.5. After a reset they could not
    // be told from clicks that work.
    for (auto mods :
         {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier})
        point(3).mouseDoubleClick(mouse.event(point(3).getBounds().getCentre().toFloat(),
                                              juce::ModifierKeys(mods | juce::ModifierKeys::leftButtonModifier), 2));
    EXPECT_EQ(band(3).gain, 7.5f);
    EXPECT_TRUE(reported.empty());

    point(3).mouseDoubleClick(mouse.event(point(3).getBounds().getCentre().toFloat(), left, 2));
    EXPECT_EQ(band(3).gain, 0.0f);
    EXPECT_EQ(band(3).q, 1.0f);
    EXPECT_EQ(band(3).frequency, 3000.0f);
    EXPECT_EQ(reported, std::vector<int>{3});
    EXPECT_EQ(owner[3], band(3));
    EXPECT_EQ(point(3).getBounds().getCentre().y, 115);
    EXPECT_TRUE(tip(3).isVisible());
}

TEST_F(CurveEditor, TipShowsTheBandAndSitsBesideThePoint)
{
    tip(2).show(true);
    EXPECT_EQ(tip(2).getFrequencyEditor().getText(), "1000 Hz");
    EXPECT_EQ(tip(2).getGainEditor().getText(), "0.0 dB");
    EXPECT_EQ(tip(2).getQEditor().getText(), "1.00 Q");
    // The tip's top left corner touches the point's bottom right corner: 356 + 24 = 380 and 103 +
    // 24 = 127.
    EXPECT_EQ(tip(2).getBounds(), juce::Rectangle<int>(380, 127, 70, 63));
    EXPECT_EQ(tip(2).getFrequencyEditor().getBounds(), juce::Rectangle<int>(5, 1, 64, 20));
    EXPECT_EQ(tip(2).getGainEditor().getBounds(), juce::Rectangle<int>(5, 21, 64, 20));
    EXPECT_EQ(tip(2).getQEditor().getBounds(), juce::Rectangle<int>(5, 41, 64, 20));

    // Too close to the right and bottom edges: left of and above the point,
    // clear of its name "HSF" (569 to 599), which stands above it.
    setBand(4, 10000.0f, -20.0f, 0.71f);
    tip(4).show(true);
    // At -20 dB the point's centre is at y = 230, so its bounds start at 218, where the tip ends.
    // Sideways the tip ends at the label's left edge, x = 569, because the label is wider than the
    // point.
    EXPECT_EQ(tip(4).getBounds(), juce::Rectangle<int>(569 - 70, 218 - 63, 70, 63));
    EXPECT_EQ(tip(4).getFrequencyEditor().getText(), "10000 Hz");
    EXPECT_EQ(tip(4).getGainEditor().getText(), "-20.0 dB");
    EXPECT_EQ(tip(4).getQEditor().getText(), "0.71 Q");

    // A visible tip follows its point.
    setBand(4, 10000.0f, 0.0f, 0.71f);
    EXPECT_EQ(tip(4).getY(), 127);
    EXPECT_EQ(tip(4).getGainEditor().getText(), "0.0 dB");
}

TEST_F(CurveEditor, TheTipNeverCoversThePointOrItsName)
{
    struct Place
    {
        int band;
        float frequency, gain;
    };
    // The corners and edges, where the tip and the name both move to the other side.
    const Place places[] = {
        {4, 10000.0f, -20.0f}, {4, 20000.0f, -20.0f}, {4, 20000.0f, 20.0f}, {4, 10000.0f, 0.0f},  {0, 20.0f, -20.0f},
        {0, 20.0f, 20.0f},     {2, 1000.0f, 20.0f},   {2, 1000.0f, -20.0f}, {3, 4000.0f, -14.0f}, {1, 100.0f, 17.0f},
    };
    for (const auto& place : places)
    {
        SCOPED_TRACE(juce::String(place.band) + " at " + juce::String(place.frequency) + " Hz, " +
                     juce::String(place.gain) + " dB");
        setBand(place.band, place.frequency, place.gain, 1.0f);
        tip(place.band).show(true);
        const auto bounds = tip(place.band).getBounds();
        // Touching edges pass: JUCE rectangles that merely share a border do not intersect, so the
        // tip may sit directly against the name or the point.
        EXPECT_FALSE(bounds.intersects(curve->getBandLabel(place.band).getBounds()));
        EXPECT_FALSE(bounds.intersects(point(place.band).getBounds()));
        EXPECT_TRUE(curve->getLocalBounds().contains(bounds));
    }

    // While the point is dragged down into the corner, the tip follows it and keeps clear.
    setBand(4, 10000.0f, 0.0f, 0.71f);
    Mouse mouse(point(4));
    mouse.pressCentre();
    // Twelve steps of (6, 10) run from (585, 115) to (657, 235), past the right and bottom edges,
    // so the tip has to change from below the point to above it on the way.
    for (int step = 1; step <= 12; ++step)
    {
        mouse.dragBy(6.0f * static_cast<float>(step), 10.0f * static_cast<float>(step));
        ASSERT_TRUE(tip(4).isVisible());
        EXPECT_FALSE(tip(4).getBounds().intersects(curve->getBandLabel(4).getBounds())) << "step " << step;
    }
    mouse.release();
}

TEST_F(CurveEditor, TypedValuesAreLimitedAndUnreadableTextKeepsTheValue)
{
    struct Case
    {
        int index;
        int field; // 0 frequency, 1 gain, 2 q
        const char* text;
        float expected;
    };
    // The order matters, because a refused text keeps what an earlier case left: "5 Hz" is raised
    // to 20, and "abc" then keeps 20 Hz. Zero is a valid gain, but as a q it leaves the 5.0 in
    // place, while 0.05 is raised to 0.1.
    const std::vector<Case> cases = {
        {2, 0, "15000", 15000.0f}, {2, 0, "25000", 20000.0f}, {2, 0, "5 Hz", 20.0f}, {2, 0, "0", 20.0f},
        {2, 0, "", 20.0f},         {2, 0, "abc", 20.0f},      {2, 0, "nan", 20.0f},  {2, 0, "1500 Hz", 1500.0f},
        {2, 1, "30", 20.0f},       {2, 1, "-3.5 dB", -3.5f},  {2, 1, "abc", -3.5f},  {2, 1, "", -3.5f},
        {2, 1, "inf", -3.5f},      {2, 1, "-30", -20.0f},     {2, 1, "0", 0.0f},     {2, 2, "0.05", 0.1f},
        {2, 2, "12", 10.0f},       {2, 2, "5", 5.0f},         {2, 2, "0", 5.0f},     {2, 2, "abc", 5.0f},
        {0, 2, "5", 2.0f},         {4, 2, "1.5 Q", 1.5f},     {4, 2, ".5", 0.5f},
    };
    for (const auto& c : cases)
    {
        auto& t = tip(c.index);
        t.show(true);
        // Cleared for each case, since one report is expected per Return, even for a text that is
        // refused.
        reported.clear();
        auto& editor = c.field == 0 ? t.getFrequencyEditor() : c.field == 1 ? t.getGainEditor() : t.getQEditor();
        type(editor, c.text);
        const auto& b = band(c.index);
        const float value = c.field == 0 ? b.frequency : c.field == 1 ? b.gain : b.q;
        EXPECT_FLOAT_EQ(value, c.expected) << "field " << c.field << " text \"" << c.text << "\"";
        EXPECT_EQ(reported, std::vector<int>{c.index});
        EXPECT_EQ(owner[c.index], b);
    }

    // Typing 15000 moves the point; the tip shows the new values.
    type(tip(2).getFrequencyEditor(), "15000");
    // 15000 Hz lies at x = 622.9. The point's centre rounds to 623, while frequencyToX gives 622.
    EXPECT_EQ(point(2).getBounds().getCentre().x, curve->frequencyToX(15000.0f) + 1);
    EXPECT_EQ(tip(2).getFrequencyEditor().getText(), "15000 Hz");
}

TEST_F(CurveEditor, HoveringShowsOneTipAndLeavingHidesItAfterTheDelay)
{
    Mouse b1(point(1)), b3(point(3));
    point(3).mouseEnter(b3.event(point(3).getBounds().getCentre().toFloat(), {}));
    EXPECT_TRUE(tip(3).isVisible());

    point(1).mouseEnter(b1.event(point(1).getBounds().getCentre().toFloat(), {}));
    EXPECT_TRUE(tip(1).isVisible());
    EXPECT_TRUE(tip(1).pinned);
    EXPECT_FALSE(tip(3).isVisible());

    tip(1).timerCallback();
    EXPECT_TRUE(tip(1).isVisible()) << "pinned while the mouse is over the point";

    // Shortened before the mouse leaves, as leaving is what starts the timer. The tip is still up
    // straight after the exit, and 200 ms of message loop then leave the 30 ms timer ample time.
    tip(1).hideDelayMs = 30;
    point(1).mouseExit(b1.event({0.0f, 0.0f}, {}));
    EXPECT_FALSE(tip(1).pinned);
    EXPECT_TRUE(tip(1).isVisible());
    EXPECT_TRUE(tip(1).isTimerRunning());
    pump(200);
    EXPECT_FALSE(tip(1).isVisible());
    EXPECT_FALSE(tip(1).isTimerRunning());

    tip(2).show(true);
    tip(4).show(true);
    curve->hideInfoTips();
    for (int i = 0; i < bandCount; ++i)
        EXPECT_FALSE(tip(i).isVisible());
}

TEST_F(CurveEditor, PointsAndTipsShowWhetherTheBandIsOn)
{
    // In the 24-pixel snapshot (12, 12) is the middle of the point, and (8, 12) lies on its ring,
    // 4 pixels further left.
    auto centre = [](juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds()).getPixelAt(12, 12); };
    auto ring = [](juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds()).getPixelAt(8, 12); };

    EXPECT_EQ(centre(point(1)).getARGB(), nearBlack);
    const auto onRing = ring(point(1));
    EXPECT_GT(onRing.getGreen(), 0x80) << "green ring, idle";
    EXPECT_LT(onRing.getBlue(), 0x30);

    Mouse mouse(point(1));
    mouse.pressCentre();
    EXPECT_EQ(centre(point(1)).getARGB(), green) << "filled while dragged";
    mouse.release();

    auto p = curve->getProfile();
    p[1].enabled = false;
    curve->setProfile(p);
    EXPECT_EQ(centre(point(1)).getARGB(), nearBlack);
    const auto offRing = ring(point(1));
    EXPECT_EQ(offRing.getRed(), offRing.getGreen()) << "grey ring";
    EXPECT_GT(offRing.getRed(), 0x20);

    tip(1).show(false);
    const auto off = tip(1).createComponentSnapshot(tip(1).getLocalBounds());
    // (35, 0) is the middle of the tip's top border, and (3, 31) is bare background, left of the
    // fields that start at x = 5.
    EXPECT_EQ(off.getPixelAt(35, 0).getARGB(), grey);
    EXPECT_EQ(off.getPixelAt(3, 31).getARGB(), darkGrey);
    tip(2).show(false);
    EXPECT_EQ(tip(2).createComponentSnapshot(tip(2).getLocalBounds()).getPixelAt(35, 0).getARGB(), green);
}

TEST_F(CurveEditor, PaintingComputesTheCurveOfTheCurrentProfile)
{
    setBand(2, 1000.0f, 6.0f, 1.0f);
    curve->createComponentSnapshot(curve->getLocalBounds());
    const auto& points = curve->getCurve().points;
    ASSERT_EQ(points.size(), 256u);
    // 1000 Hz lies 56.6 % along the logarithmic axis, and 0.566 * 255 is about 144, so this point
    // sits next to the peak and reads just under 6 dB.
    EXPECT_NEAR(points[144].y, 5.997, 0.0005);
    EXPECT_FALSE(curve->isCurveStale());

    Mouse mouse(point(2));
    mouse.pressCentre();
    mouse.dragBy(0.0f, 1000.0f); // to -20 dB
    mouse.release();
    // The drag leaves the curve out of date until the next paint, so a second snapshot is taken
    // before its points are read again.
    EXPECT_TRUE(curve->isCurveStale());
    curve->createComponentSnapshot(curve->getLocalBounds());
    EXPECT_LT(curve->getCurve().points[144].y, -19.0);
}

// The main view's controls against simulated units, with the real device
// manager, middlewares and device threads: what the user does reaches the
// unit's messages. Every test runs in a process of its own under an X server
// with a window manager.

#include "MainViewRig.h"
#include "views/MainComponent.h"
#include "views/main/simulated/SimulatedUnitsSetup.h"

#include "logger/CapturingLogger.h"
#include "ui/NVButtons.h"
#include "ui/NVKnobs.h"
#include "ui/tables/OptionTables.h"
#include "views/main/events/ControlLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using norvik::sim::SimulatedUnitsSetup;

using namespace main_view_rig;

namespace
{

// The values the unit was sent for one message, as texts up to the first zero byte.
std::vector<std::string> writesOf(const norvik::sim::SimulatedUnit& unit, const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& set : unit.receivedSets())
        if (set.name == name)
            values.push_back(std::string(set.value.c_str()));
    return values;
}

bool wasSent(const norvik::sim::SimulatedUnit& unit, const std::string& name, const std::string& value)
{
    const auto values = writesOf(unit, name);
    return std::find(values.begin(), values.end(), value) != values.end();
}

const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};

juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> at, juce::Point<float> down,
                            juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            mods,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &target,
            &target,
            now,
            down,
            now,
            1,
            at != down};
}

class ControlEventsOverSimulatedUnits : public MainViewFixture
{
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pumpUntil([&] { return view().getDeviceManager().hasDevice(headphonesKey); }));
        view().selectHeadphones(headphonesKey);
        ASSERT_TRUE(pumpUntil([&] { return view().getHeadphonesMiddleware().isDeviceThreadRunning(); }));
        // The window has taken the attach over (the start values with it) once the version shows.
        ASSERT_TRUE(pumpUntil([&] { return view().getSettingsPage().headphonesVersionLabel.getText().isNotEmpty(); }));
        // What the unit holds reaches the window after the first passes; a
        // test's own edit must come after that, or the unit's values land on it.
        ASSERT_TRUE(view().getHeadphonesMiddleware().waitForTicks(3, 10000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }

    // The meters' volume knob, as the user turns it.
    KVVolumeKnob& volumeKnob() { return view().getMeters().volumeKnob; }
};

} // namespace

TEST_F(ControlEventsOverSimulatedUnits, TurningTheVolumeKnobChangesTheUnitsGain)
{
    auto& knob = volumeKnob();
    knob.setValue(63.7, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return wasSent(*setup->headphones, "gain", "63"); }));
    knob.setValue(12.0, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return setup->headphones->value("gain").value_or("").c_str() == std::string("12"); }));
}

TEST_F(ControlEventsOverSimulatedUnits, AGainEchoWhileTheKnobIsHeldResendsTheUsersValue)
{
    auto& knob = volumeKnob();
    knob.setValue(40.0, juce::sendNotificationSync);
    ASSERT_TRUE(pumpUntil([&] { return wasSent(*setup->headphones, "gain", "40"); }));
    const auto before = writesOf(*setup->headphones, "gain").size();
    // The unit's own "gain" report comes back with another value, delivered on
    // a unit's thread, and the knob is released just now. The release comes
    // after the delivery, so that the guard's window is measured on the
    // message thread alone, not across a loaded machine's thread switches.
    const auto unit = view().lockHeadphones();
    std::thread notifications([&] { view().parameterChanged(unit.get(), "gain", "25"); });
    notifications.join();
    knob.mouseUp(mouseEvent(knob, {1.0f, 1.0f}, {1.0f, 1.0f}, {}));
    EXPECT_TRUE(pumpUntil([&] { return writesOf(*setup->headphones, "gain").size() > before; }));
    EXPECT_EQ(writesOf(*setup->headphones, "gain").back(), "40");
}

TEST_F(ControlEventsOverSimulatedUnits, EditingACustomBandChangesTheUnitsBandMessage)
{
    auto& v = view();
    // The edit button of "Custom 2" opens the editor on slot 4.
    NVTextButtonWithTag editCustom2(norvik::ControlTag::editCustom2);
    v.controlEvent(&editCustom2, NVControlsListener::buttonClickedEvent);
    ASSERT_TRUE(v.getEditorBackdrop().isVisible());
    auto& editor = v.getProfileEditor();
    EXPECT_EQ(editor.getTitleLabel().getText(), "Custom profile 2");

    // Band 1 switched with its switch: "/gap/EQ1/B1" with the band's new state.
    const bool wasOn = v.getSoundProfile(4).bands[1].enabled;
    // A click is posted: it lands on the next turns of the message loop.
    editor.getBandButton(1)->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return v.getSoundProfile(4).bands[1].enabled != wasOn; }));
    const auto switched = v.getSoundProfile(4).bands[1].formatBand().toStdString();
    EXPECT_TRUE(switched.ends_with(wasOn ? ",0]" : ",1]")) << switched;
    EXPECT_TRUE(pumpUntil([&] { return wasSent(*setup->headphones, "/gap/EQ1/B1", switched); })) << switched;

    // Band 3 dragged up on the curve: "/gap/EQ1/B3" with a gain above 0.
    auto& point = editor.curve->getControlPoint(3);
    const auto centre = point.getLocalBounds().getCentre().toFloat();
    point.mouseDown(mouseEvent(point, centre, centre, left));
    point.mouseDrag(mouseEvent(point, centre + juce::Point<float>(0.0f, -40.0f), centre, left));
    point.mouseUp(mouseEvent(point, centre + juce::Point<float>(0.0f, -40.0f), centre, {}));
    const float gain = v.getSoundProfile(4).bands[3].gain;
    EXPECT_GT(gain, 0.0f);
    const auto expected = v.getSoundProfile(4).bands[3].formatBand().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return wasSent(*setup->headphones, "/gap/EQ1/B3", expected); })) << expected;

    // Closing the editor leaves no slot open; a band switch then changes nothing.
    NVTextButtonWithTag close(norvik::ControlTag::editorClose);
    v.controlEvent(&close, NVControlsListener::buttonClickedEvent);
    EXPECT_FALSE(v.getEditorBackdrop().isVisible());
}

TEST_F(ControlEventsOverSimulatedUnits, ResettingTheEditedProfileWritesTheDefaultBands)
{
    auto& v = view();
    NVTextButtonWithTag editCustom1(norvik::ControlTag::editCustom1);
    v.controlEvent(&editCustom1, NVControlsListener::buttonClickedEvent);
    // Band 0 switched off, whatever the unit held.
    const auto bandZeroOn = [&] { return v.getSoundProfile(3).bands[0].enabled; };
    if (!bandZeroOn())
    {
        v.getProfileEditor().getBandButton(0)->triggerClick();
        ASSERT_TRUE(pumpUntil(bandZeroOn));
    }
    v.getProfileEditor().getBandButton(0)->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return !bandZeroOn(); }));
    const auto switchedOff = v.getSoundProfile(3).bands[0].formatBand().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return wasSent(*setup->headphones, "/gap/EQ0/B0", switchedOff); })) << switchedOff;
    NVTextButtonWithTag reset(norvik::ControlTag::editorReset);
    v.controlEvent(&reset, NVControlsListener::buttonClickedEvent);
    EXPECT_TRUE(pumpUntil(
        [&] {
            return wasSent(*setup->headphones, "/gap/EQ0", norvik::kalvostar::IIRComputations::defaultSoundProfileText);
        }));
    EXPECT_TRUE(v.getSoundProfile(3).bands[0].enabled);
}

TEST_F(ControlEventsOverSimulatedUnits, TextsFromTheUnitThatAreNoNumbersNeverThrow)
{
    const std::pair<const char*, const char*> texts[] = {
        {"/gap/spatial", "zz"},
        {"/gap/spatial", "99999999999"},
        {"uwb_config", "[1,x,3,4,5]"},
        {"uwb_config", "[99999999999,1,2,3,4]"},
        {"gain", "abc"},
        {"/gap/lg/thr", "-"},
        {"target_volume_cfg", "[-,.,1e99]"},
        {"button_config", "[[99999999999999999999,1],[2,3]]"},
        {"bt_status", "{"},
        {"uwb_status", "{\"conn\":"},
        {"/gap/EQ0", "\xff\xfe"},
    };
    for (const auto& [key, text] : texts)
        setup->headphones->notifyKeyValue(key, text);
    // Still answering: the knob's next value reaches the unit.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    volumeKnob().setValue(77.0, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return wasSent(*setup->headphones, "gain", "77"); }));
}

TEST_F(ControlEventsOverSimulatedUnits, AConfigexThatCannotBeReadIsNotOverwritten)
{
    const auto configexWrites = [&] { return writesOf(*setup->headphones, "configex"); };
    const auto before = configexWrites().size();
    setup->headphones->notifyKeyValue("configex", "{\"uwb_bt_au");
    setup->headphones->notifyKeyValue("mute", "1");
    // Long enough for the value to reach the view and for a write of it to reach the unit.
    ASSERT_TRUE(pumpUntil([&] { return view().getHeadphonesMiddleware().waitForTicks(2, 1000); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    ASSERT_TRUE(view().getHeadphonesMiddleware().waitForTicks(2, 1000));
    EXPECT_EQ(configexWrites().size(), before);

    // A readable one without the flag gets it.
    setup->headphones->notifyKeyValue("configex", "{}");
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            const auto writes = configexWrites();
            return writes.size() > before && writes.back() == "{\"uwb_bt_auto\":0}";
        }));
}

// The factory reset's report, on the message thread: the unit is powering off.
TEST_F(ControlEventsOverSimulatedUnits, APowerOffReportForgetsTheHeadphones)
{
    auto& v = view();
    ASSERT_NE(v.lockHeadphones(), nullptr);
    v.getHeadphonesMiddleware().reportPowerOff();
    EXPECT_EQ(v.lockHeadphones(), nullptr);
}

// Values from the unit go into the controls that show them, found by their
// tags, without being sent back; the boxes are the exception and write the
// shown value once.
TEST_F(ControlEventsOverSimulatedUnits, UnitValuesSetTheControlsByTag)
{
    auto& v = view();
    auto& knob = volumeKnob();
    main_view_events::ControlLookup lookup;
    lookup.setRoots({&v.getSettingsPage(), &v.getMeters()});
    const auto control = [&](int tag) -> juce::Component&
    {
        auto* found = lookup.find(tag);
        EXPECT_NE(found, nullptr) << "no control with tag " << tag;
        return *found;
    };
    auto& mute = dynamic_cast<juce::Button&>(control(56));
    auto& threshold = dynamic_cast<juce::Slider&>(control(1));
    std::vector<juce::ComboBox*> boxes;
    for (int tag = 30; tag <= 33; ++tag)
        boxes.push_back(&dynamic_cast<juce::ComboBox&>(control(tag)));

    const auto sentSince = [&](std::size_t from, const std::string& name)
    {
        std::vector<std::string> values;
        const auto all = setup->headphones->receivedSets();
        for (auto i = from; i < all.size(); ++i)
            if (all[i].name == name)
                values.push_back(all[i].value.c_str());
        return values;
    };
    const auto before = setup->headphones->receivedSets().size();
    v.onDeviceParameterChanged(33, std::string("1"));
    v.onDeviceParameterChanged(32, std::string("42"));
    v.onDeviceParameterChanged(9, std::string("95.5"));
    EXPECT_TRUE(mute.getToggleState());
    EXPECT_EQ(knob.getValue(), 42.0);
    EXPECT_EQ(threshold.getValue(), 95.5);

    v.onDeviceParameterChanged(27, std::string("[[12,3],[0,17]]"));
    EXPECT_TRUE(pumpUntil([&] { return boxes[3]->getText() == "Cycle between custom profiles"; }));
    EXPECT_EQ(boxes[0]->getText(), "Sound profile: custom 1");
    EXPECT_EQ(boxes[1]->getText(), "Swap LR");
    EXPECT_EQ(boxes[2]->getText(), "No event");
    // The boxes report their change and write the assignment back.
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            const auto sent = sentSince(before, "button_config");
            return !sent.empty() && sent.back() == "[[12,3],[0,17]]";
        }));
    ASSERT_TRUE(v.getHeadphonesMiddleware().waitForTicks(2, 2000));
    for (const auto& name : {"mute", "gain", "/gap/lg/thr"})
        EXPECT_TRUE(sentSince(before, name).empty()) << name;
}

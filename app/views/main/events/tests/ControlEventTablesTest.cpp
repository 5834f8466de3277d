// (tag, event) -> (unit, message, value) as the simulated unit records it:
// the control's reading goes through the real middlewares and device threads
// of a headphones and a transmitter unit.

#include "views/main/events/ControlEventTables.h"

#include "unit-rig/UnitRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace main_view_events;
using namespace main_events_testing;

namespace
{

// The view's side, over the two middlewares.
struct Sink : IControlEventSink
{
    Sink(CommunicationMiddleware& hp, CommunicationMiddleware& tx) : headphones(hp), transmitter(tx) {}

    // The request is noted before it is handed on, so "sent" shows at once that a write was asked
    // for, while the unit itself receives it later through the device threads.
    void setParameter(Unit unit, int parameterId, const ParamValue& value) override
    {
        sent.push_back({unit, parameterId});
        (unit == Unit::headphones ? headphones : transmitter).setParameter(parameterId, value);
    }
    // Recorded apart from setParameter, so a value shown to the user at once can be told from a
    // value sent to a unit.
    void showParameter(int parameterId, const ParamValue& value) override { shown.push_back({parameterId, value}); }
    void refreshButtonConfig() override { ++buttonConfigRefreshes; }
    // Tags 30 to 33 map to indexes 0 to 3, so tag 31 reads "Swap LR". The index is not checked;
    // another tag would read outside the array.
    std::string assignmentBoxText(int tag) override { return boxTexts[static_cast<std::size_t>(tag - 30)]; }
    float volumeKnobValue() override { return knob; }
    std::array<float, 3> targetVolumes() override { return volumes; }
    // Stores the new volumes, so a later targetVolumes() returns them and the test can compare
    // what the view was told with what the unit got.
    void setTargetVolumes(const std::array<float, 3>& v) override { volumes = v; }
    // Notes the call and then really waits on the headphones middleware, so the order list and the
    // timing of the writes both hold.
    void waitForHeadphonesPass() override
    {
        order.push_back("wait");
        headphones.waitForTicks(1, 300);
    }
    void setLinkMode(int mode) override { order.push_back("linkMode " + std::to_string(mode)); }
    void setAutoSwitch(bool on) override { order.push_back(std::string("autoSwitch ") + (on ? "1" : "0")); }

    CommunicationMiddleware& headphones;
    CommunicationMiddleware& transmitter;
    std::vector<std::pair<Unit, int>> sent;
    std::vector<std::pair<int, ParamValue>> shown;
    int buttonConfigRefreshes = 0;
    // Two known labels, an unknown one and an empty one: as action ids they read 12, 3, 0 and 0.
    std::array<std::string, 4> boxTexts{"Sound profile: custom 1", "Swap LR", "bogus", ""};
    // Lies between two whole numbers on purpose: rounding gives 75, cutting off the decimals would
    // give 74.
    float knob = 74.6f;
    std::array<float, 3> volumes{50.0f, 60.0f, 100.0f};
    std::vector<std::string> order;
};

class ControlEventWrites : public ::testing::Test
{
protected:
    UnitRig hp{DeviceKind::Headphones};
    UnitRig tx{DeviceKind::Transmitter};
    // Declared after both rigs because it keeps references to their middlewares; members are built
    // in declaration order and destroyed in reverse.
    Sink sink{*hp.middleware, *tx.middleware};

    // Runs the reading and waits until the unit has the message; its last
    // recorded value as text up to the first zero byte.
    std::string written(const ControlReading& reading, Unit unit, const std::string& name)
    {
        // The result is a new string built from the pointer, which ends at the first zero byte.
        // Binary values need writtenBytes instead: 48000 is the bytes 80 BB 00 00 and would lose
        // its last two here.
        return writtenBytes(reading, unit, name).c_str();
    }

    std::string writtenBytes(const ControlReading& reading, Unit unit, const std::string& name)
    {
        auto& rig = unit == Unit::headphones ? hp : tx;
        // Marked before the write, so an earlier message of the same name cannot satisfy the wait
        // below. Table tests send the same name several times in a row and depend on this.
        const auto from = rig.mark();
        EXPECT_TRUE(writeParameterControl(reading, sink)) << reading.tag;
        // The message crosses device threads, so its arrival is polled for and not expected right
        // after the call.
        EXPECT_TRUE(eventually([&] { return !rig.writesSince(from, name).empty(); })) << reading.tag << " " << name;
        const auto values = rig.writesSince(from, name);
        // A failed EXPECT does not stop the function, so an empty list can get here; back() on it
        // would be undefined.
        return values.empty() ? std::string("<none>") : values.back();
    }
};

// The toggle is the state the button has after the click, which is what the switches send.
ControlReading button(int tag, bool toggle = false, bool ctrl = false)
{
    ControlReading r;
    r.tag = tag;
    r.eventCode = buttonClicked;
    r.toggle = toggle;
    r.ctrlDown = ctrl;
    return r;
}

// The index is the position in the list and -1 means nothing is selected; the id is the option's
// own number. The connectivity box uses both, for example index 2 with id 3.
ControlReading combo(int tag, const std::string& text, int index = 0, int id = 1)
{
    ControlReading r;
    r.tag = tag;
    r.eventCode = comboBoxChanged;
    r.text = text;
    r.selectedIndex = index;
    r.selectedId = id;
    return r;
}

ControlReading slider(int tag, double value, int code = sliderValueChanged)
{
    ControlReading r;
    r.tag = tag;
    r.eventCode = code;
    r.value = value;
    return r;
}

// Gives all four bytes, zeros included, for comparison with writtenBytes: 256 becomes 00 01 00 00.
std::string uint32Bytes(uint32_t v)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &v, 4); // little-endian host, as the unit's wire form
    return bytes;
}

} // namespace

TEST(ControlEventDispatch, TagAndEventSelectTheAction)
{
    using A = ControlAction;
    const struct
    {
        // Neither the tag nor the code is enough alone: tag 76 does nothing on code 0 but selects
        // headphones on code 2, and tag 25 writes on code 8 but not on code 2. An index of -1
        // stands for no selected item.
        int tag, code, index;
        // With Ctrl held, tag 3 stores a target volume instead of recalling one.
        bool ctrl;
        ControlAction action;
    } cases[] = {
        {0, 0, -1, false, A::parameterWrite},
        {2, 0, -1, false, A::parameterWrite},
        {3, 0, -1, true, A::targetVolumeStore},
        {20, 0, -1, false, A::autoPairing},
        {29, 0, -1, false, A::buttonConfigReset},
        {41, 0, -1, true, A::manualUpdateHeadphones},
        {42, 0, -1, false, A::manualUpdateTransmitter},
        {43, 0, -1, false, A::factoryReset},
        {44, 0, -1, false, A::forcePairing},
        {45, 0, -1, false, A::autoCheckSetting},
        {46, 0, -1, false, A::usageDataSetting},
        {47, 0, -1, false, A::openPrivacyPolicy},
        {48, 0, -1, false, A::openRegistration},
        {49, 0, -1, false, A::openOnlineGuides},
        {50, 0, -1, false, A::checkForUpdates},
        {52, 0, -1, false, A::wirelessProfile},
        {53, 0, -1, false, A::openWirelessFaq},
        {54, 0, -1, false, A::openWirelessFaq},
        {77, 0, -1, false, A::scannerReset},
        {78, 0, -1, false, A::servicePanel},
        {63, 0, -1, false, A::sectionScroll},
        {68, 0, -1, false, A::sectionScroll},
        {75, 0, -1, false, A::openContactForm},
        {80, 0, -1, false, A::openEditor},
        {82, 0, -1, false, A::closeEditor},
        {83, 0, -1, false, A::resetEditor},
        {84, 0, -1, false, A::bandSwitch},
        {88, 0, -1, false, A::bandSwitch},
        // No action for the connections overview, the logo, tags above 88, unused codes.
        {69, 0, -1, false, A::none},
        {73, 0, -1, false, A::none},
        {74, 0, -1, false, A::none},
        {89, 0, -1, false, A::none},
        {76, 0, -1, false, A::none},
        {1, 0, -1, false, A::none},
        {55, 7, -1, false, A::none},
        {0, 1, -1, false, A::none},
        // Combo boxes, only with a selected item.
        {21, 2, 0, false, A::parameterWrite},
        {21, 2, -1, false, A::none},
        {23, 2, 1, false, A::wirelessConnectivity},
        {35, 2, 0, false, A::parameterWrite},
        {51, 2, 0, false, A::wirelessProfile},
        {76, 2, 0, false, A::selectHeadphones},
        {25, 2, 0, false, A::none},
        // Sliders and knobs, both codes alike.
        {1, 6, -1, false, A::parameterWrite},
        {25, 8, -1, false, A::parameterWrite},
        {55, 6, -1, false, A::parameterWrite},
        {56, 6, -1, false, A::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyControlEvent(c.tag, c.code, c.index, c.ctrl), c.action)
            << "tag " << c.tag << " code " << c.code;
}

TEST_F(ControlEventWrites, ButtonsWriteTheirMessage)
{
    // The rows share one pair of units and run in order. Tags 2 and 4 send their position, 0 and
    // 2, with the toggle off; a mix button that is switched off sends 0 and not its own number;
    // tag 18 is inverted, so switched on it sends "0".
    const struct
    {
        int tag;
        bool toggle;
        const char* name;
        const char* value;
    } cases[] = {
        {0, true, "/gap/lg", "1"},
        {2, false, "target_volume", "0"},
        {4, false, "target_volume", "2"},
        {5, true, "/gap/sound_profile", "-1"},
        {6, true, "/gap/sound_profile", "3"},
        {7, true, "/gap/sound_profile", "4"},
        {8, true, "/gap/sound_profile", "0"},
        {9, true, "/gap/sound_profile", "1"},
        {10, true, "/gap/sound_profile", "2"},
        {11, true, "/gap/mix", "1"},
        {13, true, "/gap/mix", "3"},
        {12, false, "/gap/mix", "0"},
        {15, true, "/gap/spatial", "1"},
        {16, true, "bt_discover", "1"},
        {17, false, "lock", "0"},
        {18, true, "vp_enable", "0"},
        {18, false, "vp_enable", "1"},
        {19, true, "auto_shutdown", "1"},
        {29, false, "button_config", "reset"},
        {56, true, "mute", "1"},
        {57, true, "dim", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(button(c.tag, c.toggle), Unit::headphones, c.name), c.value) << c.tag;
    // The whole table asks for one refresh of the assignment boxes, so the ordinary switches must
    // not trigger it.
    EXPECT_EQ(sink.buttonConfigRefreshes, 1);
}

// The display calls happen inside writeParameterControl, so nothing has to be waited for here.
TEST_F(ControlEventWrites, ImmediateDisplayFollowsTheUsersClick)
{
    writeParameterControl(button(0, true), sink);
    writeParameterControl(button(9, true), sink);
    writeParameterControl(button(14, true), sink);
    writeParameterControl(slider(1, 95.5), sink);
    writeParameterControl(button(16, true), sink);
    // Five writes but four displays: tag 16, the last one, is sent without being shown. ASSERT
    // stops here on a wrong count, since the lines below index the list.
    ASSERT_EQ(sink.shown.size(), 4u);
    EXPECT_EQ(sink.shown[0], (std::pair<int, ParamValue>{8, std::string("1")}));
    EXPECT_EQ(sink.shown[1], (std::pair<int, ParamValue>{7, std::string("1")}));
    // The first number is a parameter id, not a control tag: button 14 shows parameter 16 with the
    // value 4.
    EXPECT_EQ(sink.shown[2], (std::pair<int, ParamValue>{16, std::string("4")}));
    // The view gets the full text, while the unit's message holds just its first four characters.
    EXPECT_EQ(sink.shown[3], (std::pair<int, ParamValue>{9, std::string("95.500000")}));
}

TEST_F(ControlEventWrites, SlidersAndKnobsTruncate)
{
    // Decimals are cut off, not rounded: 99.9 is sent as 99.
    EXPECT_EQ(written(slider(55, 99.9), Unit::headphones, "gain"), "99");
    EXPECT_EQ(written(slider(55, 0.0, sliderDragEnded), Unit::headphones, "gain"), "0");
    // The 4-byte message keeps the start of "95.500000".
    EXPECT_EQ(written(slider(1, 95.5), Unit::headphones, "/gap/lg/thr"), "95.5");
    // The slider runs from -80 to 0 and is sent as 0 to 100: (-12.3 + 80) / 80 * 100 = 84.6, cut
    // to 84. The next two lines check both ends. This "gain" goes to the transmitter and is a
    // different setting from the headphones' one above.
    EXPECT_EQ(written(slider(25, -12.3), Unit::transmitter, "gain"), "84");
    EXPECT_EQ(written(slider(25, -80.0), Unit::transmitter, "gain"), "0");
    EXPECT_EQ(written(slider(25, 0.0), Unit::transmitter, "gain"), "100");
}

TEST_F(ControlEventWrites, ComboBoxesWriteTheOptionIdOrIndex)
{
    // The label is turned back into its number and sent as four raw bytes, hence writtenBytes.
    EXPECT_EQ(writtenBytes(combo(21, "48 kHz"), Unit::headphones, "usb_sample_rate"), uint32Bytes(48000));
    EXPECT_EQ(writtenBytes(combo(22, "256"), Unit::headphones, "usb_buffer_size"), uint32Bytes(256));
    // Sent as decimal text, unlike the rates and buffer sizes around it.
    EXPECT_EQ(written(combo(24, "USB", 1), Unit::transmitter, "mode"), "1");
    EXPECT_EQ(writtenBytes(combo(26, "96 kHz"), Unit::transmitter, "usb_sample_rate"), uint32Bytes(96000));
    EXPECT_EQ(writtenBytes(combo(27, "64"), Unit::transmitter, "usb_buffer_size"), uint32Bytes(64));
    // Any of the eight boxes sends boxes 30 to 33; unknown texts give 0.
    EXPECT_EQ(written(combo(35, "MUTE"), Unit::headphones, "button_config"), "[[12,3],[0,0]]");
}

TEST_F(ControlEventWrites, UnknownLabelsAndUnselectedBoxesWriteNothing)
{
    // A label without a known rate is dropped and not sent as 0.
    writeParameterControl(combo(21, "12 kHz"), sink);
    // The label is valid here, but index -1 means that nothing is selected.
    writeParameterControl(combo(22, "256", -1), sink);
    // No waiting is needed, because the sink records a request before it passes it on.
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(ControlEventWrites, CtrlClickStoresTheKnobAsTargetVolume)
{
    const auto from = hp.mark();
    // Tag 3 is the middle of the three volumes, so the knob's 74.6 replaces the 60 as 75 and its
    // neighbours keep their values.
    EXPECT_EQ(written(button(3, false, true), Unit::headphones, "target_volume_cfg"), "[50,75,100]");
    EXPECT_EQ(sink.volumes, (std::array<float, 3>{50.0f, 75.0f, 100.0f}));
    // An absent message can only be checked after giving it time to arrive. The name has to match
    // in full, or the "target_volume_cfg" written above would count as well.
    hp.middleware->waitForTicks(2, 2000);
    EXPECT_TRUE(hp.writesSince(from, "target_volume").empty());
}

TEST_F(ControlEventWrites, WirelessConnectivityWritesConfigexWaitsThenMode)
{
    const auto from = hp.mark();
    // Waiting for "mode", the later of the two messages, means that "configex" has already been
    // recorded when it is read below.
    EXPECT_EQ(written(combo(23, "Manual: Bluetooth", 2, 3), Unit::headphones, "mode"), "2");
    const auto configex = hp.writesSince(from, "configex");
    ASSERT_EQ(configex.size(), 1u);
    // Compared as C strings, so bytes after the first zero in the recorded message do not matter.
    EXPECT_STREQ(configex[0].c_str(), "{\"uwb_bt_auto\":0}");
    // The list holds the view calls alone, not the writes. A manual choice sets the link mode and
    // turns automatic switching off.
    EXPECT_EQ(sink.order, (std::vector<std::string>{"wait", "linkMode 2", "autoSwitch 0"}));

    sink.order.clear();
    const auto second = hp.mark();
    EXPECT_EQ(written(combo(23, "Automatic", 0, 1), Unit::headphones, "configex"), "{\"uwb_bt_auto\":1}");
    // The automatic choice leaves the link mode alone and sends no "mode", which the wait and the
    // check below confirm.
    EXPECT_EQ(sink.order, (std::vector<std::string>{"wait", "autoSwitch 1"}));
    hp.middleware->waitForTicks(2, 2000);
    EXPECT_TRUE(hp.writesSince(second, "mode").empty());
}

// (id, value) -> what the view's controls are told, recorded as lines.

#include "views/main/events/ParameterTables.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace main_view_events;
using norvik::kalvostar::IIRComputations::SoundProfile;

namespace
{

std::string b(bool v) { return v ? "1" : "0"; }

// Setters append one line per call, so comparing the list checks the arguments, the order and that
// nothing else was called. The two questions, transmitterInUse and fwUpdateCheckEnabled, are
// answered from fields and leave no line.
struct RecordingView : IParameterView
{
    void setAudioMode(int mode) override { add("audioMode " + std::to_string(mode)); }
    void setSignalVisible(bool visible) override { add("signal " + b(visible)); }
    void setLinkMode(int mode) override { add("linkMode " + std::to_string(mode)); }
    // Written as the three leading flags, the headphones mode, the transmitter flag and the
    // transmitter mode. "overview 010 0 1 4" would thus clear the transmitter links and update the
    // transmitter to mode 4.
    void refreshConnectionsOverview(bool a, bool c, bool d, int e, bool f, int g) override
    {
        add("overview " + b(a) + b(c) + b(d) + " " + std::to_string(e) + " " + b(f) + " " + std::to_string(g));
    }
    bool transmitterInUse() override { return transmitter; }
    void setVelvetairConnected(bool connected) override { add("velvetair " + b(connected)); }
    void setUwbConfigEntry(int entry) override { add("uwbEntry " + std::to_string(entry)); }
    void setUwbRegionValue(int value) override { add("uwbRegion " + std::to_string(value)); }
    void selectProfileSlot(int slot) override { add("profile " + std::to_string(slot)); }
    void setSwitch(int tag, bool on) override { add("switch " + std::to_string(tag) + " " + b(on)); }
    void setThresholdShown(bool shown) override { add("thresholdShown " + b(shown)); }
    void setOutputThreshold(float threshold) override { add("threshold " + num(threshold)); }
    void setSliderUnlessHeld(int tag, double value) override
    {
        add("slider " + std::to_string(tag) + " " + num(value));
    }
    void setTargetVolumes(const std::array<float, 3>& v) override
    {
        add("targets " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]));
    }
    void setStudioMonitorsOffered(bool offered) override { add("studioOffered " + b(offered)); }
    void setStudioOverlay(bool shown) override { add("studioOverlay " + b(shown)); }
    bool fwUpdateCheckEnabled() override { return fwCheck; }
    void setHeadphonesUpdateRequired() override { add("updateRequired"); }
    void setBluetoothPairing(bool on) override { add("btPairing " + b(on)); }
    void setBluetoothConnected(bool connected) override { add("btConnected " + b(connected)); }
    void selectComboItemByText(int tag, const std::string& text) override
    {
        add("comboText " + std::to_string(tag) + " " + text);
    }
    void selectComboIndex(int tag, int index) override
    {
        add("comboIndex " + std::to_string(tag) + " " + std::to_string(index));
    }
    void setBoomMicrophoneStatus(bool connected) override { add("boom " + b(connected)); }
    void setVolumeKnob(double value) override { add("knob " + num(value)); }
    void forgetHeadphones() override { add("forget"); }
    void writeHeadphonesParameter(int id, const ParamValue& value) override
    {
        // Throws if the value is not text, so a write of another kind fails the test.
        add("write " + std::to_string(id) + " " + std::get<std::string>(value));
    }
    void setAutoSwitch(bool on) override { add("autoSwitch " + b(on)); }
    void applyCustomProfile(int slot, const SoundProfile& profile) override
    {
        // Records the frequency of the second band alone, enough to show that the profile was
        // parsed and which slot it went to.
        add("customProfile " + std::to_string(slot) + " " + num(profile[1].frequency));
    }

    // Stream output drops trailing zeros, so 95.5 stays "95.5"; std::to_string would give
    // "95.500000".
    static std::string num(double v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }
    void add(const std::string& line) { lines.push_back(line); }

    bool transmitter = false;
    bool fwCheck = true;
    std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

// Clears the lines but keeps the view's settings and the link, so a test can send several values
// in a row and see how earlier ones affect later ones.
Lines run(int id, const ParamValue& value, RecordingView& view, LinkState& link)
{
    view.lines.clear();
    applyParameter(id, value, link, view);
    return view.lines;
}

// Starts from a new view and an unconnected link, for values that need no history.
Lines run(int id, const ParamValue& value, bool transmitter = false)
{
    RecordingView view;
    view.transmitter = transmitter;
    LinkState link;
    return run(id, value, view, link);
}

// Makes the string kind explicit and does not leave the choice to the conversion of a char
// pointer.
ParamValue text(const char* t) { return std::string(t); }

} // namespace

TEST(ParameterTables, NumberParametersSetTheirControls)
{
    // Id 0 is given as text and as a float because both kinds must read alike. Id 18 is inverted,
    // as it is when the button writes it. Id 23 maps 0 to 100 back onto the slider's -80 to 0: 25
    // * 0.8 - 80 = -60. Rows with an empty list are ids that must not touch the view.
    const struct
    {
        int id;
        ParamValue value;
        Lines lines;
    } cases[] = {
        {0, text("1"), {"audioMode 1", "signal 1", "overview 001 1 0 1", "linkMode 1"}},
        {0, 2.0f, {"audioMode 2", "signal 0", "overview 001 2 0 1", "linkMode 2"}},
        {5, text("17"), {"uwbRegion 17"}},
        {8, text("1"), {"switch 0 1", "thresholdShown 1"}},
        {9, text("95.5"), {"slider 1 95.5", "threshold 95.5"}},
        {13, text("0"), {"switch 16 0", "btPairing 0"}},
        {15, text("1"), {"btConnected 1"}},
        {17, text("1"), {"switch 17 1"}},
        {18, text("1"), {"switch 18 0"}},
        {19, text("0"), {"switch 19 0"}},
        {22, text("1"), {"comboIndex 24 1", "overview 000 0 1 1"}},
        {23, text("25"), {"slider 25 -60"}},
        {28, 1.0f, {"boom 1"}},
        {30, 0.0f, {"switch 39 0"}},
        {32, text("42"), {"knob 42"}},
        {32, text("junk"), {"knob 0"}},
        {33, text("1"), {"switch 56 1"}},
        {34, text("0"), {"switch 57 0"}},
        // The factory reset's power-off report: an int32 0.
        {37, int32_t{0}, {"forget"}},
        {6, text("1"), {}},
        {10, text("1"), {}},
        {39, text("1"), {}},
        {45, text("[1,2,3,4,5]"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.id, c.value), c.lines) << c.id;
}

TEST(ParameterTables, SoundProfileAndMixActAsRadioGroups)
{
    EXPECT_EQ(run(7, text("-1")), Lines{"profile 0"});
    EXPECT_EQ(run(7, text("4")), Lines{"profile 2"});
    EXPECT_EQ(run(7, text("0")), Lines{"profile 3"});
    // A value without a slot makes no call, so the selected button stays.
    EXPECT_EQ(run(7, text("5")), Lines{});
    // The four switches are set one by one with no notification, so the old one has to be turned
    // off explicitly.
    EXPECT_EQ(run(16, text("0")), (Lines{"switch 11 0", "switch 12 0", "switch 13 0", "switch 14 0"}));
    EXPECT_EQ(run(16, text("2.6")), (Lines{"switch 11 0", "switch 12 0", "switch 13 1", "switch 14 0"}));
}

TEST(ParameterTables, TextParametersAreReadWithoutThrowing)
{
    EXPECT_EQ(run(11, text("[50.5,75,100]")), Lines{"targets 50.5 75 100"});
    // A wrong count is shown as three zeros; it does not leave the old volumes in place.
    EXPECT_EQ(run(11, text("[50,75]")), Lines{"targets 0 0 0"});
    // The entry is the fifth number, here 30.
    EXPECT_EQ(run(4, text("[3,9,5,1,30]")), Lines{"uwbEntry 30"});
    EXPECT_EQ(run(4, text("[3,9,5,1]")), Lines{"uwbEntry 0"});
    // One unreadable item is enough for entry 0, although the 30 is still there.
    EXPECT_EQ(run(4, text("[3,x,5,1,30]")), Lines{"uwbEntry 0"});
    EXPECT_EQ(run(4, text("garbage")), Lines{"uwbEntry 0"});
    EXPECT_EQ(run(14, text("{\"a2dp_conn\":1}")), Lines{"btConnected 1"});
    EXPECT_EQ(run(14, text("{")), Lines{"btConnected 0"});
    // The ids become labels in the order of boxes 30 to 33; 0 is "No event".
    EXPECT_EQ(run(27, text("[[12,3],[0,17]]")),
              (Lines{"comboText 30 Sound profile: custom 1", "comboText 31 Swap LR", "comboText 32 No event",
                     "comboText 33 Cycle between custom profiles"}));
    // With a wrong number of ids no box is touched, not even those whose id could be read.
    EXPECT_EQ(run(27, text("[[1,2],[3]]")), Lines{});
    EXPECT_EQ(run(27, text("[[1,2],[3,4,5]]")), Lines{});
    // Id 40 belongs to slot 3, and 700 is the frequency of the second band.
    EXPECT_EQ(run(40, text("[[100.00,0.00,1.00,8,1],[700.00,0.00,1.00,5,1],[1000.00,0.00,1.00,5,1],"
                           "[4000.00,0.00,1.00,5,1],[10000.00,0.00,1.00,9,1]]")),
              Lines{"customProfile 3 700"});
    // An unreadable profile still leads to one call; what it contains is not checked.
    EXPECT_EQ(run(42, text("\xff junk")).size(), 1u);
    // A value of the wrong kind for a text id changes nothing.
    EXPECT_EQ(run(4, 3.0f), Lines{});
    EXPECT_EQ(run(27, 3.0f), Lines{});
}

TEST(ParameterTables, UnsignedParametersSelectTheirBoxByLabel)
{
    EXPECT_EQ(run(20, uint32_t{48000}), Lines{"comboText 21 48 kHz"});
    EXPECT_EQ(run(21, uint32_t{256}), Lines{"comboText 22 256"});
    EXPECT_EQ(run(24, uint32_t{96000}), Lines{"comboText 26 96 kHz"});
    EXPECT_EQ(run(25, uint32_t{2048}), Lines{"comboText 27 2048"});
    // An unknown rate still reaches the box, with an empty label; the trailing space in the line
    // is the separator before it.
    EXPECT_EQ(run(20, uint32_t{12345}), Lines{"comboText 21 "});
    EXPECT_EQ(run(20, uint32_t{0xFFFFFFFF}), Lines{"comboText 21 "});
    // The value must have the unsigned kind: the same number as text is ignored.
    EXPECT_EQ(run(20, text("48000")), Lines{});
}

TEST(ParameterTables, SpatialTextsNeverThrow)
{
    EXPECT_EQ(run(12, text("1")), (Lines{"studioOffered 1", "switch 15 1", "studioOverlay 1"}));
    EXPECT_EQ(run(12, text("0")), (Lines{"studioOffered 1", "switch 15 0", "studioOverlay 0"}));
    // -1 withdraws the row and, with the update check enabled, also reports that the headphones
    // need an update.
    EXPECT_EQ(run(12, text("-1")), (Lines{"studioOffered 0", "switch 15 0", "studioOverlay 0", "updateRequired"}));
    // Not an integer, or out of range: the row stays as it is.
    EXPECT_EQ(run(12, text("")), Lines{});
    EXPECT_EQ(run(12, text("x1")), Lines{});
    EXPECT_EQ(run(12, text("99999999999")), Lines{});

    RecordingView view;
    // With the check off the row is still withdrawn, but no update is reported.
    view.fwCheck = false;
    LinkState link;
    EXPECT_EQ(run(12, text("-1"), view, link), (Lines{"studioOffered 0", "switch 15 0", "studioOverlay 0"}));
}

TEST(ParameterTables, WirelessStatusAndLinkState)
{
    RecordingView view;
    LinkState link;
    // A mode from before the connection; it has to appear once the link is up.
    link.remoteMode = 4;
    // The text is cut before its closing brace and still counts as connected.
    EXPECT_EQ(run(2, text("{\"conn\":1"), view, link), (Lines{"overview 000 0 1 4", "velvetair 1"}));
    EXPECT_TRUE(link.linkConnected);

    // A null "conn" ends the connection without refreshing the overview, unlike the plain 0
    // further down.
    EXPECT_EQ(run(2, text("{\"conn\":null}"), view, link), Lines{"velvetair 0"});
    EXPECT_FALSE(link.linkConnected);

    EXPECT_EQ(run(2, text(""), view, link), Lines{});

    // Not connected, no transmitter in use: the transmitter side is cleared.
    EXPECT_EQ(run(3, text("0"), view, link), (Lines{"overview 010 0 1 0", "velvetair 0"}));
    view.transmitter = true;
    // With a transmitter in use its side of the overview is left alone, and just the connection
    // mark goes off.
    EXPECT_EQ(run(3, text("0"), view, link), Lines{"velvetair 0"});
    // While the link is down a mode makes no call on the view; it waits in the link state.
    EXPECT_EQ(run(1, text("4"), view, link), Lines{});
    EXPECT_EQ(link.remoteMode, 4);
    // Connecting brings out the stored mode 4. From then on a new mode is shown at once, as the
    // next line checks.
    EXPECT_EQ(run(3, text("1"), view, link), (Lines{"overview 000 0 1 4", "velvetair 1"}));
    EXPECT_EQ(run(1, text("1"), view, link), Lines{"overview 000 0 1 1"});
}

TEST(ParameterTables, ConfigexWithoutTheFlagIsWrittenButAnUnreadableOneIsNot)
{
    EXPECT_EQ(run(38, text("{\"uwb_bt_auto\":1}")), Lines{"autoSwitch 1"});
    // A missing flag is settled as off: the default is written to the unit first and then shown.
    EXPECT_EQ(run(38, text("{}")), (Lines{"write 38 {\"uwb_bt_auto\":0}", "autoSwitch 0"}));
    // The text written holds the flag alone; the unit's other field is not repeated in it.
    EXPECT_EQ(run(38, text("{\"other\":3}")), (Lines{"write 38 {\"uwb_bt_auto\":0}", "autoSwitch 0"}));
    // Cut, empty or garbage: the unit's setting is unknown and stays as it is.
    EXPECT_EQ(run(38, text("{\"uwb_bt_auto\":1,\"x")), Lines{});
    EXPECT_EQ(run(38, text("")), Lines{});
    EXPECT_EQ(run(38, text("\x01\x02")), Lines{});
}

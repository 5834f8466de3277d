/*
 * Drives a fully built settings page through its public methods and checks what its controls then
 * show. The fixture builds the page with a recording listener, a store in a temporary file and
 * numbered tooltips, so a test can tell by text such as "tip47" which tooltip was chosen. Device
 * units are put together from fake transport halves and passed to the connect methods. Many tests
 * run a table of cases on one page, so later rows start from the state the earlier ones left.
 * Several end by checking that values pushed in from code raised no events.
 */
#include "views/settings/SettingsMainArea.h"
#include "fake-device/FakeKalvostarDevice.h"
#include "files/KnownDevicesStore.h"
#include "ui/tables/OptionTables.h"
#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::KalvostarDevice;
using norvik::testing::FakeKalvostarDevice;
using Link = ConnectionsOverviewGraph::Link;

namespace
{

// Keeps events in order of arrival as pairs of tag and event code. Code 0 is a click; clicks()
// filters for it because controls report other codes too, which some tests must tolerate.
struct RecordingListener : NVControlsListener
{
    void controlEvent(NVControlBase* control, int eventCode) override { events.push_back({control->tag, eventCode}); }
    std::vector<int> clicks() const
    {
        std::vector<int> tags;
        for (const auto& e : events)
            if (e.second == 0)
                tags.push_back(e.first);
        return tags;
    }
    std::vector<std::pair<int, int>> events;
};

// Builds one transport side of a device. Both sides of a unit get the same address, serial number
// and region, so they describe one device.
std::shared_ptr<FakeKalvostarDevice> half(int kind, int type, const std::string& id, int region)
{
    auto t = std::make_shared<FakeKalvostarDevice>(type);
    t->transportKind = kind;
    t->bleAddress = id;
    t->serialNumber = "SN123";
    t->region = region;
    return t;
}

// transport 1 BLE, 2 USB, 3 both.
std::shared_ptr<KalvostarDevice> makeUnit(int type, int transport, const std::string& id = "AA:BB:CC:DD:EE:FF",
                                          int region = 1)
{
    // The first half is USB only for transport 2. Transport 3 starts with the BLE half like
    // transport 1 and gets its USB half added below.
    auto unit = std::make_shared<KalvostarDevice>(
        half(transport == 2 ? IKalvostarDevice::usbTransport : IKalvostarDevice::bleTransport, type, id, region));
    if (transport == 3)
        unit->setUSBDevice(half(IKalvostarDevice::usbTransport, type, id, region));
    return unit;
}

class PageTest : public ::testing::Test
{
protected:
    // The order matters. Images are loaded first because profile buttons take their size from
    // their pictures when built, and the store is set before the content that may consult it.
    // layoutCategories has to follow setBounds, since the page's resized is empty.
    PageTest()
    {
        images.loadPendingImages();
        page.setKnownDevicesStore(&store);
        page.initContent();
        page.setBounds(0, 0, 772, 547);
        page.layoutCategories();
    }

    // Every tagged control under the page, by tag.
    std::multimap<int, juce::Component*> taggedControls()
    {
        // A multimap keeps a second control with the same tag, so a duplicate shows up as a count
        // of 2 instead of vanishing.
        std::multimap<int, juce::Component*> found;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(juce::Component&)> walk = [&](juce::Component& c)
        {
            // NVControlBase is not a juce::Component but a second base class next to it, so only a
            // dynamic cast gets from one to the other. The walk goes on below a tagged control,
            // which is how it finds the edit buttons inside the profile buttons.
            if (auto* tagged = dynamic_cast<NVControlBase*>(&c))
                found.insert({tagged->tag, &c});
            for (auto* child : c.getChildren())
                walk(*child);
        };
        walk(page);
        return found;
    }

    // Members are destroyed in reverse order, so the page goes first, while the look and feel,
    // store, images and listener it refers to still exist. The temporary file comes before the
    // store that is opened on it.
    view_testing::DefaultLookAndFeel lookAndFeel;
    juce::TemporaryFile knownDevicesFile{".json"};
    KnownDevicesStore store{knownDevicesFile.getFile()};
    MRImagesContainer images;
    RecordingListener listener;
    SettingsMainArea page{images, &listener, view_testing::numberedTooltip};
};

} // namespace

TEST_F(PageTest, EveryControlCarriesItsTag)
{
    const auto found = taggedControls();
    std::set<int> expected;
    // Tags 0 to 37, 39, 41 to 54 and 79 to 81 make 56 expected tags. Tags outside this set, such
    // as 38 and 40, are not checked.
    for (int tag = 0; tag <= 37; ++tag)
        expected.insert(tag);
    expected.insert(39);
    for (int tag = 41; tag <= 54; ++tag)
        expected.insert(tag);
    expected.insert({79, 80, 81});
    for (int tag : expected)
        EXPECT_EQ(found.count(tag), 1u) << "tag " << tag;

    // The cast picks the tagged base out of a class that is also a JUCE button. The number is
    // written out so that renumbering the enum makes the test fail.
    EXPECT_EQ(dynamic_cast<NVControlBase*>(&page.learnMoreLink)->tag, 47);
    EXPECT_EQ(page.getSectionTitles(), juce::StringArray({"Headphones", "Transmitter", "Connections overview",
                                                          "Buttons assignments", "Boom microphone", "Settings"}));
    // Edit buttons sit inside their profile buttons, 4 pixels from the top right.
    for (int i = 0; i < 3; ++i)
    {
        auto& edit = *page.editButtons[static_cast<size_t>(i)];
        // The first three profile buttons have no edit button, hence the offset: edit button 0
        // belongs to profile button 3.
        auto& owner = *page.profileButtons[static_cast<size_t>(3 + i)];
        EXPECT_EQ(edit.getParentComponent(), &owner);
        EXPECT_EQ(edit.getRight(), owner.getWidth() - 4);
        EXPECT_EQ(edit.getY(), 4);
    }
}

TEST_F(PageTest, KeyboardFocusIsOffForTheListedButtons)
{
    for (auto* b : std::initializer_list<juce::Button*>{&page.loudnessGuardSwitch, &page.targetB, &page.swapButton,
                                                        &page.pairingSwitch, &page.autoPairSwitch,
                                                        &page.checkUpdatesButton, &page.multiUnitHelp})
        EXPECT_FALSE(b->getWantsKeyboardFocus()) << b->getButtonText();
    // These two are plain on/off buttons without the LeftClickOnly wrapper, and they keep JUCE's
    // default of accepting focus.
    EXPECT_TRUE(page.fallbackSwitch.getWantsKeyboardFocus());
    EXPECT_TRUE(page.boomMuteSwitch.getWantsKeyboardFocus());
}

TEST_F(PageTest, CategoriesStackWithoutGapsTwelvePixelsNarrowerThanThePage)
{
    // Running bottom edge of the stack. After the loop it holds the height of the whole page,
    // which the checks after hiding compare against.
    int y = 0;
    for (int i = 0; i < SettingsMainArea::categoryCount; ++i)
    {
        auto& category = page.getCategory(i);
        EXPECT_EQ(category.getY(), y) << i;
        // The page is 772 wide and 12 pixels stay free: 772 - 12 = 760.
        EXPECT_EQ(category.getWidth(), 760) << i;
        EXPECT_EQ(page.getCategoryY(i), y);
        y += category.getHeight();
    }
    EXPECT_EQ(page.getHeight(), y);
    EXPECT_EQ(page.getCategory(0).getFirstInPage(), 1);
    EXPECT_EQ(page.getCategory(1).getFirstInPage(), 0);

    const int boomHeight = page.getCategory(SettingsMainArea::boomMicrophoneCategory).getHeight();
    // Holds the height of the transmitter category in pixels, not a number of rows.
    const int rowsBefore = page.getCategory(SettingsMainArea::transmitterCategory).getHeight();
    page.hideBoomMicrophoneCategory();
    page.hideFallbackModeRow();
    EXPECT_FALSE(page.isCategoryVisible(SettingsMainArea::boomMicrophoneCategory));
    EXPECT_TRUE(page.isCategoryVisible(SettingsMainArea::settingsCategory));
    // Index 6 is categoryCount, the first one past the end; it and -1 must be answered with false,
    // not looked up.
    EXPECT_FALSE(page.isCategoryVisible(6));
    EXPECT_FALSE(page.isCategoryVisible(-1));
    // Hiding the fallback row takes 41 pixels from its category, and both hide calls lay the page
    // out again without a call to layoutCategories.
    EXPECT_EQ(page.getCategory(SettingsMainArea::transmitterCategory).getHeight(), rowsBefore - 41);
    EXPECT_EQ(page.getHeight(), y - boomHeight - 41);
    // With category 4 hidden, category 5 moves up to the bottom of category 3 but keeps its index.
    EXPECT_EQ(page.getCategoryY(5), page.getCategory(3).getBottom());
    EXPECT_EQ(page.getCategoryY(6), 0);
    EXPECT_EQ(page.getCategoryY(-1), 0);
}

// A category owns its top edge but not its bottom edge: one pixel above the transmitter still
// belongs to category 0. Below the last category and above the page the answer falls back to 0.
// Settings is reported as 5 although only five categories are visible.
TEST_F(PageTest, HitTestingFindsTheVisibleCategoryUnderAY)
{
    page.hideBoomMicrophoneCategory();
    struct Case
    {
        int y, index;
    };
    const auto& settings = page.getCategory(SettingsMainArea::settingsCategory);
    const auto& transmitter = page.getCategory(SettingsMainArea::transmitterCategory);
    for (const auto& c : std::vector<Case>{{0, 0},
                                           {transmitter.getY() - 1, 0},
                                           {transmitter.getY(), 1},
                                           {settings.getY(), 5},
                                           {settings.getBottom() - 1, 5},
                                           {settings.getBottom(), 0},
                                           {-5, 0}})
        EXPECT_EQ(page.getCategoryIndexAt(c.y), c.index) << c.y;
}

TEST_F(PageTest, MultiUnitAndWirelessProfileEnablingByConnectionAndRegion)
{
    struct Case
    {
        bool headphones, transmitter;
        int mode, region, uwbValue;
        bool switchEnabled, boxEnabled;
        const char* boxText;
        const char* switchTip;
        const char* boxTip;
    };
    const char* defaultProfile = "Default (best for most setups)";
    const char* extended = "Extended range (6 GHz Wi-Fi may interfere)";
    // The switch depends on connection and audio mode; the profile box also needs a region that
    // offers a choice. Region 1 keeps the box disabled on its default entry, and region 7 has no
    // entry at all, so the text is empty. In region 2 only the value 7 leads to the extended range
    // entry here.
    const std::vector<Case> cases = {
        {true, true, 1, 2, 19, true, true, defaultProfile, "tip47", "tip46"},
        {true, true, 1, 2, 7, true, true, extended, "tip47", "tip46"},
        {true, true, 1, 2, 0, true, true, defaultProfile, "tip47", "tip46"},
        {true, true, 1, 1, 17, true, false, defaultProfile, "tip47", "tip46"},
        {true, true, 2, 2, 19, false, false, defaultProfile, "tip48", "tip48"},
        {true, false, 1, 2, 19, false, false, defaultProfile, "tip48", "tip48"},
        {true, true, 1, 7, 19, true, false, "", "tip47", "tip46"},
    };
    const auto transmitter = makeUnit(IKalvostarDevice::NVTX, 2, "TX");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " region " + std::to_string(c.region) + " value " +
                     std::to_string(c.uwbValue));
        // Both units are detached first so that no case inherits a connection from the one before.
        // Detaching also sets the region value to 0, which is why the mode and value are pushed in
        // after connecting.
        page.headphonesDisconnected();
        page.transmitterDisconnected();
        if (c.headphones)
            page.headphonesConnected(makeUnit(IKalvostarDevice::NVH, 1, "HP", c.region));
        if (c.transmitter)
            page.transmitterConnected(transmitter);
        page.setAudioMode(c.mode);
        page.setUwbRegionValue(c.uwbValue);
        EXPECT_EQ(page.getRegion(), c.region);
        EXPECT_EQ(page.multiUnitSwitch.isEnabled(), c.switchEnabled);
        EXPECT_EQ(page.wirelessProfileBox.isEnabled(), c.boxEnabled);
        EXPECT_EQ(page.wirelessProfileBox.getText(), c.boxText);
        EXPECT_EQ(page.multiUnitSwitch.getTooltip(), c.switchTip);
        EXPECT_EQ(page.wirelessProfileBox.getTooltip(), c.boxTip);
    }
    // Relies on the last case being region 7; a case added behind it would change the number of
    // items.
    EXPECT_EQ(page.wirelessProfileBox.getNumItems(), 0);
}

TEST_F(PageTest, MultiUnitSwitchFollowsRegionValueAndConfigEntry)
{
    page.headphonesConnected(makeUnit(IKalvostarDevice::NVH, 1, "HP", 2));
    page.setUwbRegionValue(19);
    // The entry is stored but the switch must not move yet. The same entry with refresh true then
    // turns it on, which shows that 30 means on in region 2 with value 19, and 37 turns it off
    // again.
    page.setUwbConfigEntry(30, false);
    EXPECT_FALSE(page.multiUnitSwitch.getToggleState());
    page.setUwbConfigEntry(30, true);
    EXPECT_TRUE(page.multiUnitSwitch.getToggleState());
    page.setUwbConfigEntry(37, true);
    EXPECT_FALSE(page.multiUnitSwitch.getToggleState());
    // The main view hears user input through this listener, so a switch moved from code must stay
    // silent or it would look like a click.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(PageTest, AudioModeSetsLabelsAndWhatCanBeUsed)
{
    struct Case
    {
        int mode;
        const char* label;
        bool boxEnabled, pairingEnabled;
        const char* pairingTip;
    };
    // The connectivity box needs mode 1 or 2, the pairing switch mode 2 alone. Mode 5 is the start
    // value and 9 is not a known mode; both must give an empty label and disable everything
    // checked here.
    for (const auto& c : std::vector<Case>{{0, "Analog", false, false, "tip15"},
                                           {1, "Velvetair", true, false, "tip15"},
                                           {2, "Bluetooth", true, true, "tip14"},
                                           {3, "DMIC", false, false, "tip15"},
                                           {4, "USB", false, false, "tip15"},
                                           {5, "", false, false, "tip15"},
                                           {9, "", false, false, "tip15"}})
    {
        page.setAudioMode(c.mode);
        EXPECT_EQ(page.audioConnectionLabel.getText(), c.label) << c.mode;
        EXPECT_EQ(page.connectivityBox.isEnabled(), c.boxEnabled) << c.mode;
        EXPECT_EQ(page.pairingSwitch.isEnabled(), c.pairingEnabled) << c.mode;
        EXPECT_EQ(page.pairingSwitch.getTooltip(), c.pairingTip) << c.mode;
    }
}

TEST_F(PageTest, ConnectionStatusByModeAndLinkFlags)
{
    struct Case
    {
        int mode;
        bool velvetair, pairing, bluetooth;
        const char* text;
    };
    // The flags that do not matter for a mode are set against the expected result. Mode 1 reads
    // "Disconnected" although pairing and Bluetooth are on, and mode 2 does so although Velvetair
    // is connected. With both Bluetooth flags on, pairing wins. Modes 3 and 5 stay empty with all
    // flags set.
    for (const auto& c : std::vector<Case>{{0, false, false, false, "Connected"},
                                           {4, false, false, false, "Connected"},
                                           {1, true, false, false, "Connected"},
                                           {1, false, true, true, "Disconnected"},
                                           {2, false, true, true, "Pairing..."},
                                           {2, false, false, true, "Connected"},
                                           {2, true, false, false, "Disconnected"},
                                           {3, true, true, true, ""},
                                           {5, true, true, true, ""}})
    {
        page.setVelvetairConnected(c.velvetair);
        page.setBluetoothPairing(c.pairing);
        page.setBluetoothConnected(c.bluetooth);
        page.setAudioMode(c.mode);
        EXPECT_EQ(page.audioStatusLabel.getText(), c.text) << c.mode;
    }
}

TEST_F(PageTest, WirelessConnectivityFollowsLinkModeAndAutomaticSwitch)
{
    struct Case
    {
        int linkMode;
        bool automatic;
        bool enabled;
        int selected;
        const char* tip;
    };
    // The order of the rows matters: the last two expect item 3 because the row before them
    // selected it, and a link mode of 0 or 5 disables the box without touching the selection.
    for (const auto& c : std::vector<Case>{{1, true, true, 1, "tip16"},
                                           {1, false, true, 2, "tip16"},
                                           {2, false, true, 3, "tip16"},
                                           {0, false, false, 3, "tip17"},
                                           {5, true, false, 3, "tip17"}})
    {
        page.setAutoSwitch(c.automatic);
        page.setLinkMode(c.linkMode);
        EXPECT_EQ(page.connectivityBox.isEnabled(), c.enabled) << c.linkMode;
        EXPECT_EQ(page.connectivityBox.getSelectedId(), c.selected) << c.linkMode;
        EXPECT_EQ(page.connectivityBox.getTooltip(), c.tip) << c.linkMode;
    }
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(PageTest, TargetVolumeTextsRoundHalvesUp)
{
    // 49.5 covers the half that rounds up to 50, and -0.7 must read 0% without a minus sign. The
    // stored values are checked afterwards to show that rounding affects the texts alone.
    page.setTargetVolumes(49.5f, -0.7f, 100.0f);
    EXPECT_EQ(page.targetA.getOnText(), "A (50%)");
    EXPECT_EQ(page.targetA.getOffText(), "A (50%)");
    EXPECT_EQ(page.targetB.getOnText(), "B (0%)");
    EXPECT_EQ(page.targetC.getOffText(), "C (100%)");
    const auto stored = page.getTargetVolumes();
    EXPECT_FLOAT_EQ(stored[0], 49.5f);
    EXPECT_FLOAT_EQ(stored[1], -0.7f);
}

TEST_F(PageTest, AnalogLevelConvertsBetweenPercentAndDecibels)
{
    // The two ends fix the line, 80 dB over 100 percent. The last check lies between them: (-12 +
    // 80) / 80 = 0.85, so 85%.
    EXPECT_DOUBLE_EQ(SettingsMainArea::convertAnalogLevel(100.0, true), 0.0);
    EXPECT_DOUBLE_EQ(SettingsMainArea::convertAnalogLevel(0.0, true), -80.0);
    EXPECT_DOUBLE_EQ(SettingsMainArea::convertAnalogLevel(-80.0, false), 0.0);
    EXPECT_DOUBLE_EQ(SettingsMainArea::convertAnalogLevel(-12.0, false), 85.0);
}

TEST_F(PageTest, AttachedHeadphonesFillTheirRows)
{
    KnownDeviceRecord record;
    // The same address as the unit attached below, since the page finds the record, and with it
    // the automatic connection setting, by address.
    record.win_bt_mac_addr = "AA:BB:CC:DD:EE:FF";
    record.device_type = 0;
    store.updateDevice(record);
    store.setAutoConnect("AA:BB:CC:DD:EE:FF", true);

    // Transport 3 includes USB, so the sample rate and buffer size rows appear; the BLE unit
    // attached next hides them again. The label shows the last five characters of the address.
    page.headphonesConnected(makeUnit(IKalvostarDevice::NVH, 3, "AA:BB:CC:DD:EE:FF", 2));
    EXPECT_TRUE(page.autoPairSwitch.getToggleState());
    EXPECT_EQ(page.autoPairRow.getLabel().getText(), "Automatic pairing with this computer (EE:FF)");
    EXPECT_EQ(page.headphonesVersionRow.getLabel().getText(), "NORVIK NVH - SN: SN123 - Region: 2 (NA)");
    EXPECT_TRUE(page.hpSampleRateRow.isVisible());
    EXPECT_TRUE(page.hpBufferSizeRow.isVisible());
    EXPECT_TRUE(page.isHeadphonesConnected());

    // Replaces the first unit without a disconnect in between. The store has no record of this
    // address, so the switch has to go off, and the address is just five characters long and
    // appears whole.
    page.headphonesConnected(makeUnit(IKalvostarDevice::NVH, 1, "AB:CD", 1));
    EXPECT_FALSE(page.autoPairSwitch.getToggleState());
    EXPECT_EQ(page.autoPairRow.getLabel().getText(), "Automatic pairing with this computer (AB:CD)");
    EXPECT_FALSE(page.hpSampleRateRow.isVisible());
    EXPECT_TRUE(listener.events.empty());

    page.transmitterConnected(makeUnit(IKalvostarDevice::NVTX, 2, "TX-1", 3));
    EXPECT_EQ(page.transmitterVersionRow.getLabel().getText(), "NORVIK NV TX - SN: SN123 - Region: 3 (JPN/KR)");
    EXPECT_TRUE(page.txSampleRateRow.isVisible());
    page.transmitterDisconnected();
    EXPECT_EQ(page.transmitterVersionRow.getLabel().getText(), "NORVIK NV TX Transmitter");
    // The transmitter's row stays visible after it is gone, unlike the headphones' row.
    EXPECT_TRUE(page.txSampleRateRow.isVisible());
}

TEST_F(PageTest, DetachedHeadphonesPutTheRowsBack)
{
    // The steps up to the disconnect move the controls away from their resting state, so that each
    // check afterwards can tell a reset from a value that was never changed.
    page.headphonesConnected(makeUnit(IKalvostarDevice::NVH, 2, "AA:BB:CC:DD:EE:FF", 2));
    page.setAudioMode(2);
    page.pairingSwitch.setToggleState(true, juce::dontSendNotification);
    page.lockSwitch.setToggleState(true, juce::dontSendNotification);
    page.studioRow.studioSwitch.setToggleState(true, juce::dontSendNotification);
    page.studioRow.setEnabled(false);
    page.fillButtonActionBoxes(false, false);
    auto& box = page.assignmentsArea.getBox(31);
    box.setSelectedItemIndex(4, juce::dontSendNotification);
    page.profileButtons[2]->setToggleState(true, juce::dontSendNotification);
    // Lets notifications that are still queued arrive before the list is cleared; otherwise they
    // would be counted as events of the disconnect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    listener.events.clear();

    page.headphonesDisconnected();
    EXPECT_FALSE(page.isHeadphonesConnected());
    EXPECT_FALSE(page.hpSampleRateRow.isVisible());
    EXPECT_EQ(page.headphonesVersionRow.getLabel().getText(), "NORVIK NVH Wireless Studio Headphones");
    EXPECT_EQ(page.autoPairRow.getLabel().getText(), SettingsMainArea::autoPairingBaseText);
    EXPECT_FALSE(page.pairingSwitch.getToggleState());
    EXPECT_FALSE(page.pairingSwitch.isEnabled());
    EXPECT_FALSE(page.lockSwitch.getToggleState());
    EXPECT_EQ(page.audioStatusLabel.getText(), "");
    EXPECT_EQ(page.audioConnectionLabel.getText(), "");
    EXPECT_FALSE(page.studioRow.studioSwitch.getToggleState());
    EXPECT_TRUE(page.studioRow.isEnabled());
    EXPECT_FALSE(page.profileButtons[2]->getToggleState());
    EXPECT_EQ(box.getSelectedItemIndex(), 0);
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        if (box.getItemText(i) == "Virtual studio monitors")
        {
            // isItemEnabled takes an item id, not a position, so the index is translated first.
            // The action was disabled by the fill call above, and the disconnect has to enable it
            // again.
            EXPECT_TRUE(box.isItemEnabled(box.getItemId(i)));
        }
    }
    EXPECT_FLOAT_EQ(static_cast<float>(page.thresholdSlider.getValue()), 100.0f);
    EXPECT_EQ(page.wirelessProfileBox.getNumItems(), 1);
    EXPECT_EQ(page.getUwbRegionValue(), 0);
    // Only the studio switch tells its listeners, as a click.
    ASSERT_FALSE(listener.events.empty());
    // The studio row updates its overlay in the click callback, so this one switch is reset with a
    // notification. Other event codes may come with it, but they must carry tag 15 as well.
    EXPECT_EQ(listener.clicks(), std::vector<int>{15});
    for (const auto& e : listener.events)
        EXPECT_EQ(e.first, 15);
}

TEST_F(PageTest, RebuildingAssignmentBoxesKeepsTheirTextAndGatesTheStudioAction)
{
    int studioItem = 0;
    for (size_t i = 0; i < ButtonActionOptions.size(); ++i)
        if (ButtonActionOptions[i].id == 18)
            studioItem = static_cast<int>(i) + 1;
    ASSERT_NE(studioItem, 0);

    auto& box = page.assignmentsArea.getBox(30);
    EXPECT_EQ(box.getNumItems(), static_cast<int>(ButtonActionOptions.size()));
    box.setSelectedItemIndex(3, juce::dontSendNotification);
    const auto text = box.getText();
    // A rebuild replaces the items, which would drop the selection, so the text has to be put
    // back. The second call leaves the items in place and changes only the studio action.
    page.fillButtonActionBoxes(true, false);
    EXPECT_EQ(box.getText(), text);
    EXPECT_FALSE(box.isItemEnabled(studioItem));
    page.fillButtonActionBoxes(false, true);
    EXPECT_TRUE(box.isItemEnabled(studioItem));
}

// The tooltip belongs to the category while the content inside it is what gets disabled. Enabling
// has to clear the text, or the hint would remain with a transmitter attached.
TEST_F(PageTest, TransmitterSectionTooltipOnlyWhileDisabled)
{
    auto& category = page.getCategory(SettingsMainArea::transmitterCategory);
    page.setTransmitterSectionEnabled(false);
    EXPECT_FALSE(category.getContent().isEnabled());
    EXPECT_EQ(category.getTooltip(), "Connect transmitter via USB to control the device");
    page.setTransmitterSectionEnabled(true);
    EXPECT_TRUE(category.getContent().isEnabled());
    EXPECT_EQ(category.getTooltip(), "");
}

TEST_F(PageTest, UpdateAndUsageSwitchesShowTheSettings)
{
    KVPersistanceSettingsHandler settings;
    // One setting is off and the other on, so switches wired to the wrong setting would be
    // noticed.
    settings.autoCheckForUpdates = false;
    settings.sendUsageData = true;
    page.showUpdateAndUsageSettings(settings);
    EXPECT_FALSE(page.autoUpdateSwitch.getToggleState());
    EXPECT_TRUE(page.usageSwitch.getToggleState());
    EXPECT_TRUE(listener.events.empty());
}

// The updates build on one another, because the graph keeps its links and the page its last
// overview mode between calls. An empty mode therefore means "as before".
TEST_F(PageTest, ConnectionsOverviewLightsTheLinksOfTheModes)
{
    auto& graph = page.overviewGraph;
    const auto lit = [&graph](Link link) { return graph.getLine(link).isActive(); };
    const auto headphones = makeUnit(IKalvostarDevice::NVH, 1, "HP");
    const auto transmitter = makeUnit(IKalvostarDevice::NVTX, 2, "TX");

    page.updateConnectionsOverview(
        headphones, transmitter,
        {.resetAll = false, .skipHeadphones = false, .headphonesMode = 1, .transmitterMode = 1});
    EXPECT_TRUE(lit(ConnectionsOverviewGraph::wirelessAudio));
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::bluetoothAudio));
    EXPECT_TRUE(lit(ConnectionsOverviewGraph::transmitterUsb));
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::transmitterAnalog));
    EXPECT_EQ(page.getOverviewAudioMode(), 1);

    // Bluetooth without a transmitter darkens the transmitter's links.
    page.updateConnectionsOverview(
        headphones, nullptr,
        {.resetAll = false, .skipHeadphones = false, .headphonesMode = 2, .transmitterMode = std::nullopt});
    EXPECT_TRUE(lit(ConnectionsOverviewGraph::bluetoothAudio));
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::wirelessAudio));
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::transmitterUsb));

    // A transmitter mode without a transmitter counts only in Velvetair mode.
    page.updateConnectionsOverview(
        headphones, nullptr,
        {.resetAll = false, .skipHeadphones = false, .headphonesMode = std::nullopt, .transmitterMode = 0});
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::transmitterAnalog));
    page.updateConnectionsOverview(
        headphones, nullptr, {.resetAll = false, .skipHeadphones = false, .headphonesMode = 1, .transmitterMode = 0});
    EXPECT_TRUE(lit(ConnectionsOverviewGraph::transmitterAnalog));

    // A full reset darkens the headphones' links, but with a transmitter given its analog link
    // stays lit from the update before. The last update does the reverse and darkens only the
    // transmitter's links.
    page.updateConnectionsOverview(
        nullptr, transmitter,
        {.resetAll = true, .skipHeadphones = false, .headphonesMode = std::nullopt, .transmitterMode = std::nullopt});
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::wirelessAudio));
    EXPECT_TRUE(lit(ConnectionsOverviewGraph::transmitterAnalog));
    page.updateConnectionsOverview(
        nullptr, transmitter,
        {.resetAll = false, .skipHeadphones = true, .headphonesMode = std::nullopt, .transmitterMode = std::nullopt});
    EXPECT_FALSE(lit(ConnectionsOverviewGraph::transmitterAnalog));
}

/*
 * Checks the device menu against units built over fake transports, without hardware. The helpers
 * make units with chosen name, id, type and transports, record control events and run the message
 * loop for a moment so that asynchronous notifications can arrive. The tests cover item texts and
 * numbering, keeping a selection across rebuilds, expired and unnamed units, transport icons and
 * weak references. The last one feeds the menu from a real device manager whose detectors stay
 * quiet.
 */
#include "views/topbar/DevicesMenu.h"
#include "fake-device/FakeKalvostarDevice.h"
#include "files/KnownDevicesStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::KalvostarDevice;
using norvik::testing::FakeKalvostarDevice;

namespace
{

// Makes one physical half of a unit; halves meant for the same unit get the same name, id and
// type.
std::shared_ptr<FakeKalvostarDevice> transportFor(const std::string& name, const std::string& id, int type, int kind)
{
    auto t = std::make_shared<FakeKalvostarDevice>(type);
    t->name = name;
    t->bleAddress = id;
    t->transportKind = kind;
    return t;
}

// A logical unit over fake halves: transport 1 BLE, 2 USB, 3 both.
std::shared_ptr<KalvostarDevice> makeUnit(const std::string& name, const std::string& id,
                                          int type = IKalvostarDevice::NVH, int transport = 1)
{
    // Transport 3 starts from the Bluetooth half and has the USB half attached below, while 1 and
    // 2 stay with a single half.
    const int first = transport == 2 ? IKalvostarDevice::usbTransport : IKalvostarDevice::bleTransport;
    auto unit = std::make_shared<KalvostarDevice>(transportFor(name, id, type, first));
    if (transport == 3)
        unit->setUSBDevice(transportFor(name, id, type, IKalvostarDevice::usbTransport));
    return unit;
}

// Stores the control's tag and the event code in order of arrival, so a test can check both that
// an event came and that none did.
struct RecordingListener : NVControlsListener
{
    void controlEvent(NVControlBase* control, int eventCode) override { events.push_back({control->tag, eventCode}); }
    std::vector<std::pair<int, int>> events;
};

// A detector that reports nothing by itself: the test hands the manager its halves.
class QuietDetector : public norvik::kalvostar::IDeviceDetector
{
public:
    using ReturnValue = norvik::kalvostar::ReturnValue;
    ReturnValue init() override { return ReturnValue::Ok; }
    ReturnValue scanStart() override { return ReturnValue::Ok; }
    ReturnValue scanStop() override { return ReturnValue::Ok; }
    bool isScanning() override { return false; }
    void deinit() override {}
    void clearDevices() override {}
    void forgetDevice(std::weak_ptr<IKalvostarDevice>) override {}
};

struct QuietManagerListener : norvik::kalvostar::KalvostarDeviceManager::KalvostarDeviceManagerListener
{
    void deviceUpdated(std::shared_ptr<KalvostarDevice>) override {}
    void deviceLost(std::shared_ptr<KalvostarDevice>) override {}
    void deviceFound(std::shared_ptr<KalvostarDevice>) override {}
    void hotplugEvent() override {}
};

// Asynchronous notifications are delivered by the message loop. Without these 50 ms a check for no
// events would pass even if one were waiting.
void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

juce::StringArray itemTexts(DevicesMenu& menu)
{
    juce::StringArray texts;
    // getItemText takes a position from 0, not an item id, so "not connected" is at 0 although its
    // id is 1.
    for (int i = 0; i < menu.getNumItems(); ++i)
        texts.add(menu.getItemText(i));
    return texts;
}

// A strip of three 24 x 8 bands: red (Bluetooth), green (USB), blue (both).
juce::Image threeBandStrip()
{
    // Created cleared, then filled band by band, so a frame cut at the wrong height shows a
    // neighbour's colour.
    juce::Image strip(juce::Image::ARGB, 24, 24, true);
    juce::Graphics g(strip);
    g.setColour(juce::Colours::red);
    g.fillRect(0, 0, 24, 8);
    g.setColour(juce::Colours::lime);
    g.fillRect(0, 8, 24, 8);
    g.setColour(juce::Colours::blue);
    g.fillRect(0, 16, 24, 8);
    return strip;
}

} // namespace

TEST(DevicesMenu, WithoutUnitsOnlyNotConnectedIsListedAndSelected)
{
    DevicesMenu menu;
    menu.updateDevices(DevicesMenu::DeviceMap{});
    EXPECT_EQ(itemTexts(menu), juce::StringArray("not connected"));
    EXPECT_EQ(menu.getSelectedId(), 1);
    EXPECT_TRUE(menu.getTransmitters().empty());

    // Transmitters get no item but are remembered.
    DevicesMenu::DeviceMap onlyTransmitters{{"TX1", makeUnit("NV TX", "TX1", IKalvostarDevice::NVTX, 2)}};
    // The second rebuild on the same menu also shows that "not connected" isn't added twice.
    menu.updateDevices(onlyTransmitters);
    EXPECT_EQ(itemTexts(menu), juce::StringArray("not connected"));
    EXPECT_EQ(menu.getSelectedId(), 1);
    ASSERT_EQ(menu.getTransmitters().size(), 1u);
    EXPECT_EQ(menu.getTransmitters()[0].lock(), onlyTransmitters["TX1"]);
}

TEST(DevicesMenu, ItemTextsAreTheCleanNameAndTheIdsLastSixCharacters)
{
    struct Case
    {
        std::string name, id, expected;
    };
    // The cases cover an id cut to six characters, a cut that falls on a colon, an id shorter than
    // six that stays whole, and a name with both spellings, of which the capitalised one goes.
    const std::vector<Case> cases = {
        {"NORVIK NVH data", "AA:BB:CC:A1B2C3", "NORVIK NVH (A1B2C3)"},
        {"Studio Data", "00:11:22:33:44:55", "Studio (:44:55)"},
        {"  NVH  ", "AB12", "NVH (AB12)"},
        {"Data data", "XYZ", "data (XYZ)"},
    };
    for (const auto& c : cases)
    {
        DevicesMenu menu;
        menu.updateDevices(DevicesMenu::DeviceMap{{c.id, makeUnit(c.name, c.id)}});
        ASSERT_EQ(menu.getNumItems(), 2) << c.name;
        EXPECT_EQ(menu.getItemText(1), juce::String(c.expected)) << c.name;
        EXPECT_EQ(menu.getItemId(1), 2);
    }
}

TEST(DevicesMenu, CleanDeviceNameDropsDataThenTrims)
{
    EXPECT_EQ(DevicesMenu::cleanDeviceName("NORVIK NVH data"), "NORVIK NVH");
    // Both occurrences go, which leaves "Studio " with a space for the trim to remove.
    EXPECT_EQ(DevicesMenu::cleanDeviceName("DataStudio Data"), "Studio");
    // The match isn't limited to whole words, so it also cuts inside "metadata".
    EXPECT_EQ(DevicesMenu::cleanDeviceName("metadata unit"), "meta unit");
    EXPECT_EQ(DevicesMenu::cleanDeviceName("  Plain  "), "Plain");
    // Neither of the two spellings matches capitals throughout, so the name stays.
    EXPECT_EQ(DevicesMenu::cleanDeviceName("DATA"), "DATA");
}

TEST(DevicesMenu, ItemsFollowTheIdOrderAndMapBackToTheirUnits)
{
    const auto a = makeUnit("A", "00:00:00:00:00:0A");
    const auto b = makeUnit("B", "00:00:00:00:00:0B");
    const auto tx = makeUnit("TX", "00:00:00:00:00:05", IKalvostarDevice::NVTX, 2);
    DevicesMenu menu;
    // The entries are given out of order on purpose. The transmitter's id sorts first but takes no
    // item number, so A still gets 2 and B gets 3.
    menu.updateDevices(
        DevicesMenu::DeviceMap{{"00:00:00:00:00:0B", b}, {"00:00:00:00:00:05", tx}, {"00:00:00:00:00:0A", a}});

    EXPECT_EQ(itemTexts(menu), juce::StringArray({"not connected", "A (:00:0A)", "B (:00:0B)"}));
    EXPECT_EQ(menu.getDeviceIdForItem(1), "");
    EXPECT_EQ(menu.getDeviceIdForItem(2), "00:00:00:00:00:0A");
    EXPECT_EQ(menu.getDeviceIdForItem(3), "00:00:00:00:00:0B");
    // No item has id 4, and an unknown id yields an empty string just as item 1 does.
    EXPECT_EQ(menu.getDeviceIdForItem(4), "");
    const auto listed = menu.getListedDevices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].lock(), a);
    EXPECT_EQ(listed[1].lock(), b);
}

TEST(DevicesMenu, AnExpiredUnitGivesNoIdAndIsSkippedBySelection)
{
    DevicesMenu menu;
    {
        // The unit dies with this block because the menu holds it weakly; its item 2 stays in the
        // list but leads to nothing.
        auto gone = makeUnit("Gone", "GONE01");
        menu.updateDevices(DevicesMenu::DeviceMap{{"GONE01", gone}});
    }
    EXPECT_EQ(menu.getDeviceIdForItem(2), "");
    // The search passes over the expired entry and ends at item 1.
    menu.selectDevice("GONE01", juce::dontSendNotification);
    EXPECT_EQ(menu.getSelectedId(), 1);
}

TEST(DevicesMenu, RebuildKeepsTheSelectedUnitAndFallsBackSilentlyWhenItVanishes)
{
    RecordingListener listener;
    const auto a = makeUnit("A", "ID-A");
    const auto b = makeUnit("B", "ID-B");
    DevicesMenu menu;
    menu.addListener(&listener);
    // A gets item 2 and B item 3.
    menu.updateDevices(DevicesMenu::DeviceMap{{"ID-A", a}, {"ID-B", b}});
    menu.selectDevice("ID-B", juce::dontSendNotification);
    EXPECT_EQ(menu.getSelectedId(), 3);

    // A new unit sorts before B: B keeps its selection under its new item id.
    const auto first = makeUnit("0", "ID-0");
    // Now "ID-0" takes 2 and A takes 3, so B moves to 4. Keeping the old number 3 would have
    // selected A.
    menu.updateDevices(DevicesMenu::DeviceMap{{"ID-0", first}, {"ID-A", a}, {"ID-B", b}});
    EXPECT_EQ(menu.getSelectedId(), 4);
    EXPECT_EQ(menu.getDeviceIdForItem(menu.getSelectedId()), "ID-B");

    // B is missing from this map, so its id matches no item. The fallback to item 1 must stay
    // silent, which is checked after the message loop has run.
    menu.updateDevices(DevicesMenu::DeviceMap{{"ID-A", a}});
    EXPECT_EQ(menu.getSelectedId(), 1);
    pumpMessages();
    EXPECT_TRUE(listener.events.empty());
    menu.removeListener(&listener);
}

TEST(DevicesMenu, AnEmptyIdSelectsNotConnectedEvenBesideAUnitWithoutAddress)
{
    const auto unnamed = makeUnit("Fresh", "");
    DevicesMenu menu;
    menu.updateDevices(DevicesMenu::DeviceMap{{"", unnamed}});
    // Selecting the unnamed unit first makes the result meaningful: item 1 must come from the call
    // below, not be left over from the rebuild.
    menu.setSelectedId(2, juce::dontSendNotification);
    menu.selectDevice("", juce::dontSendNotification);
    EXPECT_EQ(menu.getSelectedId(), 1);
}

TEST(DevicesMenu, ANotifyingSelectionReportsOnlyAChange)
{
    RecordingListener listener;
    const auto a = makeUnit("A", "ID-A");
    DevicesMenu menu;
    menu.addListener(&listener);
    menu.updateDevices(DevicesMenu::DeviceMap{{"ID-A", a}});

    // Item 1 is already selected after the rebuild, so nothing changes and no event may follow,
    // even though notification is requested.
    menu.selectDevice("", juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_TRUE(listener.events.empty());

    menu.selectDevice("ID-A", juce::sendNotificationAsync);
    pumpMessages();
    ASSERT_EQ(listener.events.size(), 1u);
    // The pair is the control's tag followed by the event code, as RecordingListener stores them.
    EXPECT_EQ(listener.events[0], std::make_pair(76, 2));
    EXPECT_EQ(menu.getDeviceIdForItem(menu.getSelectedId()), "ID-A");

    // Repeating the same selection must leave the count at one.
    menu.selectDevice("ID-A", juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_EQ(listener.events.size(), 1u);
    menu.removeListener(&listener);
}

TEST(DevicesMenu, TransportPicksItsThirdOfTheStrip)
{
    const auto strip = threeBandStrip();
    struct Case
    {
        int transport;
        juce::Colour colour;
    };
    for (const auto& c : std::vector<Case>{{1, juce::Colours::red}, {2, juce::Colours::lime}, {3, juce::Colours::blue}})
    {
        const auto icon = DevicesMenu::iconForTransport(strip, c.transport);
        ASSERT_TRUE(icon.isValid());
        EXPECT_EQ(icon.getWidth(), 24);
        EXPECT_EQ(icon.getHeight(), 8);
        // Rows 0 and 7 are the first and last of an 8-pixel band, so a frame shifted by one row
        // would fail here.
        EXPECT_EQ(icon.getPixelAt(3, 0), c.colour) << c.transport;
        EXPECT_EQ(icon.getPixelAt(3, 7), c.colour) << c.transport;
    }
    EXPECT_FALSE(DevicesMenu::iconForTransport(strip, 0).isValid());
    EXPECT_FALSE(DevicesMenu::iconForTransport(strip, 4).isValid());

    DevicesMenu menu;
    // addDeviceItem numbers from the item count, so this entry has to exist first for the next two
    // to become 2 and 3.
    menu.addItem("not connected", 1);
    menu.addDeviceItem(3, "Both", strip);
    menu.addDeviceItem(0, "None", strip);
    // The icons belong to the popup's items, so they are read through the root menu's iterator.
    std::vector<bool> hasIcon;
    for (juce::PopupMenu::MenuItemIterator it(*menu.getRootMenu()); it.next();)
        hasIcon.push_back(it.getItem().image != nullptr);
    EXPECT_EQ(hasIcon, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(menu.getItemId(1), 2);
    EXPECT_EQ(menu.getItemId(2), 3);
}

TEST(DevicesMenu, ListedUnitsGetTheIconOfTheirTransports)
{
    MRImagesContainer images;
    images.loadPendingImages();
    DevicesMenu menu;
    // Set before the rebuild, since the icons are made while items are added.
    menu.setConnectTypeImage(images.getImage("connect_type_png"));
    // A unit with both halves needs the third frame; "not connected" is added without an icon.
    menu.updateDevices(DevicesMenu::DeviceMap{{"A", makeUnit("A", "A", IKalvostarDevice::NVH, 3)}});
    std::vector<bool> hasIcon;
    for (juce::PopupMenu::MenuItemIterator it(*menu.getRootMenu()); it.next();)
        hasIcon.push_back(it.getItem().image != nullptr);
    EXPECT_EQ(hasIcon, (std::vector<bool>{false, true}));
}

TEST(DevicesMenu, WeakReferencesBecomeNullWhenTheMenuGoes)
{
    auto menu = std::make_unique<DevicesMenu>();
    juce::WeakReference<IDeviceSelectionMenu> held(menu.get());
    EXPECT_NE(held.get(), nullptr);
    // Destroying the menu clears the master reference, which turns the held reference null
    // although the holder did nothing.
    menu.reset();
    EXPECT_EQ(held.get(), nullptr);
}

TEST(DevicesMenu, RebuildsFromTheDeviceManagersUnits)
{
    // The temporary file gives the store a place of its own and is deleted at the end. File, store
    // and listener are declared before the manager, so they outlive it.
    juce::TemporaryFile knownDevices(".json");
    KnownDevicesStore store(knownDevices.getFile());
    QuietManagerListener managerListener;
    norvik::kalvostar::DeviceManagerParts parts;
    parts.usbDetector = [](norvik::kalvostar::IDeviceDetectorListener*) { return std::make_unique<QuietDetector>(); };
    parts.bleDetector = [](norvik::kalvostar::IDeviceDetectorListener*) { return std::make_unique<QuietDetector>(); };
    parts.knownDevices = &store;
    norvik::kalvostar::KalvostarDeviceManager manager(&managerListener, std::move(parts));
    // The test plays the detectors' part and reports two halves with different ids. They become
    // two units, of which the headphones get an item and the transmitter is just remembered.
    manager.deviceFound(
        transportFor("NORVIK NVH data", "00:11:22:A1:B2:C3", IKalvostarDevice::NVH, IKalvostarDevice::bleTransport));
    manager.deviceFound(
        transportFor("NV TX", "00:11:22:00:00:01", IKalvostarDevice::NVTX, IKalvostarDevice::usbTransport));

    DevicesMenu menu;
    menu.updateDevices(manager);
    EXPECT_EQ(itemTexts(menu), juce::StringArray({"not connected", "NORVIK NVH (:B2:C3)"}));
    EXPECT_EQ(menu.getDeviceIdForItem(2), "00:11:22:A1:B2:C3");
    EXPECT_EQ(menu.getTransmitters().size(), 1u);
}

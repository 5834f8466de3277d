/*
 * Holds what the main view reports about devices, levels and settings, mostly in plain members
 * that can be read back. The devices menu does most of the work: updateDevices takes a snapshot of
 * the device manager, splits it into transmitters and headphones, and rebuilds the rows so that
 * item id minus 2 indexes a list of unit keys. The selection is carried by key and not by row, so
 * it survives a rebuild while the unit stays listed. A mutex guards the menu's lists and the
 * button-press flags are atomic; the other members have no locking.
 */
#pragma once

// Stand-ins for the top bar with its devices menu, the meters and the
// settings page, which are built apart. Each keeps only what the main view
// calls, under the names the main view uses. When the real classes land,
// this file becomes the includes of their headers.

#include "connection/ConnectionInterfaces.h"
#include "devices/KalvostarDevice.h"
#include "devices/manager/KalvostarDeviceManager.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVControls.h"
#include "ui/NVPanels.h"
#include "views/eq/FrequencyResponseGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The devices menu: one item per headphones unit of the device manager, and
// "not connected" (id 1). Reports to its listener with tag 76.
class DevicesMenu : public NVComboBoxWithTag, public IDeviceSelectionMenu
{
public:
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;
    static constexpr int menuTag = 76;

    DevicesMenu() : NVComboBoxWithTag(menuTag)
    {
        // A JUCE combo box reserves id 0 for "nothing selected", and id 1 is taken here, so units
        // start at id 2.
        addItem("not connected", 1);
        setSelectedId(1, juce::dontSendNotification);
    }

    // Rebuilds the rows and keeps the selected unit by key. With units A and B listed, B has id 3;
    // when A leaves, B moves to id 2 and stays selected. When B itself leaves, the menu falls back
    // to id 1. It changes combo box items, so it belongs on the message thread.
    void updateDevices(norvik::kalvostar::KalvostarDeviceManager& manager)
    {
        const auto devices = manager.getDevices();
        // Must be read before keys is replaced: the current row only makes sense against the old
        // list.
        const auto selected = getSelectedDeviceId();
        std::vector<std::weak_ptr<KalvostarDevice>> listed, seenTransmitters;
        for (const auto& [key, device] : devices)
        {
            // A unit whose removal is pending is left out of both lists, so it vanishes from the
            // menu while the manager still holds it.
            if (device == nullptr || device->isRemovalPending())
                continue;
            // Transmitters get no row and are only handed out by getTransmitters; a unit of
            // another type counts as headphones.
            if (device->deviceType == norvik::kalvostar::IKalvostarDevice::NVTX)
                seenTransmitters.push_back(device);
            else
                listed.push_back(device);
        }
        {
            // Covers only the swap of the lists. It must be released before selectDevice below,
            // which locks the same non-recursive mutex and would otherwise deadlock.
            const std::lock_guard lock(mutex);
            items = listed;
            transmitters = seenTransmitters;
            keys.clear();
            // The local copy in devices still holds the shared pointers, so each lock succeeds and
            // keys[i] belongs to listed[i].
            for (const auto& weak : listed)
                if (auto device = weak.lock())
                    keys.push_back(device->getBleAddress());
        }
        // Clearing also drops the selection. It is silent so that listeners don't see a passing
        // "nothing selected" in the middle of a rebuild.
        clear(juce::dontSendNotification);
        addItem("not connected", 1);
        for (size_t i = 0; i < listed.size(); ++i)
            if (auto device = listed[i].lock())
                addItem(juce::String(device->getName()) + "  " + juce::String(device->getBleAddress()), int(i) + 2);
        // Comes last because the row must exist before it can be selected. It is silent, so a
        // listener is not told even when the unit has gone and the selection falls back to id 1.
        selectDevice(selected, juce::dontSendNotification);
    }

    // Returns a copy taken at the last updateDevices. Lock each entry before use, since the unit
    // may have gone since then.
    std::vector<std::weak_ptr<KalvostarDevice>> getTransmitters()
    {
        const std::lock_guard lock(mutex);
        return transmitters;
    }

    // The key of the selected unit, empty for "not connected".
    std::string getSelectedDeviceId()
    {
        const std::lock_guard lock(mutex);
        // Id 3 gives index 1. Ids 0 and 1 give a negative number that wraps to a huge size_t,
        // which is why the next line tests the id as well as the index.
        const auto index = size_t(getSelectedId() - 2);
        return getSelectedId() >= 2 && index < keys.size() ? keys[index] : std::string();
    }

    // An empty or unknown id selects "not connected". The caller decides through notification
    // whether listeners hear of the change.
    void selectDevice(const std::string& id, juce::NotificationType notification) override
    {
        int itemId = 1;
        {
            const std::lock_guard lock(mutex);
            // The loop does not stop at a match, so if a key were listed twice the later row would
            // win.
            for (size_t i = 0; i < keys.size(); ++i)
                if (!id.empty() && keys[i] == id)
                    itemId = int(i) + 2;
        }
        // Called after the lock is released: a synchronous notification may lead a listener back
        // into getSelectedDeviceId, which takes the same mutex.
        setSelectedId(itemId, notification);
    }

    // Headphones only, in row order, so entry i is the item with id i + 2.
    std::vector<std::weak_ptr<KalvostarDevice>> getListedDevices() override
    {
        const std::lock_guard lock(mutex);
        return items;
    }

private:
    // Guards items, transmitters and keys, which updateDevices replaces together.
    std::mutex mutex;
    std::vector<std::weak_ptr<KalvostarDevice>> items, transmitters;
    // Bluetooth LE addresses, index for index with items.
    std::vector<std::string> keys;
};

class TopBarComponent : public NVComponentWithBackgroundClr
{
public:
    TopBarComponent(MRImagesContainer&, NVControlsListener* listener)
    {
        devicesMenu.addListener(listener);
        addAndMakeVisible(devicesMenu);
        // Added as a hidden child, so it shows only after setSpinnerVisible(true).
        addChildComponent(spinner);
        spinner.setText("...", juce::dontSendNotification);
    }

    // Placed from the right edge, so the bar needs its width first. At a width of 1000 the menu
    // runs from x 670 to 990, which leaves a margin of 10.
    void initContent() { devicesMenu.setBounds(getWidth() - 330, 4, 320, 24); }
    DevicesMenu& getDevicesMenu() { return devicesMenu; }
    void setBluetoothAvailable(bool available) { bluetoothAvailable = available; }
    bool isBluetoothAvailable() const { return bluetoothAvailable; }
    // Also counted from the right edge: at a width of 1000 the spinner ends at x 664, just left of
    // the menu at 670.
    void layoutStatusIcons() { spinner.setBounds(getWidth() - 360, 4, 24, 24); }
    void toggleDebugControls() { debugControlsVisible = !debugControlsVisible; }
    bool areDebugControlsVisible() const { return debugControlsVisible; }
    void pulseAlertDot() {}
    void setSpinnerVisible(bool visible) { spinner.setVisible(visible); }
    void showHeadphonesCommError(int result) { headphonesCommError = result; }
    void showTransmitterCommError(int result) { transmitterCommError = result; }
    void setBatteryVisible(bool visible) { batteryVisible = visible; }
    void setSignalVisible(bool visible) { signalVisible = visible; }
    void setBatteryLevel(int level, bool charging) { batteryLevel = level, batteryCharging = charging; }
    void setSignalStrength(int rssi, bool linked) { signalRssi = rssi, signalLinked = linked; }

    void paint(juce::Graphics& g) override
    {
        // The base paints first so that the text lands on top of it.
        NVComponentWithBackgroundClr::paint(g);
        g.setColour(juce::Colours::white);
        g.setFont(mainFontBold(16.0f));
        g.drawText("NORVIK", 16, 0, 200, getHeight(), juce::Justification::centredLeft);
    }

    bool bluetoothAvailable = true, debugControlsVisible = false, batteryVisible = false, signalVisible = false;
    bool batteryCharging = false, signalLinked = false;
    int headphonesCommError = 0, transmitterCommError = 0, batteryLevel = 0, signalRssi = 0;

private:
    DevicesMenu devicesMenu;
    juce::Label spinner;
};

class LevelIndicator
{
public:
    // Overwrites the flags along with the levels, so a clip or limit flag lasts only until the
    // next call; a caller that wants it held longer must keep passing true.
    void setLevels(float a, float b, bool clipA, bool clipB, bool limitA, bool limitB)
    {
        levels = {a, b}, clips = {clipA, clipB}, limits = {limitA, limitB};
    }
    void setRmsLevel(float level) { rms = level; }
    void clearFlags() { clips = {false, false}, limits = {false, false}; }

    std::array<float, 2> levels{-100.0f, -100.0f};
    std::array<bool, 2> clips{}, limits{};
    float rms = -100.0f;
};

class MetersComponent : public juce::Component
{
public:
    explicit MetersComponent(NVControlsListener*) {}
    void initContent(MRImagesContainer&) {}
    void reset() { ++resets; }
    LevelIndicator& getInputMeter() { return inputMeter; }
    LevelIndicator& getOutputMeter() { return outputMeter; }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff1b1b1b)); }

    int resets = 0;

private:
    LevelIndicator inputMeter, outputMeter;
};

// The settings page: six categories stacked in a column.
class SettingsMainArea : public juce::Component
{
public:
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;

    SettingsMainArea(MRImagesContainer&, NVControlsListener*)
    {
        for (auto& category : categories)
            addAndMakeVisible(category);
    }

    void initContent() {}
    juce::StringArray getSectionTitles() const
    {
        // The order must match the categories array: hideBoomMicrophoneCategory hides index 4,
        // which is the fifth title here.
        return {"Audio", "Sound profiles", "Button assignments", "Wireless", "Boom microphone", "General"};
    }
    // The categories in page order, hidden ones included.
    std::vector<juce::Component*> getCategories()
    {
        std::vector<juce::Component*> list;
        for (auto& category : categories)
            list.push_back(&category);
        return list;
    }
    // Stacks the visible categories without gaps and makes the page as tall as their sum: six give
    // 1800, five give 1500. The page width is used as it is, so set it first.
    void layoutCategories()
    {
        int y = 0;
        for (auto& category : categories)
            if (category.isVisible())
            {
                category.setBounds(0, y, getWidth(), 300);
                y += 300;
            }
        // Keeps the page at least 1 high when no category is visible.
        setSize(getWidth(), juce::jmax(y, 1));
    }
    void hideFallbackModeRow() {}
    // Only hides the category; the gap closes at the next layoutCategories.
    void hideBoomMicrophoneCategory() { categories[4].setVisible(false); }
    void setTransmitterSectionEnabled(bool enabled) { transmitterSectionEnabled = enabled; }
    void setUpdateSwitches(bool autoCheck, bool usageData) { autoCheckSwitch = autoCheck, usageDataSwitch = usageData; }
    void setSoftwareVersionText(const juce::String& text) { softwareVersionText = text; }
    void setHeadphonesFirmwareText(const juce::String& text) { headphonesFirmwareText = text; }
    void setTransmitterFirmwareText(const juce::String& text) { transmitterFirmwareText = text; }
    void headphonesConnected(std::shared_ptr<KalvostarDevice>) { headphonesShown = true; }
    void headphonesDisconnected() { headphonesShown = false; }
    void transmitterConnected(std::shared_ptr<KalvostarDevice>) { transmitterShown = true; }
    void transmitterDisconnected() { transmitterShown = false; }
    // Returns a pointer into the page's own array, valid while the page lives, or null for a slot
    // outside 0 to 5.
    FrequencyResponseGraph::Curve* getSoundProfileCurve(int slot)
    {
        return slot >= 0 && slot < 6 ? &profileCurves[size_t(slot)] : nullptr;
    }
    void repaintSoundProfileButton(int) {}
    // The six button-press pictures of the button-assignments area; safe from any thread.
    void setButtonPressVisible(int index, bool visible)
    {
        // An index outside 0 to 5 is ignored. Each flag is a separate atomic, so the six are not
        // updated as one set.
        if (index >= 0 && index < 6)
            buttonPresses[size_t(index)] = visible;
    }
    bool isMultiUnitModeOn() const { return multiUnitMode; }
    // The index is not checked here and must stay 0 or 1; selectOtherWirelessProfile keeps that by
    // flipping it with 1 - index.
    juce::String getWirelessProfileText() const { return wirelessProfiles[size_t(wirelessProfileIndex)]; }
    // Shows the other of the wireless-profile box's two items, without notification.
    void selectOtherWirelessProfile() { wirelessProfileIndex = 1 - wirelessProfileIndex; }
    void setUwbConfigEntry(int entry) { uwbConfigEntry = entry; }
    void setUwbRegionValue(int value) { uwbRegionValue = value; }
    // The "Check for updates" button (tag 50).
    NVControlBase* getCheckForUpdatesButton() { return &checkForUpdatesButton; }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff1c1c1c)); }

    bool transmitterSectionEnabled = true, autoCheckSwitch = false, usageDataSwitch = false;
    bool headphonesShown = false, transmitterShown = false, multiUnitMode = false;
    juce::String softwareVersionText, headphonesFirmwareText, transmitterFirmwareText;
    std::array<std::atomic<bool>, 6> buttonPresses{};
    std::array<juce::String, 2> wirelessProfiles{"Default (best for most setups)",
                                                 "Extended range (6 GHz Wi-Fi may interfere)"};
    int wirelessProfileIndex = 0, uwbConfigEntry = 0, uwbRegionValue = 0;

private:
    std::array<juce::Component, 6> categories;
    std::array<FrequencyResponseGraph::Curve, 6> profileCurves;
    NVTextButtonWithTag checkForUpdatesButton{50};
};

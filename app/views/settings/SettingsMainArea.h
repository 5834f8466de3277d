/*
 * Declares the settings page as one object that holds its rows and controls as members and is
 * driven from outside. Setup has an order: initContent builds the categories, the owner sets the
 * bounds, then layoutCategories stacks them, since resized does nothing. After that the owner
 * pushes in connections and device values; these end up in the private fields at the bottom, and
 * enabling, texts and selections depend on several of those fields together. User input travels
 * the other way, to the listener given to the constructor, where the tag a control was built with
 * tells which one it was.
 */
#pragma once

#include "devices/KalvostarDevice.h"
#include "files/KVPersistanceSettingsHandler.h"
#include "ui/ControlTag.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVComboBox.h"
#include "ui/NVKnobs.h"
#include "ui/NVTooltipComponent.h"
#include "ui/SettingsBlocks.h"
#include "views/picture/ButtonAssignmentsArea.h"
#include "views/picture/ConnectionsOverviewGraph.h"
#include "views/settings/SettingsRows.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class KnownDevicesStore;

// A text link that reports to its listener with its own tag; it opens nothing
// itself, the listener decides which page to show.
class SettingsLink : public juce::HyperlinkButton, public NVControlBase
{
public:
    SettingsLink(norvik::ControlTag controlTag, const juce::String& linkText);
};

// The long settings page inside the main view's viewport: six categories of
// rows. No device logic: the main view pushes connection state and device
// values in and hears every control through its listener by tag.
class SettingsMainArea : public juce::Component
{
public:
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;

    // The values index the categories array, so their order must match its initialisers, and
    // categoryCount has to stay last because it is the array's size. Hiding a category does not
    // renumber the others: with the boom microphone hidden, settings is still 5.
    enum Category
    {
        headphonesCategory,
        transmitterCategory,
        connectionsCategory,
        assignmentsCategory,
        boomMicrophoneCategory,
        settingsCategory,
        categoryCount
    };

    // Ends in a space because the tail of the device address follows in brackets:
    // AA:BB:CC:DD:EE:FF gives "(EE:FF)". With no headphones attached the label shows this text
    // alone.
    static constexpr const char* autoPairingBaseText = "Automatic pairing with this computer ";
    static constexpr const char* transmitterDisabledTooltip = "Connect transmitter via USB to control the device";

    // The image store is kept by reference and the listener as a plain pointer, so both have to
    // outlive the page.
    SettingsMainArea(MRImagesContainer& imageStore, NVControlsListener* controlsListener, TooltipLookup tooltips = {});
    ~SettingsMainArea() override;

    // Building and layout.
    void initContent();
    void addCategory(CategoryComponent& category);
    // Stacks the visible categories from y 0, each 12 pixels narrower than the page, and makes the
    // page as high as their sum. It has to be called after the width changes.
    void layoutCategories();
    // Empty because layoutCategories changes the page's height and JUCE calls resized on a size
    // change; a layout started here would re-enter itself.
    void resized() override {}

    // The store that says whether attached headphones connect automatically;
    // the process's store when none is set.
    void setKnownDevicesStore(KnownDevicesStore* store) { knownDevices = store; }

    // Connection state.
    void headphonesConnected(std::shared_ptr<KalvostarDevice> device);
    // Puts the rows back to their detached state and uwbRegionValue back to 0, so device values
    // must be pushed in after the next connect, not before. The studio switch is reset with a
    // notification, which its row needs to update the overlay; that click reaches the page's
    // listener too.
    void headphonesDisconnected();
    void transmitterConnected(std::shared_ptr<KalvostarDevice> device);
    // Restores the generic version text but leaves the sample rate row visible, unlike the row for
    // the headphones, which is hidden on disconnect.
    void transmitterDisconnected();
    void setTransmitterSectionEnabled(bool enabled);
    // What one refresh of the connections overview changes.
    struct OverviewUpdate
    {
        // Every headphones link dark (and the transmitter's too when there is none).
        bool resetAll = false;
        // Only the transmitter's links go dark.
        bool skipHeadphones = false;
        // When empty, the mode from the last update stays in force and still decides how
        // transmitterMode is treated.
        std::optional<int> headphonesMode;
        // Without a transmitter this counts only while the headphones mode is 1: in mode 2, a
        // value of 0 leaves the analog link dark.
        std::optional<int> transmitterMode;
    };
    void updateConnectionsOverview(std::shared_ptr<KalvostarDevice> headphones,
                                   std::shared_ptr<KalvostarDevice> transmitter, const OverviewUpdate& update);

    // Device values.
    void setAudioMode(int mode);
    void setLinkMode(int mode);
    void setAutoSwitch(bool on);
    // Link mode 1 selects item 1 with automatic switching on and item 2 with it off; link mode 2
    // with it off selects item 3. Modes such as 0 and 5 disable the box and leave its selection as
    // it was.
    void refreshWirelessConnectivity();
    void setVelvetairConnected(bool connected);
    void setBluetoothPairing(bool pairing);
    void setBluetoothConnected(bool connected);
    // Modes 0 and 4 read "Connected" without looking at the flags. Mode 1 follows the Velvetair
    // flag alone, and mode 2 shows "Pairing..." ahead of the Bluetooth connection. Modes 3 and 5
    // leave the text empty.
    void refreshConnectionStatus();
    void setRegionFromDevice(std::shared_ptr<KalvostarDevice> device);
    void setUwbRegionValue(int value);
    // With refresh false the entry is stored but the multi-unit switch keeps the state it shows.
    void setUwbConfigEntry(int entry, bool refresh);
    // The choice needs region and uwbRegionValue together: in region 2 a value of 7 picks the
    // extended range entry, while 0 and 19 pick the default one. Region 7 leaves the box without
    // items.
    void selectWirelessProfile();
    void refreshMultiUnitSwitch();
    // Headphones, a transmitter and audio mode 1 are needed at once; if one is missing, the switch
    // is disabled and gets another tooltip.
    void refreshMultiUnitAvailability();
    // A rebuild keeps the text each box was showing. The studio action is enabled or disabled by
    // the second argument with or without a rebuild.
    void fillButtonActionBoxes(bool rebuild, bool studioActionEnabled);
    // Only the button texts are rounded: 49.5 reads 50% and -0.7 reads 0%, while getTargetVolumes
    // still returns the values as given.
    void setTargetVolumes(float a, float b, float c);
    std::array<float, 3> getTargetVolumes() const { return targetVolumes; }
    void showUpdateAndUsageSettings(const KVPersistanceSettingsHandler& settings);
    // A straight line from 0% at -80 dB to 100% at 0 dB, so dB = 0.8 * percent - 80. Back from -12
    // dB that is 68 / 0.8 = 85%.
    static double convertAnalogLevel(double value, bool toDecibels);

    // Visibility and navigation.
    void hideFallbackModeRow();
    void hideBoomMicrophoneCategory();
    bool isCategoryVisible(int index) const;
    // Gives 0 for an index outside the categories, the same as for the first category.
    int getCategoryY(int index) const;
    // Skips hidden categories. A y that hits none gives 0, so 0 means either the first category or
    // a miss.
    int getCategoryIndexAt(int y) const;
    juce::StringArray getSectionTitles() const { return categoryNames; }

    // What the main view reaches of the page besides the operations above.
    std::shared_ptr<LeftClickOnly<SoundProfileButton>> getSoundProfileButton(int slot) const;
    // Points to data the button draws from; call repaintSoundProfileButton after a change, since
    // writing to the curve redraws nothing.
    FrequencyResponseGraph::Curve* getSoundProfileCurve(int slot);
    void repaintSoundProfileButton(int slot);
    NVControlBase* getCheckForUpdatesButton() { return &checkUpdatesButton; }
    // The index must be 0 to 5; unlike getCategoryY, this has no fallback for other values.
    CategoryComponent& getCategory(int index) { return categories[static_cast<size_t>(index)]; }
    ButtonAssignmentsArea& getAssignmentsArea() { return assignmentsArea; }
    ConnectionsOverviewGraph& getConnectionsOverview() { return overviewGraph; }

    // State, readable for the main view and tests.
    int getLinkMode() const { return linkMode; }
    bool getAutoSwitch() const { return autoSwitch; }
    int getAudioMode() const { return audioMode; }
    int getRegion() const { return region; }
    int getUwbRegionValue() const { return uwbRegionValue; }
    int getUwbConfigEntry() const { return uwbConfigEntry; }
    bool isHeadphonesConnected() const { return headphonesAttached; }
    bool isTransmitterConnected() const { return transmitterAttached; }
    int getOverviewAudioMode() const { return overviewAudioMode; }

private:
    void makeTextButton(NVButton& button, const juce::String& text, SettingsRow* row, bool large);
    void setupComboBox(NVComboBox& box, bool large);
    void setCategoryTitle(CategoryComponent& category, int index);
    void setRowLabel(SettingsRow& row, const juce::String& text);
    void setupValueLabel(juce::Label& label, const juce::String& text, int width);
    void setupSwitch(NVButton& button, SettingsRow& row);
    void setupLink(SettingsLink& link, bool nextToLabel, SettingsRow& row);
    juce::String deviceLine(KalvostarDevice& device) const;
    void setTooltipById(juce::SettableTooltipClient& client, int id) const;
    juce::Colour palette(int id);
    void buildHeadphones();
    void buildSoundProfiles(CategoryComponent& category);
    void buildListeningRows(CategoryComponent& category);
    void buildHeadphonesConnectionRows(CategoryComponent& category);
    void buildHeadphonesSwitchRows(CategoryComponent& category);
    void buildTransmitter();
    void buildSettings();
    void buildVersionAndUpdateRows(CategoryComponent& category);

    MRImagesContainer& images;
    NVControlsListener* listener;
    TooltipLookup tooltipText;
    KnownDevicesStore* knownDevices = nullptr;

    // Declared ahead of the combo boxes so that it is destroyed after them; a JUCE component must
    // not outlive the look and feel it uses.
    KalvotsarComboBoxLookAndFeel comboLook;
    // The rows further down are destroyed before these, and a JUCE component removes itself from
    // its parent when it dies, so no category keeps a pointer to a dead row.
    std::array<CategoryComponent, categoryCount> categories{
        CategoryComponent("Headphones"),           CategoryComponent("Transmitter"),
        CategoryComponent("Connections overview"), CategoryComponent("Buttons assignments"),
        CategoryComponent("Boom microphone"),      CategoryComponent("Settings")};
    juce::StringArray categoryNames;
    juce::Array<CategoryComponent*> pageCategories;

public:
    using Tag = norvik::ControlTag;

    // Headphones.
    SoundProfilesSettingsRow soundProfilesRow;
    std::array<std::shared_ptr<LeftClickOnly<SoundProfileButton>>, 6> profileButtons;
    // Edit button i is a child of profile button 3 + i, so only the last three profiles have one.
    std::array<std::shared_ptr<LeftClickOnly<NVKickButton>>, 3> editButtons;
    StudioModeSettingsRow studioRow;
    SettingsRow monitoringRow{juce::String()};
    LeftClickOnly<NVOnOffButton> monoButton{Tag::mono, nullptr}, sideStereoButton{Tag::sideStereo, nullptr},
        sideMonoButton{Tag::sideMono, nullptr}, swapButton{Tag::swapLR, nullptr};
    SettingsRow loudnessGuardRow{juce::String()};
    LeftClickOnly<NVOnOffButton> loudnessGuardSwitch{Tag::loudnessGuard, nullptr};
    SettingsRow thresholdRow{juce::String()};
    NVSlider thresholdSlider{Tag::loudnessGuardThreshold};
    SettingsRow targetVolumeRow{juce::String()};
    LeftClickOnly<NVKickButton> targetA{Tag::targetVolumeA, nullptr, 2}, targetB{Tag::targetVolumeB, nullptr, 2},
        targetC{Tag::targetVolumeC, nullptr, 2};
    SettingsRow audioConnectionRow{juce::String()};
    juce::Label audioConnectionLabel;
    SettingsRow audioStatusRow{juce::String()};
    juce::Label audioStatusLabel;
    SettingsRow pairingRow{juce::String()};
    LeftClickOnly<NVOnOffButton> pairingSwitch{Tag::bluetoothPairing, nullptr};
    SettingsRow connectivityRow{juce::String()};
    NVComboBox connectivityBox{Tag::wirelessConnectivity};
    SettingsRow lockRow{juce::String()};
    LeftClickOnly<NVOnOffButton> lockSwitch{Tag::lockMode, nullptr};
    SettingsRow voiceRow{juce::String()};
    LeftClickOnly<NVOnOffButton> voiceSwitch{Tag::voiceFeedback, nullptr};
    SettingsRow autoOffRow{juce::String()};
    LeftClickOnly<NVOnOffButton> autoOffSwitch{Tag::autoTurnOff, nullptr};
    SettingsRow autoPairRow{juce::String()};
    LeftClickOnly<NVOnOffButton> autoPairSwitch{Tag::autoPairing, nullptr};
    SettingsRow hpSampleRateRow{juce::String()};
    NVComboBox hpSampleRateBox{Tag::headphonesSampleRate};
    SettingsRow hpBufferSizeRow{juce::String()};
    NVComboBox hpBufferSizeBox{Tag::headphonesBufferSize};

    // Transmitter.
    SettingsRow txAudioRow{juce::String()};
    NVComboBox txAudioBox{Tag::transmitterAudioConnection};
    SettingsRow txAnalogRow{juce::String()};
    NVSlider txAnalogSlider{Tag::transmitterAnalogLevel};
    SettingsRow txSampleRateRow{juce::String()};
    NVComboBox txSampleRateBox{Tag::transmitterSampleRate};
    SettingsRow txBufferSizeRow{juce::String()};
    NVComboBox txBufferSizeBox{Tag::transmitterBufferSize};
    SettingsRow fallbackRow{juce::String()};
    // Not wrapped in LeftClickOnly, and it keeps keyboard focus, as boomMuteSwitch does.
    NVOnOffButton fallbackSwitch{Tag::disableFallback, nullptr, 2};

    // Connections overview and button assignments.
    ConnectionsOverviewGraph overviewGraph;
    ButtonAssignmentsArea assignmentsArea;

    // Boom microphone.
    SettingsRow boomStatusRow{juce::String()};
    juce::Label boomStatusLabel;
    SettingsRow boomLevelRow{juce::String()};
    SettingsRow boomMuteRow{juce::String()};
    NVOnOffButton boomMuteSwitch{Tag::boomMute, nullptr, 2};
    SettingsRow sidetoneRow{juce::String()};

    // Settings.
    SettingsRow wirelessProfileRow{juce::String()};
    NVComboBox wirelessProfileBox{Tag::wirelessProfile};
    LeftClickOnly<NVKickButton> wirelessProfileHelp{Tag::wirelessProfileHelp, nullptr, 2};
    SettingsRow multiUnitRow{juce::String()};
    LeftClickOnly<NVOnOffButton> multiUnitSwitch{Tag::multiUnitMode, nullptr};
    LeftClickOnly<NVKickButton> multiUnitHelp{Tag::multiUnitHelp, nullptr, 2};
    SettingsRow forcePairingRow{juce::String()};
    LeftClickOnly<NVKickButton> forcePairingButton{Tag::forcePairing, nullptr, 2};
    SettingsRow factoryResetRow{juce::String()};
    LeftClickOnly<NVKickButton> factoryResetButton{Tag::factoryReset, nullptr, 2};
    SettingsRow softwareRow{juce::String()};
    juce::Label softwareVersionLabel;
    SettingsRow headphonesVersionRow{juce::String()};
    juce::Label headphonesVersionLabel;
    LeftClickOnly<NVKickButton> headphonesUpdateButton{Tag::headphonesManualUpdate, nullptr, 2};
    SettingsRow transmitterVersionRow{juce::String()};
    juce::Label transmitterVersionLabel;
    LeftClickOnly<NVKickButton> transmitterUpdateButton{Tag::transmitterManualUpdate, nullptr, 2};
    SettingsRow autoUpdateRow{juce::String()};
    LeftClickOnly<NVOnOffButton> autoUpdateSwitch{Tag::autoCheckForUpdates, nullptr};
    SettingsRow usageRow{juce::String()};
    LeftClickOnly<NVOnOffButton> usageSwitch{Tag::sendUsageData, nullptr};
    SettingsLink learnMoreLink{Tag::privacyPolicyLink, "Learn more"};
    SettingsRow registerRow{juce::String()};
    SettingsLink registerLink{Tag::registrationLink, "Register your product at myNORVIK"};
    SettingsRow supportRow{juce::String()};
    SettingsLink supportLink{Tag::onlineSupportLink, "Online support"};
    SettingsRow checkUpdatesRow{juce::String()};
    LeftClickOnly<NVKickButton> checkUpdatesButton{Tag::checkForUpdates, nullptr, 2};

private:
    std::array<float, 3> targetVolumes{0.0f, 0.0f, 0.0f};
    int linkMode = 5;
    bool autoSwitch = false;
    // 5 is a mode without a label: connection and status texts are empty and the pairing switch is
    // disabled until another mode is pushed in.
    int audioMode = 5;
    bool velvetairConnected = false;
    bool bluetoothPairing = false;
    bool bluetoothConnected = false;
    int uwbRegionValue = 0;
    int uwbConfigEntry = 0;
    int region = 0;
    bool headphonesAttached = false;
    bool transmitterAttached = false;
    // Kept apart from audioMode so that an overview update without a headphones mode can go on
    // from the last one.
    int overviewAudioMode = 5;
};

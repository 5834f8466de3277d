#include "views/settings/SettingsMainArea.h"

#include "versions/ParameterIds.h"

#include "files/KnownDevicesStore.h"
#include "norvik/Version.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/tables/CodeTexts.h"
#include "ui/tables/OptionTables.h"
#include "versions/UwbConfigList.h"

using norvik::kalvostar::IKalvostarDevice;

namespace
{
constexpr int areaBackgroundId = 0x05000006;
constexpr int separatorId = 0x05000007;

// The product names the page shows while no unit is attached.
juce::String softwareName() { return "NORVIK HEADPHONES software"; }
juce::String headphonesName() { return "NORVIK NVH Wireless Studio Headphones"; }
juce::String transmitterName() { return "NORVIK NV TX Transmitter"; }

void fillBox(NVComboBox& box, const std::vector<OptionEntry>& options)
{
    for (size_t i = 0; i < options.size(); ++i)
        if (!options[i].label.empty())
            box.addItem(options[i].label, static_cast<int>(i) + 1);
}

bool hasUsb(norvik::kalvostar::KalvostarDevice& device) { return device.getUSBDevice() != nullptr; }
} // namespace

SettingsLink::SettingsLink(norvik::ControlTag controlTag, const juce::String& linkText)
    : juce::HyperlinkButton(linkText, juce::URL()), NVControlBase(controlTag)
{
}

SettingsMainArea::SettingsMainArea(MRImagesContainer& imageStore, NVControlsListener* controlsListener,
                                   TooltipLookup tooltips)
    : images(imageStore), listener(controlsListener), tooltipText(std::move(tooltips)), assignmentsArea(&imageStore)
{
    categoryNames = {"Headphones",          "Transmitter",     "Connections overview",
                     "Buttons assignments", "Boom microphone", "Settings"};
}

SettingsMainArea::~SettingsMainArea()
{
    for (auto* box : {&connectivityBox, &hpSampleRateBox, &hpBufferSizeBox, &txAudioBox, &txSampleRateBox,
                      &txBufferSizeBox, &wirelessProfileBox})
        box->setLookAndFeel(nullptr);
    for (int tag = ButtonAssignmentsArea::firstBoxTag;
         tag < ButtonAssignmentsArea::firstBoxTag + ButtonAssignmentsArea::boxCount; ++tag)
        assignmentsArea.getBox(tag).setLookAndFeel(nullptr);
}

juce::Colour SettingsMainArea::palette(int id)
{
    auto& lf = getLookAndFeel();
    return lf.isColourSpecified(id) ? lf.findColour(id) : juce::Colours::black;
}

void SettingsMainArea::setTooltipById(juce::SettableTooltipClient& client, int id) const
{
    client.setTooltip(tooltipText ? tooltipText(id) : juce::String());
}

void SettingsMainArea::makeTextButton(NVButton& button, const juce::String& text, SettingsRow* row, bool large)
{
    button.setImage({0, 0}, images.getImage(large ? "Button_L_png" : "Button_M_png"), 2);
    button.setTexts(text, text);
    button.addListener(listener);
    if (row != nullptr)
        row->addItem(&button);
}

void SettingsMainArea::setupComboBox(NVComboBox& box, bool large)
{
    const auto image = images.getImage(large ? "menu_L_png" : "menu_S_png");
    box.addListener(listener);
    if (image != nullptr)
        box.setBounds(box.getX(), box.getY(), juce::roundToInt(image->getWidth()),
                      juce::roundToInt(image->getHeight()));
    box.setImage(image);
    box.setJustificationType(juce::Justification::centred);
    box.setLookAndFeel(&comboLook);
    box.wheelSelectionEnabled = false;
}

void SettingsMainArea::setCategoryTitle(CategoryComponent& category, int index)
{
    category.setStyle(categoryNames[index], palette(areaBackgroundId).getARGB(), palette(separatorId).getARGB(),
                      mainFontBold(14.0f));
}

void SettingsMainArea::setRowLabel(SettingsRow& row, const juce::String& text)
{
    row.setStyle(text, palette(areaBackgroundId).getARGB(), palette(separatorId).getARGB(), mainFont(12.0f));
}

void SettingsMainArea::setupValueLabel(juce::Label& label, const juce::String& text, int width)
{
    label.setSize(width, 38);
    label.setJustificationType(juce::Justification::centredRight);
    label.setFont(mainFont(12.0f));
    label.setText(text, juce::dontSendNotification);
}

void SettingsMainArea::setupSwitch(NVButton& button, SettingsRow& row)
{
    button.setImage({0, 0}, images.getImage("CLEARHALL_ONOFF_png"), 2);
    button.addListener(listener);
    row.addItem(&button);
}

void SettingsMainArea::setupLink(SettingsLink& link, bool nextToLabel, SettingsRow& row)
{
    link.setFont(mainFont(12.0f).withStyle(juce::Font::underlined), false, juce::Justification::centredLeft);
    link.setBounds(0, 1, 60, 38);
    link.changeWidthToFitText();
    link.addListener(listener);
    if (nextToLabel)
        row.addItemNextToLabel(&link);
    else
        row.addItem(&link);
}

void SettingsMainArea::addCategory(CategoryComponent& category)
{
    pageCategories.add(&category);
    addAndMakeVisible(category);
    layoutCategories();
}

void SettingsMainArea::initContent()
{
    buildHeadphones();
    buildTransmitter();

    auto& overview = categories[connectionsCategory];
    addCategory(overview);
    setCategoryTitle(overview, connectionsCategory);
    overviewGraph.setSize(650, 320);
    overviewGraph.buildContent(&images);
    setTooltipById(overview, 40);
    overview.addItem(&overviewGraph);

    auto& assignments = categories[assignmentsCategory];
    addCategory(assignments);
    setCategoryTitle(assignments, assignmentsCategory);
    assignmentsArea.setSize(650, 520);
    makeTextButton(assignmentsArea.resetButton, "Reset", nullptr, false);
    for (int tag = ButtonAssignmentsArea::firstBoxTag;
         tag < ButtonAssignmentsArea::firstBoxTag + ButtonAssignmentsArea::boxCount; ++tag)
        setupComboBox(assignmentsArea.getBox(tag), true);
    fillButtonActionBoxes(true, true);
    assignmentsArea.buildContent();
    assignments.addItem(&assignmentsArea);

    auto& boom = categories[boomMicrophoneCategory];
    addCategory(boom);
    setCategoryTitle(boom, boomMicrophoneCategory);
    setRowLabel(boomStatusRow, "Status");
    setupValueLabel(boomStatusLabel, "N/A", 200);
    boomStatusRow.addItem(&boomStatusLabel);
    boom.addItem(&boomStatusRow);
    setRowLabel(boomLevelRow, "Level");
    boom.addItem(&boomLevelRow);
    setRowLabel(boomMuteRow, "Mute boom microphone");
    boomMuteSwitch.setImage({0, 0}, images.getImage("MUTE_png"), 2);
    boomMuteSwitch.setTexts("MUTE", "MUTE");
    boomMuteSwitch.setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    boomMuteSwitch.addListener(listener);
    boomMuteRow.addItem(&boomMuteSwitch);
    boom.addItem(&boomMuteRow);
    setRowLabel(sidetoneRow, "Sidetone (boom microphone monitoring)");
    boom.addItem(&sidetoneRow);

    buildSettings();

    for (juce::Button* b : std::initializer_list<juce::Button*>{&loudnessGuardSwitch,
                                                                &targetA,
                                                                &targetB,
                                                                &targetC,
                                                                &monoButton,
                                                                &swapButton,
                                                                &sideMonoButton,
                                                                &sideStereoButton,
                                                                &pairingSwitch,
                                                                &lockSwitch,
                                                                &voiceSwitch,
                                                                &autoOffSwitch,
                                                                &autoPairSwitch,
                                                                &headphonesUpdateButton,
                                                                &transmitterUpdateButton,
                                                                &factoryResetButton,
                                                                &forcePairingButton,
                                                                &autoUpdateSwitch,
                                                                &usageSwitch,
                                                                &checkUpdatesButton,
                                                                &multiUnitSwitch,
                                                                &wirelessProfileHelp,
                                                                &multiUnitHelp})
        b->setWantsKeyboardFocus(false);
    for (auto& edit : editButtons)
        edit->setWantsKeyboardFocus(false);

    layoutCategories();
}

void SettingsMainArea::buildHeadphones()
{
    auto& category = categories[headphonesCategory];
    addCategory(category);
    setCategoryTitle(category, headphonesCategory);

    buildSoundProfiles(category);
    buildListeningRows(category);
    buildHeadphonesConnectionRows(category);
    buildHeadphonesSwitchRows(category);
}

// The six profile buttons, the custom ones with their edit buttons.
void SettingsMainArea::buildSoundProfiles(CategoryComponent& category)
{
    setRowLabel(soundProfilesRow, "Sound profile");
    const auto offImage = images.getImage("sound_profile_btn_off_png");
    const auto onImage = images.getImage("sound_profile_btn_on_png");
    const char* names[] = {"Transparent", "Enhanced bass", "Enhanced highs", "Custom 1", "Custom 2", "Custom 3"};
    for (int slot = 0; slot < 6; ++slot)
    {
        auto button =
            std::make_shared<LeftClickOnly<SoundProfileButton>>(norvik::profileButton(slot), offImage, onImage);
        button->setTexts(names[slot], names[slot]);
        button->addListener(listener);
        setTooltipById(*button, 29);
        profileButtons[static_cast<size_t>(slot)] = button;
        soundProfilesRow.addItem(button.get());
    }
    for (int i = 0; i < 3; ++i)
    {
        auto edit =
            std::make_shared<LeftClickOnly<NVKickButton>>(norvik::editButton(norvik::firstCustomSlot + i), nullptr, 1);
        edit->setImage({0, 0}, images.getImage("Edit_fill_svg"), 1);
        edit->addListener(listener);
        setTooltipById(*edit, 30);
        auto& owner = *profileButtons[static_cast<size_t>(3 + i)];
        owner.addAndMakeVisible(*edit);
        edit->setTopLeftPosition(owner.getWidth() - edit->getWidth() - 4, 4);
        editButtons[static_cast<size_t>(i)] = edit;
    }
    category.addItem(&soundProfilesRow);
}

// Studio monitors, monitoring options, loudness guard and target volume.
void SettingsMainArea::buildListeningRows(CategoryComponent& category)
{

    setRowLabel(studioRow, "Virtual studio monitors");
    studioRow.studioSwitch.setImage({0, 0}, images.getImage("CLEARHALL_ONOFF_png"), 2);
    studioRow.studioSwitch.addListener(listener);
    setTooltipById(studioRow.studioSwitch, 27);
    studioRow.picture.setBackgroundImage(images.getImage("studio_png"));
    category.addItem(&studioRow);

    setRowLabel(monitoringRow, "Monitoring options");
    makeTextButton(monoButton, "Mono", &monitoringRow, false);
    makeTextButton(sideStereoButton, "Side stereo", &monitoringRow, false);
    makeTextButton(sideMonoButton, "Side mono", &monitoringRow, false);
    makeTextButton(swapButton, "Swap LR", &monitoringRow, false);
    for (auto* b : {&monoButton, &sideStereoButton, &sideMonoButton, &swapButton})
        setTooltipById(*b, 20);
    category.addItem(&monitoringRow);

    setRowLabel(loudnessGuardRow, "Loudness guard");
    setupSwitch(loudnessGuardSwitch, loudnessGuardRow);
    setTooltipById(loudnessGuardSwitch, 18);
    category.addItem(&loudnessGuardRow);

    setRowLabel(thresholdRow, "Loudness guard threshold");
    thresholdSlider.setRange(80.0, 120.0, 0.0);
    thresholdSlider.setSkewFactor(1.0);
    thresholdSlider.setImages({0, 0}, images.getImage("Loudness_Guard_scale_svg"), images.getImage("SliderHandle_svg"));
    thresholdSlider.addListener(listener);
    thresholdSlider.setScrollWheelEnabled(false);
    setTooltipById(thresholdSlider, 19);
    thresholdRow.addItem(&thresholdSlider);
    category.addItem(&thresholdRow);

    setRowLabel(targetVolumeRow, "Target volume");
    makeTextButton(targetA, "A", &targetVolumeRow, false);
    makeTextButton(targetB, "B", &targetVolumeRow, false);
    makeTextButton(targetC, "C", &targetVolumeRow, false);
    for (auto* b : {&targetA, &targetB, &targetC})
        setTooltipById(*b, 34);
    category.addItem(&targetVolumeRow);
}

void SettingsMainArea::buildHeadphonesConnectionRows(CategoryComponent& category)
{

    setRowLabel(audioConnectionRow, "Audio connection");
    setupValueLabel(audioConnectionLabel, {}, 200);
    audioConnectionRow.addItem(&audioConnectionLabel);
    category.addItem(&audioConnectionRow);

    setRowLabel(audioStatusRow, "Audio connection status");
    setupValueLabel(audioStatusLabel, "Connected", 200);
    audioStatusRow.addItem(&audioStatusLabel);
    category.addItem(&audioStatusRow);

    setRowLabel(pairingRow, "Bluetooth audio pairing");
    pairingSwitch.setImage({0, 0}, images.getImage("Button_NH_png"), 6);
    pairingSwitch.setTexts("Stop pairing", "Start pairing");
    pairingSwitch.setColour(juce::TextButton::textColourOnId, palette(0x05000000));
    pairingSwitch.addListener(listener);
    setTooltipById(pairingSwitch, 14);
    pairingRow.addItem(&pairingSwitch);
    category.addItem(&pairingRow);

    setRowLabel(connectivityRow, "Wireless connectivity");
    setupComboBox(connectivityBox, false);
    fillBox(connectivityBox, LinkModeOptions);
    connectivityBox.setSelectedId(1, juce::dontSendNotification);
    setTooltipById(connectivityBox, 16);
    connectivityRow.addItem(&connectivityBox);
    category.addItem(&connectivityRow);
}

// The on/off rows and the USB audio boxes.
void SettingsMainArea::buildHeadphonesSwitchRows(CategoryComponent& category)
{

    const std::pair<SettingsRow*, std::pair<NVButton*, std::pair<const char*, int>>> switches[] = {
        {&lockRow, {&lockSwitch, {"Lock mode", 21}}},
        {&voiceRow, {&voiceSwitch, {"Essential voice feedback only", 22}}},
        {&autoOffRow, {&autoOffSwitch, {"Automatic turn-off", 23}}},
        {&autoPairRow, {&autoPairSwitch, {autoPairingBaseText, 24}}},
    };
    for (const auto& [row, entry] : switches)
    {
        setRowLabel(*row, entry.second.first);
        setupSwitch(*entry.first, *row);
        setTooltipById(*entry.first, entry.second.second);
        category.addItem(row);
    }

    setRowLabel(hpSampleRateRow, "Sample rate (USB mode)");
    setupComboBox(hpSampleRateBox, false);
    fillBox(hpSampleRateBox, SampleRateOptions);
    setTooltipById(hpSampleRateBox, 25);
    hpSampleRateRow.addItem(&hpSampleRateBox);
    category.addItem(&hpSampleRateRow);

    setRowLabel(hpBufferSizeRow, "Buffer size (USB mode)");
    setupComboBox(hpBufferSizeBox, false);
    fillBox(hpBufferSizeBox, BufferSizeOptions);
    setTooltipById(hpBufferSizeBox, 26);
    hpBufferSizeRow.addItem(&hpBufferSizeBox);
    category.addItem(&hpBufferSizeRow);
}

void SettingsMainArea::buildTransmitter()
{
    auto& category = categories[transmitterCategory];
    addCategory(category);
    setCategoryTitle(category, transmitterCategory);

    setRowLabel(txAudioRow, "Audio connection");
    setupComboBox(txAudioBox, false);
    txAudioBox.addItem("Analog", 1);
    txAudioBox.addItem("USB", 2);
    setTooltipById(txAudioBox, 35);
    txAudioRow.addItem(&txAudioBox);
    category.addItem(&txAudioRow);

    setRowLabel(txAnalogRow, "Analog output level (dBFS)");
    txAnalogSlider.setRange(-80.0, 0.0, 0.0);
    txAnalogSlider.setSkewFactor(1.0);
    txAnalogSlider.setImages({0, 0}, images.getImage("Analog_out_scale_svg"), images.getImage("SliderHandle_svg"));
    txAnalogSlider.addListener(listener);
    txAnalogSlider.setScrollWheelEnabled(false);
    setTooltipById(txAnalogSlider, 36);
    txAnalogRow.addItem(&txAnalogSlider);
    category.addItem(&txAnalogRow);

    setRowLabel(txSampleRateRow, "Sample rate (USB mode)");
    setupComboBox(txSampleRateBox, false);
    fillBox(txSampleRateBox, SampleRateOptions);
    setTooltipById(txSampleRateBox, 37);
    txSampleRateRow.addItem(&txSampleRateBox);
    category.addItem(&txSampleRateRow);

    setRowLabel(txBufferSizeRow, "Buffer size (USB mode)");
    setupComboBox(txBufferSizeBox, false);
    fillBox(txBufferSizeBox, BufferSizeOptions);
    txBufferSizeBox.setTooltip("Set buffer size of the transmitter in USB mode");
    txBufferSizeRow.addItem(&txBufferSizeBox);
    category.addItem(&txBufferSizeRow);

    setRowLabel(fallbackRow, "Disable fallback mode");
    setupSwitch(fallbackSwitch, fallbackRow);
    category.addItem(&fallbackRow);
}

void SettingsMainArea::buildSettings()
{
    auto& category = categories[settingsCategory];
    addCategory(category);
    setCategoryTitle(category, settingsCategory);

    const auto question = images.getImage("QuestionMark_svg");

    setRowLabel(wirelessProfileRow, "Velvetair wireless profile");
    const auto xl = images.getImage("menu_XL_png");
    wirelessProfileBox.addListener(listener);
    if (xl != nullptr)
        wirelessProfileBox.setSize(juce::roundToInt(xl->getWidth()), juce::roundToInt(xl->getHeight()));
    wirelessProfileBox.setImage(xl);
    wirelessProfileBox.setJustificationType(juce::Justification::centred);
    wirelessProfileBox.setLookAndFeel(&comboLook);
    wirelessProfileBox.wheelSelectionEnabled = false;
    wirelessProfileRow.addItem(&wirelessProfileBox);
    wirelessProfileHelp.setImage({0, 10}, question, 2);
    wirelessProfileHelp.addListener(listener);
    wirelessProfileRow.addItemNextToLabel(&wirelessProfileHelp);
    category.addItem(&wirelessProfileRow);

    setRowLabel(multiUnitRow, "Velvetair multi-unit mode");
    setupSwitch(multiUnitSwitch, multiUnitRow);
    multiUnitSwitch.setDisabledAlpha(0.5f);
    multiUnitHelp.setImage({0, 10}, question, 2);
    multiUnitHelp.addListener(listener);
    multiUnitRow.addItemNextToLabel(&multiUnitHelp);
    category.addItem(&multiUnitRow);

    setRowLabel(forcePairingRow, "Force " + juce::String(AudioModeOptions[1].label) + " link pairing");
    makeTextButton(forcePairingButton, "Force pairing", &forcePairingRow, true);
    setTooltipById(forcePairingButton, 45);
    category.addItem(&forcePairingRow);

    setRowLabel(factoryResetRow, "Factory reset");
    makeTextButton(factoryResetButton, "Factory reset", &factoryResetRow, true);
    setTooltipById(factoryResetButton, 44);
    category.addItem(&factoryResetRow);

    buildVersionAndUpdateRows(category);
}

// Versions, manual updates, the update and usage switches and the support links.
void SettingsMainArea::buildVersionAndUpdateRows(CategoryComponent& category)
{
    setRowLabel(softwareRow, softwareName());
    setupValueLabel(softwareVersionLabel, norvik::programVersion, 60);
    softwareRow.addItem(&softwareVersionLabel);
    category.addItem(&softwareRow);

    setRowLabel(headphonesVersionRow, headphonesName());
    setupValueLabel(headphonesVersionLabel, {}, 60);
    headphonesVersionRow.addItem(&headphonesVersionLabel);
    makeTextButton(headphonesUpdateButton, "Manual update", &headphonesVersionRow, true);
    category.addItem(&headphonesVersionRow);

    setRowLabel(transmitterVersionRow, transmitterName());
    setupValueLabel(transmitterVersionLabel, {}, 60);
    transmitterVersionRow.addItem(&transmitterVersionLabel);
    makeTextButton(transmitterUpdateButton, "Manual update", &transmitterVersionRow, true);
    category.addItem(&transmitterVersionRow);

    setRowLabel(autoUpdateRow, "Automatically check for updates and install?");
    setupSwitch(autoUpdateSwitch, autoUpdateRow);
    category.addItem(&autoUpdateRow);

    setRowLabel(usageRow, "Send usage data?");
    setupSwitch(usageSwitch, usageRow);
    setupLink(learnMoreLink, true, usageRow);
    category.addItem(&usageRow);

    setRowLabel(registerRow, {});
    setupLink(registerLink, false, registerRow);
    registerRow.setJustification(static_cast<int>(juce::FlexBox::JustifyContent::flexStart));
    category.addItem(&registerRow);

    setRowLabel(supportRow, {});
    setupLink(supportLink, false, supportRow);
    supportRow.setJustification(static_cast<int>(juce::FlexBox::JustifyContent::flexStart));
    category.addItem(&supportRow);

    setRowLabel(checkUpdatesRow, {});
    checkUpdatesButton.setImage({0, 0}, images.getImage("CheckForUpdatesGreen_png"), 2);
    checkUpdatesButton.setTexts("Check for updates", "Check for updates");
    checkUpdatesButton.setColour(juce::TextButton::textColourOnId, palette(0x05000002));
    checkUpdatesButton.addListener(listener);
    checkUpdatesRow.addItem(&checkUpdatesButton);
    checkUpdatesRow.setJustification(static_cast<int>(juce::FlexBox::JustifyContent::center));
    category.addItem(&checkUpdatesRow);
}

void SettingsMainArea::layoutCategories()
{
    const int width = getWidth();
    bool first = true;
    int total = 0;
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignContent = juce::FlexBox::AlignContent::flexStart;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    for (auto* category : pageCategories)
    {
        if (!category->isVisible())
            continue;
        category->setFirstInPage(first ? 1 : 0);
        first = false;
        category->setBounds(category->getX(), category->getY(), width, category->getHeight());
        column.items.add(juce::FlexItem(*category)
                             .withMinHeight(static_cast<float>(category->getHeight()))
                             .withFlex(0.0f, 1.0f)
                             .withMargin(juce::FlexItem::Margin(0.0f, 12.0f, 0.0f, 0.0f)));
        total += category->getHeight();
    }
    setBounds(getX(), getY(), width, total);
    column.performLayout(juce::Rectangle<int>(0, 0, width, total));
}

void SettingsMainArea::hideFallbackModeRow()
{
    fallbackRow.setVisible(false);
    layoutCategories();
}

void SettingsMainArea::hideBoomMicrophoneCategory()
{
    categories[boomMicrophoneCategory].setVisible(false);
    layoutCategories();
}

bool SettingsMainArea::isCategoryVisible(int index) const
{
    return index >= 0 && index < categoryCount && categories[static_cast<size_t>(index)].isVisible();
}

int SettingsMainArea::getCategoryY(int index) const
{
    if (index < 0 || index >= pageCategories.size())
        return 0;
    return pageCategories[index]->getY();
}

int SettingsMainArea::getCategoryIndexAt(int y) const
{
    for (int i = 0; i < pageCategories.size(); ++i)
    {
        const auto* c = pageCategories[i];
        if (c->isVisible() && c->getY() <= y && y < c->getBottom())
            return i;
    }
    return 0;
}

void SettingsMainArea::setTransmitterSectionEnabled(bool enabled)
{
    auto& category = categories[transmitterCategory];
    category.setContentEnabled(enabled);
    category.setTooltip(enabled ? juce::String() : juce::String(transmitterDisabledTooltip));
}

void SettingsMainArea::setAudioMode(int mode)
{
    const bool known = mode >= 0 && mode < static_cast<int>(AudioModeOptions.size());
    audioConnectionLabel.setText(known ? juce::String(AudioModeOptions[static_cast<size_t>(mode)].label)
                                       : juce::String(),
                                 juce::dontSendNotification);
    connectivityBox.setEnabled(mode == 1 || mode == 2);
    pairingSwitch.setEnabled(mode == 2);
    setTooltipById(pairingSwitch, mode == 2 ? 14 : 15);
    audioMode = mode;
    refreshConnectionStatus();
    refreshMultiUnitAvailability();
}

void SettingsMainArea::setLinkMode(int mode)
{
    linkMode = mode;
    refreshWirelessConnectivity();
}

void SettingsMainArea::setAutoSwitch(bool on)
{
    autoSwitch = on;
    refreshWirelessConnectivity();
}

void SettingsMainArea::refreshWirelessConnectivity()
{
    if (linkMode != 1 && linkMode != 2)
    {
        connectivityBox.setEnabled(false);
        setTooltipById(connectivityBox, 17);
        return;
    }
    connectivityBox.setEnabled(true);
    setTooltipById(connectivityBox, 16);
    connectivityBox.setSelectedId(autoSwitch ? 1 : (linkMode == 1 ? 2 : 3), juce::dontSendNotification);
}

void SettingsMainArea::setVelvetairConnected(bool connected)
{
    velvetairConnected = connected;
    refreshConnectionStatus();
}

void SettingsMainArea::setBluetoothPairing(bool pairing)
{
    bluetoothPairing = pairing;
    refreshConnectionStatus();
}

void SettingsMainArea::setBluetoothConnected(bool connected)
{
    bluetoothConnected = connected;
    refreshConnectionStatus();
}

void SettingsMainArea::refreshConnectionStatus()
{
    juce::String text;
    switch (audioMode)
    {
    case 0:
    case 4:
        text = "Connected";
        break;
    case 1:
        text = velvetairConnected ? "Connected" : "Disconnected";
        break;
    case 2:
        text = bluetoothPairing ? "Pairing..." : (bluetoothConnected ? "Connected" : "Disconnected");
        break;
    default:
        break;
    }
    audioStatusLabel.setText(text, juce::dontSendNotification);
}

void SettingsMainArea::setRegionFromDevice(std::shared_ptr<KalvostarDevice> device)
{
    region = device != nullptr ? device->getDeviceInfo().region : 0;
    wirelessProfileBox.clear(juce::dontSendNotification);
    if (region == 2)
    {
        wirelessProfileBox.addItem(RfRangeOptions[0].label, 1);
        wirelessProfileBox.addItem(RfRangeOptions[1].label, 2);
        wirelessProfileBox.setEnabled(true);
    }
    else if (region >= 0 && region <= 5)
    {
        wirelessProfileBox.addItem(RfRangeOptions[0].label, 1);
        wirelessProfileBox.setEnabled(false);
    }
    else
    {
        wirelessProfileBox.setEnabled(false);
    }
    selectWirelessProfile();
    refreshMultiUnitSwitch();
    refreshMultiUnitAvailability();
}

void SettingsMainArea::selectWirelessProfile()
{
    int place = 0;
    if (uwbRegionValue == 0 || region < 0 || region > 5)
        place = 0;
    else if (region == 2)
        place = uwbRegionValue == 19 ? 0 : 1;
    if (place < wirelessProfileBox.getNumItems())
        wirelessProfileBox.setSelectedItemIndex(place, juce::dontSendNotification);
    else
        wirelessProfileBox.setSelectedId(0, juce::dontSendNotification);
}

void SettingsMainArea::setUwbRegionValue(int value)
{
    uwbRegionValue = value;
    selectWirelessProfile();
    refreshMultiUnitSwitch();
}

void SettingsMainArea::setUwbConfigEntry(int entry, bool refresh)
{
    uwbConfigEntry = entry;
    if (refresh)
        refreshMultiUnitSwitch();
}

void SettingsMainArea::refreshMultiUnitSwitch()
{
    bool on = false;
    norvik::kalvostar::uwbConfigSwitchState(region, uwbRegionValue, uwbConfigEntry, on);
    multiUnitSwitch.setToggleState(on, juce::dontSendNotification);
}

void SettingsMainArea::refreshMultiUnitAvailability()
{
    const bool available = headphonesAttached && transmitterAttached && audioMode == 1;
    if (available)
    {
        multiUnitSwitch.setEnabled(true);
        wirelessProfileBox.setEnabled(wirelessProfileBox.getNumItems() > 1);
        setTooltipById(multiUnitSwitch, 47);
        setTooltipById(wirelessProfileBox, 46);
        return;
    }
    multiUnitSwitch.setEnabled(false);
    wirelessProfileBox.setEnabled(false);
    setTooltipById(multiUnitSwitch, 48);
    setTooltipById(wirelessProfileBox, 48);
}

void SettingsMainArea::fillButtonActionBoxes(bool rebuild, bool studioActionEnabled)
{
    int studioItem = 0;
    for (size_t i = 0; i < ButtonActionOptions.size(); ++i)
        if (ButtonActionOptions[i].id == 18)
            studioItem = static_cast<int>(i) + 1;

    for (int tag = ButtonAssignmentsArea::firstBoxTag;
         tag < ButtonAssignmentsArea::firstBoxTag + ButtonAssignmentsArea::boxCount; ++tag)
    {
        auto& box = assignmentsArea.getBox(tag);
        const auto remembered = box.getText();
        if (rebuild)
        {
            box.clear(juce::sendNotificationAsync);
            fillBox(box, ButtonActionOptions);
        }
        if (studioItem != 0)
            box.setItemEnabled(studioItem, studioActionEnabled);
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == remembered)
            {
                box.setSelectedId(box.getItemId(i), juce::dontSendNotification);
                break;
            }
    }
}

void SettingsMainArea::setTargetVolumes(float a, float b, float c)
{
    targetVolumes = {a, b, c};
    const char* names[] = {"A", "B", "C"};
    NVButton* buttons[] = {&targetA, &targetB, &targetC};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto text =
            juce::String(names[i]) + " (" + juce::String(static_cast<int>(targetVolumes[i] + 0.5f)) + "%)";
        buttons[i]->setTexts(text, text);
        buttons[i]->repaint();
    }
}

void SettingsMainArea::showUpdateAndUsageSettings(const KVPersistanceSettingsHandler& settings)
{
    autoUpdateSwitch.setToggleState(settings.autoCheckForUpdates, juce::dontSendNotification);
    usageSwitch.setToggleState(settings.sendUsageData, juce::dontSendNotification);
}

double SettingsMainArea::convertAnalogLevel(double value, bool toDecibels)
{
    return toDecibels ? (value - 100.0) * 0.8 : value * 1.25 + 100.0;
}

juce::String SettingsMainArea::deviceLine(KalvostarDevice& device) const
{
    const auto info = device.getDeviceInfo();
    return "NORVIK " + juce::String(deviceTypeName(info.deviceType)) + " - SN: " + juce::String(info.serialNumber) +
           " - Region: " + juce::String(info.region) + " (" + juce::String(uwbRegionName(info.region)) + ")";
}

void SettingsMainArea::headphonesConnected(std::shared_ptr<KalvostarDevice> device)
{
    if (device == nullptr)
        return;
    headphonesAttached = true;
    const bool usb = hasUsb(*device);
    hpSampleRateRow.setVisible(usb);
    hpBufferSizeRow.setVisible(usb);

    const auto address = device->getBleAddress();
    bool autoConnect = false;
    if (auto* store = knownDevices != nullptr ? knownDevices : KnownDevicesStore::getInstance())
    {
        const juce::ScopedLock guard(store->getLock());
        autoConnect = store->isAutoConnect(address);
    }
    autoPairSwitch.setToggleState(autoConnect, juce::dontSendNotification);

    const auto tail = address.size() > 5 ? address.substr(address.size() - 5) : address;
    autoPairRow.setLabelText(juce::String(autoPairingBaseText) + "(" + juce::String(tail) + ")");
    headphonesVersionRow.setLabelText(deviceLine(*device));

    refreshMultiUnitAvailability();
    setRegionFromDevice(device);
    layoutCategories();

    const int active = device->getActiveTransport();
    overviewGraph.setBluetoothDataActive(active == 1);
    overviewGraph.setUsbDataActive((active & 2) != 0);
}

void SettingsMainArea::headphonesDisconnected()
{
    headphonesAttached = false;
    hpSampleRateRow.setVisible(false);
    hpBufferSizeRow.setVisible(false);
    uwbRegionValue = 0;
    uwbConfigEntry = 0;
    setRegionFromDevice(nullptr);
    layoutCategories();
    headphonesVersionRow.setLabelText(headphonesName());
    setAudioMode(5);
    connectivityBox.setSelectedId(1, juce::dontSendNotification);
    audioStatusLabel.setText({}, juce::dontSendNotification);
    pairingSwitch.setToggleState(false, juce::dontSendNotification);
    pairingSwitch.setEnabled(false);
    for (auto* s : {&lockSwitch, &voiceSwitch, &autoOffSwitch, &autoPairSwitch})
        s->setToggleState(false, juce::dontSendNotification);
    autoPairRow.setLabelText(autoPairingBaseText);
    studioRow.studioSwitch.setToggleState(false, juce::sendNotificationSync);
    studioRow.setEnabled(true);
    loudnessGuardSwitch.setToggleState(false, juce::dontSendNotification);
    thresholdSlider.setValue(100.0, juce::dontSendNotification);
    for (auto* b : {&monoButton, &swapButton, &sideMonoButton, &sideStereoButton})
        b->setToggleState(false, juce::dontSendNotification);
    multiUnitSwitch.setToggleState(false, juce::dontSendNotification);
    fillButtonActionBoxes(false, true);
    for (int tag = ButtonAssignmentsArea::firstBoxTag;
         tag < ButtonAssignmentsArea::firstBoxTag + ButtonAssignmentsArea::boxCount; ++tag)
        assignmentsArea.getBox(tag).setSelectedItemIndex(0, juce::dontSendNotification);
    for (int i = 0; i < ButtonPressesOverlay::indicatorCount; ++i)
        assignmentsArea.pressOverlay.getIndicator(i).setVisible(false);
    for (auto& button : profileButtons)
        button->setToggleState(false, juce::dontSendNotification);
}

void SettingsMainArea::transmitterConnected(std::shared_ptr<KalvostarDevice> device)
{
    if (device == nullptr)
        return;
    transmitterAttached = true;
    const bool usb = hasUsb(*device);
    txSampleRateRow.setVisible(usb);
    txBufferSizeRow.setVisible(usb);
    refreshMultiUnitAvailability();
    transmitterVersionRow.setLabelText(deviceLine(*device));
    layoutCategories();
}

void SettingsMainArea::transmitterDisconnected()
{
    transmitterAttached = false;
    txAnalogSlider.setValue(0.0, juce::dontSendNotification);
    refreshMultiUnitAvailability();
    transmitterVersionRow.setLabelText(transmitterName());
}

void SettingsMainArea::updateConnectionsOverview(std::shared_ptr<KalvostarDevice> headphones,
                                                 std::shared_ptr<KalvostarDevice> transmitter,
                                                 const OverviewUpdate& update)
{
    auto& g = overviewGraph;
    const auto darkenTransmitterLinks = [&g]
    {
        g.setTransmitterAnalogActive(false);
        g.setTransmitterUsbActive(false);
    };
    if (update.resetAll)
    {
        g.setBluetoothDataActive(false);
        g.setUsbDataActive(false);
        g.setHeadphonesAnalogActive(false);
        g.setWirelessAudioActive(false);
        g.setBluetoothAudioActive(false);
        g.setUsbAudioActive(false);
        if (transmitter == nullptr || update.skipHeadphones)
            darkenTransmitterLinks();
        return;
    }
    if (update.skipHeadphones)
    {
        darkenTransmitterLinks();
        return;
    }
    if (headphones != nullptr)
    {
        const int active = headphones->getActiveTransport();
        g.setBluetoothDataActive(active == 1);
        g.setUsbDataActive((active & 2) != 0);
    }
    if (update.headphonesMode)
    {
        const int headphonesMode = *update.headphonesMode;
        overviewAudioMode = headphonesMode;
        g.setHeadphonesAnalogActive(headphonesMode == 0);
        g.setWirelessAudioActive(headphonesMode == 1);
        g.setBluetoothAudioActive(headphonesMode == 2);
        g.setUsbAudioActive(headphonesMode == 4);
        if (headphonesMode != 1 && transmitter == nullptr)
            darkenTransmitterLinks();
    }
    if (update.transmitterMode && (transmitter != nullptr || overviewAudioMode == 1))
    {
        const int transmitterMode = *update.transmitterMode;
        g.setTransmitterAnalogActive(transmitterMode == 0);
        g.setTransmitterUsbActive(transmitterMode == 1);
    }
}

std::shared_ptr<LeftClickOnly<SoundProfileButton>> SettingsMainArea::getSoundProfileButton(int slot) const
{
    return slot >= 0 && slot < 6 ? profileButtons[static_cast<size_t>(slot)] : nullptr;
}

FrequencyResponseGraph::Curve* SettingsMainArea::getSoundProfileCurve(int slot)
{
    const auto button = getSoundProfileButton(slot);
    return button != nullptr ? &button->curve : nullptr;
}

void SettingsMainArea::repaintSoundProfileButton(int slot)
{
    if (const auto button = getSoundProfileButton(slot))
        button->repaint();
}

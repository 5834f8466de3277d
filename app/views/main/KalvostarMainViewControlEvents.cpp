// Control events of the main view's controls: each (tag, event) becomes a
// parameter write, a view action, a dialog, a setting or a web page.

#include "views/main/KalvostarMainView.h"

#include "files/KnownDevicesStore.h"
#include "ui/tables/SupportLinks.h"
#include "views/main/events/ControlEventTables.h"
#include "views/main/events/ControlLookup.h"
#include "views/main/events/EventValues.h"

using namespace main_view_events;

namespace
{

// Copies one control's state into a plain record, so that classifying and writing need no live
// widget. The three casts are independent: a button fills the toggle, a combo box the index, id
// and text, a slider the value. Fields of the other kinds keep what ControlReading gives them. A
// null component fails all three casts and leaves just the tag, the event code and the Ctrl state.
ControlReading readControl(juce::Component* component, int tag, int eventCode)
{
    ControlReading reading;
    reading.tag = tag;
    reading.eventCode = eventCode;
    // The modifier state of the event that made this call.
    reading.ctrlDown = juce::ModifierKeys::currentModifiers.isCtrlDown();
    if (auto* button = dynamic_cast<juce::Button*>(component))
        reading.toggle = button->getToggleState();
    if (auto* box = dynamic_cast<juce::ComboBox*>(component))
    {
        reading.selectedIndex = box->getSelectedItemIndex();
        reading.selectedId = box->getSelectedId();
        reading.text = box->getText().toStdString();
    }
    if (auto* slider = dynamic_cast<juce::Slider*>(component))
        reading.value = slider->getValue();
    return reading;
}

// A page that cannot be opened fails silently.
void openPage(const juce::URL& url) { url.launchInDefaultBrowser(); }

} // namespace

// The parameter rows, over the middlewares and the settings page.
class KalvostarMainView::ControlSink : public IControlEventSink
{
public:
    // Keeps a reference to the view, so a sink must not outlive it; controlEvent builds one on its
    // stack for a single write.
    explicit ControlSink(KalvostarMainView& v) : view(v) {}

    // Searches the settings page and the meters afresh at each call. The callers cast the result
    // and test it, so a missing control, or one of another type, turns into an empty text or 0.0
    // instead of a null access.
    juce::Component* control(int controlTag)
    {
        ControlLookup lookup;
        lookup.setRoots({&view.settingsPage, &view.meters});
        return lookup.find(controlTag);
    }

    void setParameter(Unit unit, int id, const ParamValue& value) override
    {
        (unit == Unit::headphones ? view.headphonesMiddleware : view.transmitterMiddleware).setParameter(id, value);
    }
    void showParameter(int id, const ParamValue& value) override { view.onDeviceParameterChanged(id, value); }
    void refreshButtonConfig() override { view.headphonesMiddleware.refreshButtonConfig(); }
    std::string assignmentBoxText(int boxTag) override
    {
        auto* box = dynamic_cast<juce::ComboBox*>(control(boxTag));
        return box != nullptr ? box->getText().toStdString() : std::string();
    }
    float volumeKnobValue() override
    {
        auto* knob = dynamic_cast<juce::Slider*>(control(norvik::asInt(norvik::ControlTag::volumeKnob)));
        return knob != nullptr ? static_cast<float>(knob->getValue()) : 0.0f;
    }
    std::array<float, 3> targetVolumes() override { return view.settingsPage.getTargetVolumes(); }
    void setTargetVolumes(const std::array<float, 3>& v) override
    {
        view.settingsPage.setTargetVolumes(v[0], v[1], v[2]);
    }
    void waitForHeadphonesPass() override { view.headphonesMiddleware.waitForTicks(1, 300); }
    void setLinkMode(int mode) override { view.settingsPage.setLinkMode(mode); }
    void setAutoSwitch(bool on) override { view.settingsPage.setAutoSwitch(on); }

private:
    KalvostarMainView& view;
};

// The widget is read once, before anything is decided, so the chosen action and the value written
// come from the same reading. Four actions go to writeParameterControl, scrolling, the editor and
// device choice are handled here, and the rest fall through to runCommand, which ignores what it
// does not know. guardGainEcho also enters here with a slider event of its own, so this path must
// not assume that the user has just moved something.
void KalvostarMainView::controlEvent(NVControlBase* control, int eventCode)
{
    if (control == nullptr)
        return;
    const auto reading = readControl(componentOfControl(*this, control), control->tag, eventCode);
    const auto action = classifyControlEvent(reading.tag, eventCode, reading.selectedIndex, reading.ctrlDown);
    switch (action)
    {
    case ControlAction::parameterWrite:
    case ControlAction::targetVolumeStore:
    case ControlAction::buttonConfigReset:
    case ControlAction::wirelessConnectivity:
    {
        ControlSink sink(*this);
        writeParameterControl(reading, sink);
        break;
    }
    case ControlAction::sectionScroll:
        settingsViewport.setViewPosition(settingsViewport.getViewPositionX(),
                                         settingsPage.getCategoryY(norvik::sectionOfButton(reading.tag)));
        break;
    case ControlAction::openEditor:
        openProfileEditor(norvik::slotOfEditButton(reading.tag));
        break;
    case ControlAction::closeEditor:
        closeProfileEditor();
        break;
    case ControlAction::resetEditor:
        resetEditedProfile();
        break;
    case ControlAction::bandSwitch:
        switchEditedBand(norvik::bandOfSwitch(reading.tag), reading.toggle);
        break;
    case ControlAction::selectHeadphones:
    {
        // The menu's item id is translated into a device key. An item whose key is empty makes
        // selectHeadphones drop the current unit instead of choosing one.
        auto& menu = topBar.getDevicesMenu();
        selectHeadphones(menu.getDeviceIdForItem(menu.getSelectedId()));
        break;
    }
    default:
        runCommand(action, reading.tag, reading.toggle);
        break;
    }
}

void KalvostarMainView::manualUpdate(bool headphones)
{
    auto& middleware = headphones ? headphonesMiddleware : transmitterMiddleware;
    // Being connected is not enough: the update starts only over USB, otherwise the user gets a
    // message and nothing is started. Ctrl is asked from the system at this moment, whereas
    // readControl takes the state kept from the last input event.
    if (middleware.isDeviceConnectedViaUSB())
        updateDialog->startManualFWUpdate(headphones, juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown());
    else
        NVSmallModalDialog::showMessage(images, "Manual FW update",
                                        "Please connect the device via USB to continue with the update...", 1, nullptr);
}

// Settings, dialogs, web pages and the units' own commands.
void KalvostarMainView::runCommand(ControlAction action, int tag, bool toggle)
{
    switch (action)
    {
    // The choice is stored under the address of the headphones in use. Without such a unit, or
    // without the store, the toggle is not recorded here.
    case ControlAction::autoPairing:
        if (const auto unit = lockHeadphones())
            if (auto* store = KnownDevicesStore::getInstance())
                store->setAutoConnect(unit->getBleAddress(), toggle);
        break;
    case ControlAction::manualUpdateHeadphones:
        manualUpdate(true);
        break;
    case ControlAction::manualUpdateTransmitter:
        manualUpdate(false);
        break;
    case ControlAction::factoryReset:
        showFactoryResetDialog();
        break;
    case ControlAction::forcePairing:
        showLinkDialog();
        break;
    case ControlAction::autoCheckSetting:
        // The value goes to two places: the settings and the checker already in use. With the
        // first alone, the checker would not learn of the change from this command.
        settings.setAutoCheckForUpdates(toggle);
        updatesChecker.setAutoCheckEnabled(toggle);
        break;
    case ControlAction::usageDataSetting:
        settings.setSendUsageData(toggle);
        break;
    case ControlAction::openPrivacyPolicy:
        openPage(SupportLinks::PrivacyPolicyURL);
        break;
    case ControlAction::openRegistration:
        openPage(SupportLinks::AccountRegistrationURL);
        break;
    case ControlAction::openOnlineGuides:
        openPage(SupportLinks::OnlineGuidesURL);
        break;
    case ControlAction::checkForUpdates:
        updatesChecker.checkForUpdates(true);
        showUpdateDialog();
        break;
    case ControlAction::wirelessProfile:
        applyWirelessProfile();
        break;
    case ControlAction::openWirelessFaq:
        openPage(tag == norvik::asInt(norvik::ControlTag::wirelessProfileHelp) ? SupportLinks::VelvetairFaqURL
                                                                               : SupportLinks::VelvetairFaqURL2);
        break;
    case ControlAction::scannerReset:
        startScannerReset();
        break;
    case ControlAction::servicePanel:
        servicePanel.setVisible(toggle);
        break;
    case ControlAction::openContactForm:
        openPage(SupportLinks::ContactFormURL);
        break;
    default:
        break;
    }
}

// The slot must be a valid index into soundProfiles. Choosing the profile is left to the button's
// click, so that editing a profile and selecting it take the same route to the headphones.
void KalvostarMainView::openProfileEditor(int slot)
{
    // The profile button's own click makes the profile current on the headphones.
    ControlLookup lookup;
    lookup.setRoots({&settingsPage});
    if (auto* profileButton = lookup.find<juce::Button>(norvik::asInt(norvik::profileButton(slot))))
        profileButton->triggerClick();
    // triggerClick posts the click instead of running it, so the click is handled after this
    // method has returned, with the slot and the editor already set.
    selectedProfileSlot = slot;
    profileEditor.setProfile(soundProfiles[size_t(slot)], slot);
    editorBackdrop.setVisible(true);
    tooltipWindow.setSuppressed(true);
    // So that Escape closes it.
    if (profileEditor.isShowing())
        profileEditor.grabKeyboardFocus();
}

// Undoes what opening did: the backdrop goes, tooltips work again, and the slot becomes -1, which
// resetEditedProfile takes as "no profile open". The curve's tips are hidden separately, and the
// curve may be null.
void KalvostarMainView::closeProfileEditor()
{
    editorBackdrop.setVisible(false);
    if (profileEditor.curve != nullptr)
        profileEditor.curve->hideInfoTips();
    selectedProfileSlot = -1;
    tooltipWindow.setSuppressed(false);
}

// Puts the open profile back to the default bands. The new value has to be in soundProfiles before
// sendProfile runs, because that method formats the stored profile and takes no profile of its
// own.
void KalvostarMainView::resetEditedProfile()
{
    if (selectedProfileSlot == -1)
        return;
    const int slot = selectedProfileSlot;
    // The text comes from the editor, so this must run before the editor is given the default
    // profile; afterwards the edited bands could no longer be read from it.
    headphonesMiddleware.setLocalParameter(
        norvik::customProfile(slot), norvik::kalvostar::IIRComputations::formatBandList(profileEditor.getProfile()));
    soundProfiles[size_t(slot)] =
        norvik::kalvostar::IIRComputations::parseBandList(norvik::kalvostar::IIRComputations::defaultSoundProfileText);
    profileEditor.setProfile(soundProfiles[size_t(slot)], slot);
    sendProfile(slot);
    applySoundProfile(slot, soundProfiles[size_t(slot)], false);
}

// Changes one band of the open profile and sends that band alone, where resetEditedProfile sends
// the whole list. With a slot that is not a custom one, the method returns before it touches a
// profile.
void KalvostarMainView::switchEditedBand(int band, bool on)
{
    const int slot = selectedProfileSlot;
    if (!norvik::isCustomSlot(slot))
        return;
    soundProfiles[size_t(slot)].bands[size_t(band)].enabled = on;
    profileEditor.setProfile(soundProfiles[size_t(slot)], slot);
    sendProfileBand(slot, band);
    applySoundProfile(slot, soundProfiles[size_t(slot)], false);
}

// Sends what soundProfiles holds at this moment, so a caller has to store its change first. Slots
// that are not custom are ignored.
void KalvostarMainView::sendProfile(int slot)
{
    if (!norvik::isCustomSlot(slot))
        return;
    headphonesMiddleware.setParameter(norvik::customProfile(slot),
                                      norvik::kalvostar::IIRComputations::formatBandList(soundProfiles[size_t(slot)]));
}

// Writes a single band under its own parameter id. A band below 0 or from bandCount upwards is
// dropped before the array is indexed.
void KalvostarMainView::sendProfileBand(int slot, int band)
{
    if (!norvik::isCustomSlot(slot) || band < 0 || band >= norvik::kalvostar::IIRComputations::bandCount)
        return;
    const auto& filter = soundProfiles[size_t(slot)].bands[size_t(band)];
    headphonesMiddleware.setParameter(norvik::eqBand(slot, band), filter.formatBand().toStdString());
}

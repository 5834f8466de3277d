// Device parameters into the main view: each value goes into the controls
// that show it, through the id table of the events library.

#include "views/main/KalvostarMainView.h"

#include "ui/ControlTag.h"
#include "views/main/events/ControlLookup.h"
#include "views/main/events/EventValues.h"
#include "views/main/events/ParameterTables.h"

#include "ui/NVKnobs.h"

using namespace main_view_events;

namespace
{

// The tagged controls that parameters set: the settings page, the meters and
// the top bar. The service panel and the editor carry tags of their own.
juce::Component* findControl(std::initializer_list<juce::Component*> roots, int tag)
{
    ControlLookup lookup;
    lookup.setRoots(roots);
    return lookup.find(tag);
}

} // namespace

// The controls that parameter values set.
class KalvostarMainView::ParameterView : public IParameterView
{
public:
    explicit ParameterView(KalvostarMainView& v) : view(v) {}

    // The top bar is searched too, unlike in ControlSink, because device values also show there. A
    // tag that is not found must be expected by the callers.
    juce::Component* control(int tag) { return findControl({&view.settingsPage, &view.meters, &view.topBar}, tag); }

    void setAudioMode(int mode) override { view.settingsPage.setAudioMode(mode); }
    void setSignalVisible(bool visible) override { view.topBar.setSignalVisible(visible); }
    void setLinkMode(int mode) override { view.settingsPage.setLinkMode(mode); }
    void refreshConnectionsOverview(bool a, bool b, bool c, int d, bool e, int f) override
    {
        view.refreshConnectionsOverview(a, b, c, d, e, f);
    }
    bool transmitterInUse() override { return view.lockTransmitter() != nullptr; }
    void setVelvetairConnected(bool on) override { view.settingsPage.setVelvetairConnected(on); }
    void setUwbConfigEntry(int entry) override { view.settingsPage.setUwbConfigEntry(entry, true); }
    void setUwbRegionValue(int v) override { view.settingsPage.setUwbRegionValue(v); }
    // Makes the profile buttons exclusive: slot 1 switches button 1 on and the others off. A slot
    // outside the range matches none and leaves all of them off.
    void selectProfileSlot(int slot) override
    {
        for (int s = 0; s < profileSlotCount; ++s)
            setSwitch(norvik::asInt(norvik::profileButton(s)), s == slot);
    }
    // Silent on purpose: a notification would bring the device's own value back through
    // controlEvent as if the user had clicked.
    void setSwitch(int tag, bool on) override
    {
        if (auto* button = dynamic_cast<juce::Button*>(control(tag)))
            button->setToggleState(on, juce::dontSendNotification);
    }
    void setThresholdShown(bool shown) override { view.meters.getOutputMeter().setThresholdShown(shown); }
    void setOutputThreshold(float threshold) override { view.meters.getOutputMeter().setThreshold(threshold); }
    // A slider held with the mouse keeps the user's position, so an incoming value does not pull
    // it away during a drag. That value is dropped, not applied later.
    void setSliderUnlessHeld(int tag, double v) override
    {
        if (auto* slider = dynamic_cast<juce::Slider*>(control(tag)); slider != nullptr && !slider->isMouseButtonDown())
            slider->setValue(v, juce::dontSendNotification);
    }
    void setTargetVolumes(const std::array<float, 3>& v) override
    {
        view.settingsPage.setTargetVolumes(v[0], v[1], v[2]);
    }
    // The page is laid out again just when the row's visibility really changes. If the switch sat
    // directly on the settings page, its parent would be the whole page, so that case is excluded
    // from hiding. The action boxes are refilled in either case, because their choices depend on
    // the same flag.
    void setStudioMonitorsOffered(bool offered) override
    {
        // The row is the studio switch's parent.
        if (auto* studioSwitch = control(norvik::asInt(norvik::ControlTag::studioMonitors));
            studioSwitch != nullptr && studioSwitch->getParentComponent() != nullptr)
        {
            auto* row = studioSwitch->getParentComponent();
            if (row != &view.settingsPage && row->isVisible() != offered)
            {
                row->setVisible(offered);
                view.settingsPage.layoutCategories();
            }
        }
        view.settingsPage.fillButtonActionBoxes(false, offered);
    }
    void setStudioOverlay(bool) override
    {
        // The studio row frames its picture from its own switch's state when it hears that switch;
        // the switch was set without notification, so the row is told here.
        auto* studioSwitch = dynamic_cast<juce::Button*>(control(norvik::asInt(norvik::ControlTag::studioMonitors)));
        if (studioSwitch == nullptr)
            return;
        if (auto* row = dynamic_cast<juce::Button::Listener*>(studioSwitch->getParentComponent()))
            row->buttonClicked(studioSwitch);
    }
    bool fwUpdateCheckEnabled() override { return view.controller.isFwUpdateCheckEnabled(); }
    void setHeadphonesUpdateRequired() override { view.setUpdateRequired(0, true, true); }
    void setBluetoothPairing(bool on) override { view.settingsPage.setBluetoothPairing(on); }
    void setBluetoothConnected(bool on) override { view.settingsPage.setBluetoothConnected(on); }
    // Compares the item texts with the converted device text and takes the first match. Without a
    // match the box keeps its selection. Unlike the other setters here, this one notifies, so a
    // match that changes the selection travels on through the normal control path.
    void selectComboItemByText(int tag, const std::string& text) override
    {
        auto* box = dynamic_cast<juce::ComboBox*>(control(tag));
        if (box == nullptr)
            return;
        const auto wanted = unitText(text);
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText(i) == wanted)
            {
                // Asynchronous: the box reports back and writes the value to the unit once.
                box->setSelectedId(box->getItemId(i), juce::sendNotificationAsync);
                return;
            }
    }
    void selectComboIndex(int tag, int index) override
    {
        if (auto* box = dynamic_cast<juce::ComboBox*>(control(tag)))
            box->setSelectedItemIndex(index, juce::dontSendNotification);
    }
    void setBoomMicrophoneStatus(bool connected) override
    {
        view.settingsPage.boomStatusLabel.setText(connected ? "Connected" : "N/A", juce::dontSendNotification);
    }
    void setVolumeKnob(double v) override
    {
        // Also while the user holds it: the echo guard resends the user's value.
        if (auto* knob = dynamic_cast<juce::Slider*>(control(norvik::asInt(norvik::ControlTag::volumeKnob))))
            knob->setValue(v, juce::dontSendNotification);
    }
    // Goes through the view's full routine, which calls the disconnect handler while
    // applyParameter is still running.
    void forgetHeadphones() override { view.forgetHeadphones(); }
    void writeHeadphonesParameter(int id, const ParamValue& v) override
    {
        view.headphonesMiddleware.setParameter(id, v);
    }
    void setAutoSwitch(bool on) override { view.settingsPage.setAutoSwitch(on); }
    void applyCustomProfile(int slot, const SoundProfile& profile) override
    {
        view.applySoundProfile(slot, profile, true);
    }

private:
    KalvostarMainView& view;
};

// Builds a fresh adapter for each value and leaves the choice of controls to applyParameter. The
// result is false for every parameter, so callers learn nothing from it.
bool KalvostarMainView::onDeviceParameterChanged(int paramId, const ParamValue& value)
{
    // The middlewares' hand-over and the factory reset's power-off report both call on the message thread.
    JUCE_ASSERT_MESSAGE_THREAD
    ParameterView adapter(*this);
    // applyParameter works on copies of the two link fields, and they are written back afterwards.
    // A change made directly to the members during the call would be overwritten by these copies.
    LinkState link{remoteMode, linkConnected};
    applyParameter(paramId, value, link, adapter);
    remoteMode = link.remoteMode;
    linkConnected = link.linkConnected;
    return false;
}

// Reacts to the gain parameter alone, after parameterChanged has posted it. If the knob is
// pressed, or knobStillHeld judges by the last release time that it still counts as held, a slider
// event is passed to controlEvent, so the knob's value takes the same route as a real movement.
// Otherwise the device's value stands.
void KalvostarMainView::guardGainEcho(const std::string& parameterName)
{
    if (headphonesMiddleware.getParamId(parameterName) != norvik::asInt(norvik::ParameterId::gain))
        return;
    auto* knob = dynamic_cast<KVVolumeKnob*>(findControl({&meters}, norvik::asInt(norvik::ControlTag::volumeKnob)));
    if (knob == nullptr)
        return;
    const auto now = juce::Time::currentTimeMillis();
    if (knobStillHeld(now, knob->getLastReleaseTime(), knob->isMouseButtonDown()))
        controlEvent(knob, NVControlsListener::sliderValueChangedEvent);
}

void KalvostarMainView::refreshConnectionsOverview(bool resetAll, bool clearTransmitterLinks, bool updateHeadphonesMode,
                                                   int headphonesMode, bool updateTransmitter, int transmitterMode)
{
    // A mode is copied only when its flag is set; otherwise the field keeps its default and the
    // number passed has no effect. For example (false, true, false, 0, false, 1), as used by
    // resetTransmitterView, sets skipHeadphones and neither mode.
    SettingsMainArea::OverviewUpdate update;
    update.resetAll = resetAll;
    update.skipHeadphones = clearTransmitterLinks;
    if (updateHeadphonesMode)
        update.headphonesMode = headphonesMode;
    if (updateTransmitter)
        update.transmitterMode = transmitterMode;
    // Both units are locked at the moment of the call, and either may be null, so the overview is
    // drawn from the units in use now and not from those at the time of the event.
    settingsPage.updateConnectionsOverview(lockHeadphones(), lockTransmitter(), update);
}

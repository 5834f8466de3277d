#pragma once
// What a parameter value from a unit does to the main view's controls: the
// id table, kept apart from the view so that it can be checked without one.
// The view implements IParameterView over its controls; every setter puts a
// value into a control without notification unless it says otherwise.

#include "protocol/ParamValue.h"
#include "versions/ParameterIds.h"
#include "views/eq/IIRComputations.h"

#include <array>
#include <string>

namespace main_view_events
{

using norvik::kalvostar::ParamValue;

class IParameterView
{
public:
    virtual ~IParameterView() = default;

    // "mode": the settings page's audio mode and the top bar's signal image.
    virtual void setAudioMode(int mode) = 0;
    virtual void setSignalVisible(bool visible) = 0;
    virtual void setLinkMode(int mode) = 0;
    virtual void refreshConnectionsOverview(bool resetAll, bool clearTransmitterLinks, bool updateHeadphonesMode,
                                            int headphonesMode, bool updateTransmitter, int transmitterMode) = 0;
    virtual bool transmitterInUse() = 0;
    virtual void setVelvetairConnected(bool connected) = 0;
    virtual void setUwbConfigEntry(int entry) = 0;
    virtual void setUwbRegionValue(int value) = 0;
    // The profile buttons as one radio group.
    virtual void selectProfileSlot(int slot) = 0;
    // A switch of the settings page or the meters, by its tag.
    virtual void setSwitch(int tag, bool on) = 0;
    virtual void setThresholdShown(bool shown) = 0;
    virtual void setOutputThreshold(float threshold) = 0;
    // A slider by its tag, unless a mouse button is down on it.
    virtual void setSliderUnlessHeld(int tag, double value) = 0;
    virtual void setTargetVolumes(const std::array<float, 3>& volumes) = 0;
    // The "Virtual studio monitors" row, the studio action in the button boxes and the row's image.
    virtual void setStudioMonitorsOffered(bool offered) = 0;
    virtual void setStudioOverlay(bool shown) = 0;
    virtual bool fwUpdateCheckEnabled() = 0;
    virtual void setHeadphonesUpdateRequired() = 0;
    virtual void setBluetoothPairing(bool on) = 0;
    virtual void setBluetoothConnected(bool connected) = 0;
    // Selected with an asynchronous change notification, so the box writes its value back once.
    virtual void selectComboItemByText(int tag, const std::string& text) = 0;
    virtual void selectComboIndex(int tag, int index) = 0;
    virtual void setBoomMicrophoneStatus(bool connected) = 0;
    virtual void setVolumeKnob(double value) = 0;
    virtual void forgetHeadphones() = 0;
    virtual void writeHeadphonesParameter(int parameterId, const ParamValue& value) = 0;
    virtual void setAutoSwitch(bool on) = 0;
    virtual void applyCustomProfile(int slot, const norvik::kalvostar::IIRComputations::SoundProfile& profile) = 0;
};

// The view's link state, set only here.
struct LinkState
{
    int remoteMode = 0;
    bool linkConnected = false;
};

void applyParameter(int parameterId, const ParamValue& value, LinkState& link, IParameterView& view);

// The label of a sample-rate or buffer-size id; empty when there is none.
std::string sampleRateLabel(uint32_t rate);
std::string bufferSizeLabel(uint32_t size);

// The four boxes' texts for a "button_config" text; nothing when it does not hold four numbers.
std::optional<std::array<std::string, 4>> buttonConfigLabels(const std::string& text);

} // namespace main_view_events

#pragma once
// What a control's (tag, event) does: the main view's dispatch table and the
// parameter writes, kept apart from the view so that they can be checked
// against units without a window. The view reads its controls into a
// ControlReading and carries the writes out through an IControlEventSink.

#include "protocol/ParamValue.h"
#include "ui/ControlTag.h"
#include "versions/ParameterIds.h"

#include <array>
#include <string>

namespace main_view_events
{

using norvik::kalvostar::ParamValue;

enum class Unit
{
    headphones,
    transmitter,
};

enum EventCode
{
    buttonClicked = 0,
    comboBoxChanged = 2,
    sliderValueChanged = 6,
    sliderDragEnded = 8,
};

// What the view does for one (tag, event).
enum class ControlAction
{
    none,
    parameterWrite,       // writeParameterControl does it all
    targetVolumeStore,    // tags 2 to 4 with Ctrl: writeParameterControl too
    wirelessConnectivity, // tag 23: runWirelessConnectivity
    buttonConfigReset,    // tag 29: writeParameterControl
    autoPairing,          // 20
    manualUpdateHeadphones,
    manualUpdateTransmitter,
    factoryReset,
    forcePairing,
    autoCheckSetting,
    usageDataSetting,
    openPrivacyPolicy,
    openRegistration,
    openOnlineGuides,
    checkForUpdates,
    wirelessProfile, // 51 (box) and 52 (switch)
    openWirelessFaq, // 53, 54
    scannerReset,
    servicePanel,
    sectionScroll, // 63 to 68
    openContactForm,
    openEditor,  // 79 to 81
    closeEditor, // 82
    resetEditor, // 83
    bandSwitch,  // 84 to 88
    selectHeadphones,
};

// The action of a (tag, event); selectedIndex is the box's selected item
// index for event 2 (a negative index does nothing).
ControlAction classifyControlEvent(int tag, int eventCode, int selectedIndex, bool ctrlDown);

// The state of the control that reported, read by the view.
struct ControlReading
{
    int tag = -1;
    int eventCode = -1;
    bool toggle = false;    // buttons
    int selectedIndex = -1; // combo boxes
    int selectedId = 0;     // combo boxes
    std::string text;       // combo boxes: the shown text
    double value = 0.0;     // sliders and knobs
    bool ctrlDown = false;  // Ctrl held at the click
};

// What the parameter rows need of the view and the middlewares.
class IControlEventSink
{
public:
    virtual ~IControlEventSink() = default;
    virtual void setParameter(Unit unit, int parameterId, const ParamValue& value) = 0;
    // The value the user just set, shown at once (onDeviceParameterChanged).
    virtual void showParameter(int parameterId, const ParamValue& value) = 0;
    virtual void refreshButtonConfig() = 0;
    // The current text of a button-assignment box (tags 30 to 33).
    virtual std::string assignmentBoxText(int tag) = 0;
    virtual float volumeKnobValue() = 0;
    virtual std::array<float, 3> targetVolumes() = 0;
    virtual void setTargetVolumes(const std::array<float, 3>& volumes) = 0;
    // One more pass of the headphones' device thread, at most 300 ms.
    virtual void waitForHeadphonesPass() = 0;
    virtual void setLinkMode(int mode) = 0;
    virtual void setAutoSwitch(bool on) = 0;
};

// Writes what a parameter control asks for (actions parameterWrite,
// targetVolumeStore, buttonConfigReset and wirelessConnectivity); false when
// the (tag, event) writes no parameter.
bool writeParameterControl(const ControlReading& reading, IControlEventSink& sink);

} // namespace main_view_events

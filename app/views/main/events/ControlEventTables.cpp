/*
 * Turns events of the window's controls into actions and parameter writes by looking them up in
 * two constant tables. An event code is first reduced to a click, a combo box or a slider;
 * classification then searches the action rows and after them the write rows. For a write, the row
 * found names the unit, the parameter, the way the reading is encoded and what follows. Reading
 * other controls, writing and display all go through the sink, so no state is kept here between
 * events. Two cases need more than one write row can say and are handled before the table is
 * searched.
 */
#include "views/main/events/ControlEventTables.h"

#include "ui/ControlTag.h"
#include "ui/tables/OptionTables.h"
#include "versions/ParameterIds.h"
#include "views/main/events/EventValues.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <type_traits>

namespace main_view_events
{

namespace
{

using norvik::asInt;
using norvik::ControlTag;
using norvik::ParameterId;
using T = ControlTag;
using P = ParameterId;

enum class Input
{
    click,
    combo,
    slider,
};

// Moving a slider and letting go of it count as the same input, so both write the value. Any other
// event code gives no input, and both public functions then do nothing.
std::optional<Input> inputOf(int eventCode)
{
    switch (eventCode)
    {
    case buttonClicked:
        return Input::click;
    case comboBoxChanged:
        return Input::combo;
    case sliderValueChanged:
    case sliderDragEnded:
        return Input::slider;
    default:
        return std::nullopt;
    }
}

// Actions other than a plain parameter write; a (tag, input) with no row here
// but a row in writeRows is a parameterWrite.
struct ActionRow
{
    // A row matches one kind of input and a range of tags that includes both ends; a single
    // control has the same tag as first and last.
    Input input;
    ControlTag first, last;
    ControlAction action;
    // Such a row is passed over unless Ctrl is down, which leaves the tag to the rows after it and
    // then to the write table.
    bool ctrlOnly = false;
};

// The first match wins, and these rows come before the write rows. A target volume button clicked
// with Ctrl is therefore a targetVolumeStore, and without Ctrl a parameterWrite. The button
// configuration reset stands in both tables: it is classified as its own action, while its write
// row still serves writeParameterControl.
constexpr ActionRow actionRows[] = {
    {Input::click, T::targetVolumeA, T::targetVolumeC, ControlAction::targetVolumeStore, true},
    {Input::click, T::autoPairing, T::autoPairing, ControlAction::autoPairing},
    {Input::click, T::buttonConfigReset, T::buttonConfigReset, ControlAction::buttonConfigReset},
    {Input::click, T::headphonesManualUpdate, T::headphonesManualUpdate, ControlAction::manualUpdateHeadphones},
    {Input::click, T::transmitterManualUpdate, T::transmitterManualUpdate, ControlAction::manualUpdateTransmitter},
    {Input::click, T::factoryReset, T::factoryReset, ControlAction::factoryReset},
    {Input::click, T::forcePairing, T::forcePairing, ControlAction::forcePairing},
    {Input::click, T::autoCheckForUpdates, T::autoCheckForUpdates, ControlAction::autoCheckSetting},
    {Input::click, T::sendUsageData, T::sendUsageData, ControlAction::usageDataSetting},
    {Input::click, T::privacyPolicyLink, T::privacyPolicyLink, ControlAction::openPrivacyPolicy},
    {Input::click, T::registrationLink, T::registrationLink, ControlAction::openRegistration},
    {Input::click, T::onlineSupportLink, T::onlineSupportLink, ControlAction::openOnlineGuides},
    {Input::click, T::checkForUpdates, T::checkForUpdates, ControlAction::checkForUpdates},
    {Input::click, T::multiUnitMode, T::multiUnitMode, ControlAction::wirelessProfile},
    {Input::click, T::wirelessProfileHelp, T::multiUnitHelp, ControlAction::openWirelessFaq},
    {Input::click, T::firstViewAction, T::sectionLast, ControlAction::sectionScroll},
    {Input::click, T::feedback, T::feedback, ControlAction::openContactForm},
    {Input::click, T::scannerReset, T::scannerReset, ControlAction::scannerReset},
    {Input::click, T::debugSwitch, T::debugSwitch, ControlAction::servicePanel},
    {Input::click, T::editCustom1, T::editCustom3, ControlAction::openEditor},
    {Input::click, T::editorClose, T::editorClose, ControlAction::closeEditor},
    {Input::click, T::editorReset, T::editorReset, ControlAction::resetEditor},
    {Input::click, T::firstBandSwitch, T::lastBandSwitch, ControlAction::bandSwitch},
    {Input::combo, T::wirelessConnectivity, T::wirelessConnectivity, ControlAction::wirelessConnectivity},
    {Input::combo, T::wirelessProfile, T::wirelessProfile, ControlAction::wirelessProfile},
    {Input::combo, T::devicesMenu, T::devicesMenu, ControlAction::selectHeadphones},
};

// How a control's reading becomes the parameter's value.
enum class Encoding
{
    toggle,
    inverseToggle,
    mixMode,      // the switch's mode when on, "0" when off
    soundProfile, // soundProfileValueText of the button
    targetIndex,  // 0 to 2 of the target volume button
    resetText,
    sampleRate, // the SampleRateOptions id of the box's text
    bufferSize,
    selectedIndex,
    buttonConfig, // the four visible assignment boxes
    fixedPoint,   // "%f"
    analogLevel,  // dBFS -80 to 0 as 0 to 100
    truncated,
};

// What follows the write.
enum class Then
{
    nothing,
    showAtOnce, // onDeviceParameterChanged, so that the display does not wait for the unit
    refreshButtonConfig,
};

struct WriteRow
{
    Input input;
    ControlTag first, last;
    Unit unit;
    ParameterId id;
    Encoding encoding;
    Then then = Then::nothing;
};

constexpr Unit HP = Unit::headphones;
constexpr Unit TX = Unit::transmitter;

// The tag ranges rely on the order of the tags in ControlTag: a tag inserted between first and
// last would fall under that row too. Each parameter's unit must be the one that owns it, since
// the row alone decides where the write goes.
constexpr WriteRow writeRows[] = {
    {Input::click, T::loudnessGuard, T::loudnessGuard, HP, P::loudnessGuard, Encoding::toggle, Then::showAtOnce},
    {Input::click, T::targetVolumeA, T::targetVolumeC, HP, P::targetVolume, Encoding::targetIndex},
    {Input::click, T::profileTransparent, T::profileCustom3, HP, P::soundProfile, Encoding::soundProfile,
     Then::showAtOnce},
    {Input::click, T::mono, T::sideStereo, HP, P::mix, Encoding::mixMode, Then::showAtOnce},
    {Input::click, T::studioMonitors, T::studioMonitors, HP, P::spatial, Encoding::toggle},
    {Input::click, T::bluetoothPairing, T::bluetoothPairing, HP, P::btDiscover, Encoding::toggle},
    {Input::click, T::lockMode, T::lockMode, HP, P::lock, Encoding::toggle},
    {Input::click, T::voiceFeedback, T::voiceFeedback, HP, P::vpEnable, Encoding::inverseToggle},
    {Input::click, T::autoTurnOff, T::autoTurnOff, HP, P::autoShutdown, Encoding::toggle},
    {Input::click, T::buttonConfigReset, T::buttonConfigReset, HP, P::buttonConfig, Encoding::resetText,
     Then::refreshButtonConfig},
    {Input::click, T::mute, T::mute, HP, P::mute, Encoding::toggle},
    {Input::click, T::dim, T::dim, HP, P::dim, Encoding::toggle},
    {Input::combo, T::headphonesSampleRate, T::headphonesSampleRate, HP, P::usbSampleRate, Encoding::sampleRate},
    {Input::combo, T::headphonesBufferSize, T::headphonesBufferSize, HP, P::usbBufferSize, Encoding::bufferSize},
    {Input::combo, T::transmitterAudioConnection, T::transmitterAudioConnection, TX, P::transmitterMode,
     Encoding::selectedIndex},
    {Input::combo, T::transmitterSampleRate, T::transmitterSampleRate, TX, P::transmitterUsbSampleRate,
     Encoding::sampleRate},
    {Input::combo, T::transmitterBufferSize, T::transmitterBufferSize, TX, P::transmitterUsbBufferSize,
     Encoding::bufferSize},
    {Input::combo, T::assignmentASingle, T::assignmentLast, HP, P::buttonConfig, Encoding::buttonConfig},
    {Input::slider, T::loudnessGuardThreshold, T::loudnessGuardThreshold, HP, P::loudnessGuardThreshold,
     Encoding::fixedPoint, Then::showAtOnce},
    {Input::slider, T::transmitterAnalogLevel, T::transmitterAnalogLevel, TX, P::transmitterGain,
     Encoding::analogLevel},
    {Input::slider, T::volumeKnob, T::volumeKnob, HP, P::gain, Encoding::truncated},
};

// Serves both tables. The pointer returned refers to a constant table and stays valid; null means
// that no row matched. For write rows, ctrlDown has no effect.
template <typename Row, std::size_t N>
const Row* findRow(const Row (&rows)[N], Input input, int tag, bool ctrlDown = false)
{
    for (const auto& row : rows)
    {
        // Decided at compile time, because a WriteRow has no ctrlOnly member and the test would
        // not compile for it.
        if constexpr (std::is_same_v<Row, ActionRow>)
            if (row.ctrlOnly && !ctrlDown)
                continue;
        if (row.input == input && inRange(tag, row.first, row.last))
            return &row;
    }
    return nullptr;
}

std::string decimal(int v) { return std::to_string(v); }
std::string toggleText(bool on) { return on ? "1" : "0"; }

// Looks the id up by the text shown in the box and not by its position, so the order of the
// entries in the box does not matter.
std::optional<ParamValue> optionValue(const std::vector<OptionEntry>& table, const std::string& label)
{
    if (const auto id = optionIdForLabel(table, label))
        return ParamValue(static_cast<uint32_t>(*id));
    return std::nullopt;
}

// The parameter holds all four assignments in one text, so a change in one box reads every box
// again and not just the one that sent the event.
std::string buttonConfigOfBoxes(IControlEventSink& sink)
{
    const auto box = [&](ControlTag tag) { return buttonActionIdText(sink.assignmentBoxText(asInt(tag))); };
    return buttonConfigText(box(T::assignmentASingle), box(T::assignmentADouble), box(T::assignmentBSingle),
                            box(T::assignmentBDouble));
}

// An empty result means that nothing is to be written. Of the encodings listed, only the two
// option tables can give it, when the text of the box is not among their labels.
std::optional<ParamValue> encode(Encoding encoding, const ControlReading& r, IControlEventSink& sink)
{
    const float v = static_cast<float>(r.value);
    switch (encoding)
    {
    case Encoding::toggle:
        return toggleText(r.toggle);
    case Encoding::inverseToggle:
        return toggleText(!r.toggle);
    case Encoding::mixMode:
        return r.toggle ? decimal(norvik::mixModeOfSwitch(r.tag)) : std::string("0");
    case Encoding::soundProfile:
        return soundProfileValueText(r.tag);
    case Encoding::targetIndex:
        return decimal(norvik::targetVolumeIndex(r.tag));
    case Encoding::resetText:
        return std::string("reset");
    case Encoding::sampleRate:
        return optionValue(SampleRateOptions, r.text);
    case Encoding::bufferSize:
        return optionValue(BufferSizeOptions, r.text);
    case Encoding::selectedIndex:
        return decimal(r.selectedIndex);
    case Encoding::buttonConfig:
        return buttonConfigOfBoxes(sink);
    case Encoding::fixedPoint:
    {
        char buffer[64];
        // This gives six decimals, so 70.5 becomes "70.500000". Even the largest float takes 47
        // characters with its sign, which fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
        return std::string(buffer);
    }
    case Encoding::analogLevel:
        // Maps 80 dB onto 100 steps, hence the factor 1.25: -80 gives 0, -40 gives 50 and 0 gives
        // 100.
        return decimal(truncToInt(v * 1.25f + 100.0f));
    case Encoding::truncated:
        return decimal(truncToInt(v));
    }
    return std::nullopt;
}

// Stores the knob's current volume as the button's target; no "target_volume".
void storeTargetVolume(const ControlReading& r, IControlEventSink& sink)
{
    // Adding 0.5 before the truncation rounds a volume of zero or above to the nearest whole
    // number: 72.6 becomes 73.1 and then 73.
    const float rounded = static_cast<float>(truncToInt(sink.volumeKnobValue() + 0.5f));
    // All three volumes are fetched although one changes, since they are written together as one
    // text; the other two must go back unaltered.
    auto volumes = sink.targetVolumes();
    volumes[static_cast<std::size_t>(norvik::targetVolumeIndex(r.tag))] = rounded;
    sink.setParameter(HP, asInt(P::targetVolumeCfg), targetVolumesText(volumes[0], volumes[1], volumes[2]));
    // The view's own copy is updated after the write, so that the next store starts from these
    // volumes.
    sink.setTargetVolumes(volumes);
}

// Sends a sequence that a single write row could not express: first whether the link is chosen
// automatically, then, for a manual choice, the mode. An id outside the three items is written as
// not automatic, with no mode following.
void runWirelessConnectivity(int itemId, IControlEventSink& sink)
{
    enum
    {
        automatic = 1,
        manualVelvetair = 2,
        manualBluetooth = 3,
    };
    sink.setParameter(HP, asInt(P::configex), configexText(itemId == automatic));
    // Keeps the two writes apart: the mode is set only after this wait for a pass of the
    // headphones.
    sink.waitForHeadphonesPass();
    if (itemId == manualVelvetair || itemId == manualBluetooth)
    {
        // The items follow the link modes 1 and 2.
        sink.setParameter(HP, asInt(P::mode), decimal(itemId - 1));
        // Item 2 gives link mode 1 and item 3 gives link mode 2, the same number as written to the
        // unit.
        sink.setLinkMode(itemId - 1);
    }
    sink.setAutoSwitch(itemId == automatic);
}

} // namespace

// Only names the action and changes nothing; the caller has to carry it out.
ControlAction classifyControlEvent(int tag, int eventCode, int selectedIndex, bool ctrlDown)
{
    const auto input = inputOf(eventCode);
    // A combo box without a selection reports a negative index. That is no choice by the user, so
    // it leads to no action.
    if (!input || (*input == Input::combo && selectedIndex < 0))
        return ControlAction::none;
    if (const auto* row = findRow(actionRows, *input, tag, ctrlDown))
        return row->action;
    return findRow(writeRows, *input, tag) != nullptr ? ControlAction::parameterWrite : ControlAction::none;
}

// The result tells whether the control belongs to this function, not whether something was
// written. False means no input, an empty combo box or no matching row.
bool writeParameterControl(const ControlReading& reading, IControlEventSink& sink)
{
    const auto input = inputOf(reading.eventCode);
    if (!input || (*input == Input::combo && reading.selectedIndex < 0))
        return false;
    // Has to come before the table search, which knows nothing of Ctrl and would find the plain
    // target volume row for these buttons.
    if (*input == Input::click && reading.ctrlDown &&
        inRange(reading.tag, ControlTag::targetVolumeA, ControlTag::targetVolumeC))
    {
        storeTargetVolume(reading, sink);
        return true;
    }
    // Wireless connectivity has no write row, so without this branch the search below would end in
    // false.
    if (*input == Input::combo && reading.tag == asInt(ControlTag::wirelessConnectivity))
    {
        runWirelessConnectivity(reading.selectedId, sink);
        return true;
    }
    const auto* row = findRow(writeRows, *input, reading.tag);
    if (row == nullptr)
        return false;
    // A box text that matches no option writes nothing.
    const auto value = encode(row->encoding, reading, sink);
    if (!value)
        return true;
    // The write comes before the display or the refresh, and the display gets the very value that
    // was written, not one read back from the unit.
    sink.setParameter(row->unit, asInt(row->id), *value);
    if (row->then == Then::showAtOnce)
        sink.showParameter(asInt(row->id), *value);
    else if (row->then == Then::refreshButtonConfig)
        sink.refreshButtonConfig();
    return true;
}

} // namespace main_view_events

/*
 * Takes one parameter value from a unit and turns it into calls on the view. applyParameter
 * derives the number of the value once, then searches three tables in turn: plain switches, combo
 * boxes chosen by label, and handlers for the rest; the first matching row ends the search.
 * Handlers use either the number or the raw value, and those for text leave the view alone when
 * the value is of another kind. The link's state and the remote mode outlive a call in LinkState,
 * because they arrive as separate parameters and linkUpdate needs both.
 */
#include "views/main/events/ParameterTables.h"

#include "ui/ControlTag.h"
#include "ui/tables/OptionTables.h"
#include "versions/UwbConfigList.h"
#include "views/main/events/EventValues.h"

#include <juce_core/juce_core.h>

#include <variant>

namespace main_view_events
{

namespace
{

using norvik::asInt;
using norvik::ControlTag;
using norvik::ParameterId;

// Reads the stored state, so callers must update LinkState first. With the link up, the overview
// gets the remote mode; with it down, the second flag is set and the mode is 0, but only while the
// transmitter is not in use, as its own mode then decides what is shown.
void linkUpdate(const LinkState& link, IParameterView& view)
{
    if (link.linkConnected)
        view.refreshConnectionsOverview(false, false, false, 0, true, link.remoteMode);
    else if (!view.transmitterInUse())
        view.refreshConnectionsOverview(false, true, false, 0, true, 0);
}

std::optional<uint32_t> unsignedOf(const ParamValue& value)
{
    if (const auto* u = std::get_if<uint32_t>(&value))
        return *u;
    return std::nullopt;
}

void applyWirelessStatus(const ParamValue& value, LinkState& link, IParameterView& view)
{
    const auto text = textOf(value);
    if (!text)
        return;
    const auto status = parseWirelessStatus(*text);
    if (!status)
        return;
    if (status->connVoid)
    {
        // A null "conn" marks the link as down without refreshing the overview. The view is still
        // told below that it is not connected, as connected is false in this case.
        link.linkConnected = false;
    }
    else
    {
        link.linkConnected = status->connected;
        linkUpdate(link, view);
    }
    view.setVelvetairConnected(status->connected);
}

void applySpatial(const ParamValue& value, IParameterView& view)
{
    const auto text = textOf(value);
    if (!text)
        return;
    // A text that is no integer leaves the row as it is.
    const auto d = leadingInt(*text);
    if (!d)
        return;
    // The integer carries two facts. A negative number withdraws the offer, 0 offers the monitors
    // switched off, and 1 offers them switched on. -1 also asks for a headphones update, provided
    // the update check is enabled.
    view.setStudioMonitorsOffered(*d >= 0);
    view.setSwitch(asInt(ControlTag::studioMonitors), *d == 1);
    view.setStudioOverlay(*d == 1);
    if (*d == -1 && view.fwUpdateCheckEnabled())
        view.setHeadphonesUpdateRequired();
}

void applyAutoSwitchFlag(const ParamValue& value, IParameterView& view)
{
    const auto text = textOf(value);
    if (!text)
        return;
    const auto flag = parseAutoSwitch(*text);
    // A text that could not be read says nothing of the unit's setting, which must not be overwritten.
    if (!flag.readable)
        return;
    // A readable object without the flag gets an explicit off written to the headphones, so that
    // the unit and the switch shown below agree.
    if (!flag.value)
        view.writeHeadphonesParameter(asInt(ParameterId::configex), configexText(false));
    view.setAutoSwitch(flag.value.value_or(false));
}

// Everything a handler of one id may need.
struct Incoming
{
    int id;
    const ParamValue& value;
    float v; // parameterNumber of the value
    LinkState& link;
    IParameterView& view;

    // The middle threshold accepts a bool, an integer or a text alike: "1" is read as 1.0 and is
    // on, 0 is off.
    bool on() const { return v > 0.5f; }
};

void applyMode(const Incoming& in)
{
    const int m = truncToInt(in.v);
    in.view.setAudioMode(m);
    // The signal is shown in mode 1 only, while the overview and the link mode get every value of
    // m.
    in.view.setSignalVisible(m == 1);
    in.view.refreshConnectionsOverview(false, false, true, m, false, 1);
    in.view.setLinkMode(m);
}

void applyRemoteMode(const Incoming& in)
{
    // Kept even while the link is down, so that the overview shows the right mode once the link
    // comes up.
    in.link.remoteMode = truncToInt(in.v);
    linkUpdate(in.link, in.view);
}

void applyLinkConnected(const Incoming& in)
{
    // Stored before linkUpdate, which would otherwise act on the previous link state.
    in.link.linkConnected = in.on();
    linkUpdate(in.link, in.view);
    in.view.setVelvetairConnected(in.link.linkConnected);
}

void applyUwbConfig(const Incoming& in)
{
    // A list without a fourth value selects entry 0.
    if (const auto text = textOf(in.value))
        in.view.setUwbConfigEntry(norvik::kalvostar::parseUwbConfigList(*text).value4.value_or(0));
}

void applySoundProfile(const Incoming& in)
{
    // A number that belongs to no profile leaves the current selection as it is.
    if (const auto slot = soundProfileSlotFor(in.v))
        in.view.selectProfileSlot(*slot);
}

void applyThreshold(const Incoming& in)
{
    // The slider is spared while the user holds it, but the meter's threshold follows each value.
    in.view.setSliderUnlessHeld(asInt(ControlTag::loudnessGuardThreshold), in.v);
    in.view.setOutputThreshold(in.v);
}

void applyTargetVolumes(const Incoming& in)
{
    // A list without exactly three usable numbers arrives here as 0, 0, 0 and is set as such.
    if (const auto text = textOf(in.value))
        in.view.setTargetVolumes(parseTargetVolumes(*text));
}

void applyBluetoothStatus(const Incoming& in)
{
    if (const auto text = textOf(in.value))
        in.view.setBluetoothConnected(parseBluetoothConnected(*text));
}

void applyMix(const Incoming& in)
{
    // All four switches are written, so at most one stays on: 2 lights the second and turns the
    // others off. For 0 or an unknown number lit is 0, which matches no tag, and all go off. The
    // loop relies on the four tags being consecutive.
    const int lit = mixSwitchFor(in.v);
    for (int tag = asInt(norvik::mixSwitch(1)); tag <= asInt(norvik::mixSwitch(4)); ++tag)
        in.view.setSwitch(tag, tag == lit);
}

void applyTransmitterMode(const Incoming& in)
{
    const int t = truncToInt(in.v);
    // The mode is also the index of the box's item, so the order of the items must follow the
    // unit's modes.
    in.view.selectComboIndex(asInt(ControlTag::transmitterAudioConnection), t);
    in.view.refreshConnectionsOverview(false, false, false, 0, true, t);
}

void applyTransmitterGain(const Incoming& in)
{
    // 0 to 100 back to the slider's dBFS.
    in.view.setSliderUnlessHeld(asInt(ControlTag::transmitterAnalogLevel), (static_cast<double>(in.v) - 100.0) * 0.8);
}

void applyButtonConfig(const Incoming& in)
{
    if (const auto text = textOf(in.value))
        if (const auto labels = buttonConfigLabels(*text))
            for (int i = 0; i < 4; ++i)
                in.view.selectComboItemByText(asInt(norvik::assignmentBox(i)), (*labels)[static_cast<std::size_t>(i)]);
}

void applyCustomProfile(const Incoming& in)
{
    // One handler serves the ids from eq0 to eq2, and the id itself tells which custom slot the
    // bands belong to.
    if (const auto text = textOf(in.value))
        in.view.applyCustomProfile(norvik::slotOfCustomProfile(in.id),
                                   norvik::kalvostar::IIRComputations::parseBandList(unitText(*text)));
}

// Ids that set one switch (on or inverted), and what else they do.
struct SwitchRow
{
    ParameterId id;
    ControlTag tag;
    bool inverted = false;
    // Gets the state as the unit reports it, before any inversion. Null when the switch is all
    // there is to set.
    void (*also)(IParameterView&, bool on) = nullptr;
};

// voiceFeedback is the inverted row: a vpEnable of 1 turns its switch off. An id listed here is
// not looked for in the later tables, so it must not also be given a handler row.
constexpr SwitchRow switchRows[] = {
    {ParameterId::loudnessGuard, ControlTag::loudnessGuard, false,
     [](IParameterView& view, bool on) { view.setThresholdShown(on); }},
    {ParameterId::btDiscover, ControlTag::bluetoothPairing, false,
     [](IParameterView& view, bool on) { view.setBluetoothPairing(on); }},
    {ParameterId::lock, ControlTag::lockMode},
    {ParameterId::vpEnable, ControlTag::voiceFeedback, true},
    {ParameterId::autoShutdown, ControlTag::autoTurnOff},
    {ParameterId::boomMute, ControlTag::boomMute},
    {ParameterId::mute, ControlTag::mute},
    {ParameterId::dim, ControlTag::dim},
};

// Ids whose unsigned value selects a box's item by its label.
struct BoxRow
{
    ParameterId id;
    ControlTag box;
    // Gives an empty text for a number that the options do not list, and that text is still passed
    // to the box.
    std::string (*label)(uint32_t);
};

const BoxRow boxRows[] = {
    {ParameterId::usbSampleRate, ControlTag::headphonesSampleRate, sampleRateLabel},
    {ParameterId::usbBufferSize, ControlTag::headphonesBufferSize, bufferSizeLabel},
    {ParameterId::transmitterUsbSampleRate, ControlTag::transmitterSampleRate, sampleRateLabel},
    {ParameterId::transmitterUsbBufferSize, ControlTag::transmitterBufferSize, bufferSizeLabel},
};

// The other ids, each by its handler.
struct HandlerRow
{
    // Both ends are included; a single id is written as both first and last.
    ParameterId first, last;
    void (*apply)(const Incoming&);
};

const HandlerRow handlerRows[] = {
    {ParameterId::mode, ParameterId::mode, applyMode},
    {ParameterId::modeRemote, ParameterId::modeRemote, applyRemoteMode},
    {ParameterId::uwbStatus, ParameterId::uwbStatus,
     [](const Incoming& in) { applyWirelessStatus(in.value, in.link, in.view); }},
    {ParameterId::statusUwbConn, ParameterId::statusUwbConn, applyLinkConnected},
    {ParameterId::uwbConfig, ParameterId::uwbConfig, applyUwbConfig},
    {ParameterId::uwbRegion, ParameterId::uwbRegion,
     [](const Incoming& in) { in.view.setUwbRegionValue(truncToInt(in.v)); }},
    {ParameterId::soundProfile, ParameterId::soundProfile, applySoundProfile},
    {ParameterId::loudnessGuardThreshold, ParameterId::loudnessGuardThreshold, applyThreshold},
    {ParameterId::targetVolumeCfg, ParameterId::targetVolumeCfg, applyTargetVolumes},
    {ParameterId::spatial, ParameterId::spatial, [](const Incoming& in) { applySpatial(in.value, in.view); }},
    {ParameterId::btStatus, ParameterId::btStatus, applyBluetoothStatus},
    {ParameterId::statusBtConn, ParameterId::statusBtConn,
     [](const Incoming& in) { in.view.setBluetoothConnected(in.on()); }},
    {ParameterId::mix, ParameterId::mix, applyMix},
    {ParameterId::transmitterMode, ParameterId::transmitterMode, applyTransmitterMode},
    {ParameterId::transmitterGain, ParameterId::transmitterGain, applyTransmitterGain},
    {ParameterId::buttonConfig, ParameterId::buttonConfig, applyButtonConfig},
    {ParameterId::boomMicrophone, ParameterId::boomMicrophone,
     [](const Incoming& in) { in.view.setBoomMicrophoneStatus(in.on()); }},
    {ParameterId::gain, ParameterId::gain, [](const Incoming& in) { in.view.setVolumeKnob(in.v); }},
    {ParameterId::power, ParameterId::power, [](const Incoming& in) { in.view.forgetHeadphones(); }},
    {ParameterId::configex, ParameterId::configex, [](const Incoming& in) { applyAutoSwitchFlag(in.value, in.view); }},
    {ParameterId::eq0, ParameterId::eq2, applyCustomProfile},
};

} // namespace

std::string sampleRateLabel(uint32_t rate)
{
    // A rate above INT32_MAX would not keep its value as an int and might match a wrong id, so it
    // gets the empty label before the cast.
    return rate > static_cast<uint32_t>(INT32_MAX)
               ? std::string()
               : optionLabelForId(SampleRateOptions, static_cast<int>(rate)).value_or(std::string());
}

std::string bufferSizeLabel(uint32_t size)
{
    return size > static_cast<uint32_t>(INT32_MAX)
               ? std::string()
               : optionLabelForId(BufferSizeOptions, static_cast<int>(size)).value_or(std::string());
}

std::optional<std::array<std::string, 4>> buttonConfigLabels(const std::string& text)
{
    const auto ids = parseButtonConfig(text);
    if (!ids)
        return std::nullopt;
    std::array<std::string, 4> labels;
    // An unknown action id does not fail the whole text: it gets the label of the first option.
    for (std::size_t i = 0; i < 4; ++i)
        labels[i] = buttonActionLabel((*ids)[i]);
    return labels;
}

void applyParameter(int parameterId, const ParamValue& value, LinkState& link, IParameterView& view)
{
    // The number is derived before the tables are searched, so it exists for each id, also for
    // those whose handlers do not use it.
    const Incoming in{parameterId, value, parameterNumber(parameterId, value), link, view};
    for (const auto& row : switchRows)
        if (asInt(row.id) == parameterId)
        {
            view.setSwitch(asInt(row.tag), in.on() != row.inverted);
            if (row.also != nullptr)
                row.also(view, in.on());
            return;
        }
    for (const auto& row : boxRows)
        if (asInt(row.id) == parameterId)
        {
            // Values of another kind are dropped, and the search ends here all the same. An id
            // found in no table is ignored without a trace.
            if (const auto u = unsignedOf(value))
                view.selectComboItemByText(asInt(row.box), row.label(*u));
            return;
        }
    for (const auto& row : handlerRows)
        if (parameterId >= asInt(row.first) && parameterId <= asInt(row.last))
        {
            row.apply(in);
            return;
        }
}

} // namespace main_view_events

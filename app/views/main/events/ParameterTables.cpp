#include "views/main/events/ParameterTables.h"

#include "tables/OptionTables.h"
#include "versions/UwbConfigList.h"
#include "views/main/events/EventValues.h"

#include <juce_core/juce_core.h>

#include <variant>

namespace main_view_events
{

namespace
{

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
    view.setStudioMonitorsOffered(*d >= 0);
    view.setSwitch(15, *d == 1);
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
    if (!flag.value)
        view.writeHeadphonesParameter(38, configexText(false));
    view.setAutoSwitch(flag.value.value_or(false));
}

} // namespace

std::string sampleRateLabel(uint32_t rate)
{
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
    for (std::size_t i = 0; i < 4; ++i)
        labels[i] = buttonActionLabel((*ids)[i]);
    return labels;
}

void applyParameter(int parameterId, const ParamValue& value, LinkState& link, IParameterView& view)
{
    const float v = parameterNumber(parameterId, value);
    const bool on = v > 0.5f;

    switch (parameterId)
    {
    case 0:
    {
        const int m = truncToInt(v);
        view.setAudioMode(m);
        view.setSignalVisible(m == 1);
        view.refreshConnectionsOverview(false, false, true, m, false, 1);
        view.setLinkMode(m);
        break;
    }
    case 1:
        link.remoteMode = truncToInt(v);
        if (link.linkConnected)
            view.refreshConnectionsOverview(false, false, false, 0, true, link.remoteMode);
        else if (!view.transmitterInUse())
            view.refreshConnectionsOverview(false, true, false, 0, true, 0);
        break;
    case 2:
        applyWirelessStatus(value, link, view);
        break;
    case 3:
        link.linkConnected = on;
        linkUpdate(link, view);
        view.setVelvetairConnected(link.linkConnected);
        break;
    case 4:
        if (const auto text = textOf(value))
            view.setUwbConfigEntry(norvik::kalvostar::parseUwbConfigList(*text).value4.value_or(0));
        break;
    case 5:
        view.setUwbRegionValue(truncToInt(v));
        break;
    case 7:
        if (const auto slot = soundProfileSlotFor(v))
            view.selectProfileSlot(*slot);
        break;
    case 8:
        view.setSwitch(0, on);
        view.setThresholdShown(on);
        break;
    case 9:
        view.setSliderUnlessHeld(1, v);
        view.setOutputThreshold(v);
        break;
    case 11:
        if (const auto text = textOf(value))
            view.setTargetVolumes(parseTargetVolumes(*text));
        break;
    case 12:
        applySpatial(value, view);
        break;
    case 13:
        view.setSwitch(16, on);
        view.setBluetoothPairing(on);
        break;
    case 14:
        if (const auto text = textOf(value))
            view.setBluetoothConnected(parseBluetoothConnected(*text));
        break;
    case 15:
        view.setBluetoothConnected(on);
        break;
    case 16:
    {
        const int lit = mixSwitchFor(v);
        for (int tag = 11; tag <= 14; ++tag)
            view.setSwitch(tag, tag == lit);
        break;
    }
    case 17:
        view.setSwitch(17, on);
        break;
    case 18:
        view.setSwitch(18, !on);
        break;
    case 19:
        view.setSwitch(19, on);
        break;
    case 20:
    case 21:
    case 24:
    case 25:
        if (const auto u = unsignedOf(value))
        {
            const bool rate = parameterId == 20 || parameterId == 24;
            const int boxTag = parameterId == 20 ? 21 : parameterId == 21 ? 22 : parameterId == 24 ? 26 : 27;
            view.selectComboItemByText(boxTag, rate ? sampleRateLabel(*u) : bufferSizeLabel(*u));
        }
        break;
    case 22:
    {
        const int t = truncToInt(v);
        view.selectComboIndex(24, t);
        view.refreshConnectionsOverview(false, false, false, 0, true, t);
        break;
    }
    case 23:
        view.setSliderUnlessHeld(25, (static_cast<double>(v) - 100.0) * 0.8);
        break;
    case 27:
        if (const auto text = textOf(value))
            if (const auto labels = buttonConfigLabels(*text))
                for (int i = 0; i < 4; ++i)
                    view.selectComboItemByText(30 + i, (*labels)[static_cast<std::size_t>(i)]);
        break;
    case 28:
        view.setBoomMicrophoneStatus(on);
        break;
    case 30:
        view.setSwitch(39, on);
        break;
    case 32:
        view.setVolumeKnob(v);
        break;
    case 33:
        view.setSwitch(56, on);
        break;
    case 34:
        view.setSwitch(57, on);
        break;
    case 37:
        view.forgetHeadphones();
        break;
    case 38:
        applyAutoSwitchFlag(value, view);
        break;
    case 40:
    case 41:
    case 42:
        if (const auto text = textOf(value))
            view.applyCustomProfile(parameterId - 37,
                                    norvik::kalvostar::IIRComputations::parseBandList(unitText(*text)));
        break;
    default:
        break;
    }
}

} // namespace main_view_events

#include "views/main/events/ControlEventTables.h"

#include "tables/OptionTables.h"
#include "views/main/events/EventValues.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace main_view_events
{

namespace
{

// Table B: view actions of tags 63 and above on a click.
ControlAction viewAction(int tag)
{
    if (tag >= 63 && tag <= 68)
        return ControlAction::sectionScroll;
    if (tag == 75)
        return ControlAction::openContactForm;
    if (tag >= 79 && tag <= 81)
        return ControlAction::openEditor;
    if (tag == 82)
        return ControlAction::closeEditor;
    if (tag == 83)
        return ControlAction::resetEditor;
    if (tag >= 84 && tag <= 88)
        return ControlAction::bandSwitch;
    return ControlAction::none;
}

// Table A: buttons.
ControlAction buttonAction(int tag, bool ctrlDown)
{
    switch (tag)
    {
    case 0:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 56:
    case 57:
        return ControlAction::parameterWrite;
    case 2:
    case 3:
    case 4:
        return ctrlDown ? ControlAction::targetVolumeStore : ControlAction::parameterWrite;
    case 20:
        return ControlAction::autoPairing;
    case 29:
        return ControlAction::buttonConfigReset;
    case 41:
        return ControlAction::manualUpdateHeadphones;
    case 42:
        return ControlAction::manualUpdateTransmitter;
    case 43:
        return ControlAction::factoryReset;
    case 44:
        return ControlAction::forcePairing;
    case 45:
        return ControlAction::autoCheckSetting;
    case 46:
        return ControlAction::usageDataSetting;
    case 47:
        return ControlAction::openPrivacyPolicy;
    case 48:
        return ControlAction::openRegistration;
    case 49:
        return ControlAction::openOnlineGuides;
    case 50:
        return ControlAction::checkForUpdates;
    case 52:
        return ControlAction::wirelessProfile;
    case 53:
    case 54:
        return ControlAction::openWirelessFaq;
    case 77:
        return ControlAction::scannerReset;
    case 78:
        return ControlAction::servicePanel;
    default:
        return ControlAction::none;
    }
}

// Table C: combo boxes.
ControlAction comboAction(int tag)
{
    switch (tag)
    {
    case 21:
    case 22:
    case 24:
    case 26:
    case 27:
        return ControlAction::parameterWrite;
    case 23:
        return ControlAction::wirelessConnectivity;
    case 51:
        return ControlAction::wirelessProfile;
    case 76:
        return ControlAction::selectHeadphones;
    default:
        return tag >= 30 && tag <= 37 ? ControlAction::parameterWrite : ControlAction::none;
    }
}

std::string decimal(int v) { return std::to_string(v); }
std::string toggleText(bool on) { return on ? "1" : "0"; }

std::optional<ParamValue> optionValue(const std::vector<OptionEntry>& table, const std::string& label)
{
    if (const auto id = optionIdForLabel(table, label))
        return ParamValue(static_cast<uint32_t>(*id));
    return std::nullopt;
}

void sendAndShow(IControlEventSink& sink, int parameterId, const ParamValue& value)
{
    sink.setParameter(Unit::headphones, parameterId, value);
    sink.showParameter(parameterId, value);
}

bool writeButton(const ControlReading& r, IControlEventSink& sink)
{
    const int tag = r.tag;
    switch (tag)
    {
    case 0:
        sendAndShow(sink, 8, toggleText(r.toggle));
        return true;
    case 2:
    case 3:
    case 4:
        if (!r.ctrlDown)
        {
            sink.setParameter(Unit::headphones, 10, decimal(tag - 2));
            return true;
        }
        else
        {
            // Stores the knob's current volume as target tag - 2; no "target_volume".
            const float rounded = static_cast<float>(truncToInt(sink.volumeKnobValue() + 0.5f));
            auto volumes = sink.targetVolumes();
            volumes[static_cast<std::size_t>(tag - 2)] = rounded;
            sink.setParameter(Unit::headphones, 11, targetVolumesText(volumes[0], volumes[1], volumes[2]));
            sink.setTargetVolumes(volumes);
            return true;
        }
    case 11:
    case 12:
    case 13:
    case 14:
        sendAndShow(sink, 16, r.toggle ? decimal(tag - 10) : std::string("0"));
        return true;
    case 15:
        sink.setParameter(Unit::headphones, 12, toggleText(r.toggle));
        return true;
    case 16:
        sink.setParameter(Unit::headphones, 13, toggleText(r.toggle));
        return true;
    case 17:
        sink.setParameter(Unit::headphones, 17, toggleText(r.toggle));
        return true;
    case 18:
        sink.setParameter(Unit::headphones, 18, toggleText(!r.toggle));
        return true;
    case 19:
        sink.setParameter(Unit::headphones, 19, toggleText(r.toggle));
        return true;
    case 29:
        sink.setParameter(Unit::headphones, 27, std::string("reset"));
        sink.refreshButtonConfig();
        return true;
    case 56:
        sink.setParameter(Unit::headphones, 33, toggleText(r.toggle));
        return true;
    case 57:
        sink.setParameter(Unit::headphones, 34, toggleText(r.toggle));
        return true;
    default:
        if (tag >= 5 && tag <= 10)
        {
            sendAndShow(sink, 7, soundProfileValueText(tag));
            return true;
        }
        return false;
    }
}

void runWirelessConnectivity(int itemId, IControlEventSink& sink)
{
    const bool automatic = itemId == 1;
    sink.setParameter(Unit::headphones, 38, configexText(automatic));
    sink.waitForHeadphonesPass();
    if (itemId == 2 || itemId == 3)
    {
        sink.setParameter(Unit::headphones, 0, decimal(itemId - 1));
        sink.setLinkMode(itemId - 1);
    }
    sink.setAutoSwitch(automatic);
}

bool writeCombo(const ControlReading& r, IControlEventSink& sink)
{
    const auto send = [&](Unit unit, int id, const std::optional<ParamValue>& value)
    {
        if (value)
            sink.setParameter(unit, id, *value);
    };
    switch (r.tag)
    {
    case 21:
        send(Unit::headphones, 20, optionValue(SampleRateOptions, r.text));
        return true;
    case 22:
        send(Unit::headphones, 21, optionValue(BufferSizeOptions, r.text));
        return true;
    case 23:
        runWirelessConnectivity(r.selectedId, sink);
        return true;
    case 24:
        sink.setParameter(Unit::transmitter, 22, decimal(r.selectedIndex));
        return true;
    case 26:
        send(Unit::transmitter, 24, optionValue(SampleRateOptions, r.text));
        return true;
    case 27:
        send(Unit::transmitter, 25, optionValue(BufferSizeOptions, r.text));
        return true;
    default:
        if (r.tag >= 30 && r.tag <= 37)
        {
            sink.setParameter(Unit::headphones, 27,
                              buttonConfigText(buttonActionIdText(sink.assignmentBoxText(30)),
                                               buttonActionIdText(sink.assignmentBoxText(31)),
                                               buttonActionIdText(sink.assignmentBoxText(32)),
                                               buttonActionIdText(sink.assignmentBoxText(33))));
            return true;
        }
        return false;
    }
}

bool writeSlider(const ControlReading& r, IControlEventSink& sink)
{
    const float v = static_cast<float>(r.value);
    switch (r.tag)
    {
    case 1:
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
        sendAndShow(sink, 9, std::string(buffer));
        return true;
    }
    case 25:
        sink.setParameter(Unit::transmitter, 23, decimal(truncToInt(v * 1.25f + 100.0f)));
        return true;
    case 55:
        sink.setParameter(Unit::headphones, 32, decimal(truncToInt(v)));
        return true;
    default:
        return false;
    }
}

} // namespace

ControlAction classifyControlEvent(int tag, int eventCode, int selectedIndex, bool ctrlDown)
{
    if (tag >= 63 && eventCode == buttonClicked)
    {
        const auto action = viewAction(tag);
        if (action != ControlAction::none)
            return action;
    }
    switch (eventCode)
    {
    case comboBoxChanged:
        return selectedIndex < 0 ? ControlAction::none : comboAction(tag);
    case buttonClicked:
        return tag >= 0 && tag <= 78 ? buttonAction(tag, ctrlDown) : ControlAction::none;
    case sliderValueChanged:
    case sliderDragEnded:
        return tag == 1 || tag == 25 || tag == 55 ? ControlAction::parameterWrite : ControlAction::none;
    default:
        return ControlAction::none;
    }
}

bool writeParameterControl(const ControlReading& reading, IControlEventSink& sink)
{
    switch (reading.eventCode)
    {
    case buttonClicked:
        return writeButton(reading, sink);
    case comboBoxChanged:
        return reading.selectedIndex >= 0 && writeCombo(reading, sink);
    case sliderValueChanged:
    case sliderDragEnded:
        return writeSlider(reading, sink);
    default:
        return false;
    }
}

} // namespace main_view_events

#pragma once

#include "ui/NVButtons.h"
#include "ui/NVSVGLinePainter.h"

#include <array>

// The settings page's diagram of which audio and data links are active: five
// device icons joined by eight link lines with captions. An active link shows
// its "on" picture and a green caption, an inactive one its "off" picture and a
// grey caption. Message thread only; it never reacts to the mouse.
class ConnectionsOverviewGraph : public juce::Component, public juce::SettableTooltipClient
{
public:
    // The eight links, in the order in which buildContent creates them.
    enum Link
    {
        bluetoothData,
        usbAudio,
        usbData,
        transmitterUsb,
        wirelessAudio,
        bluetoothAudio,
        transmitterAnalog,
        headphonesAnalog,
        linkCount
    };

    ConnectionsOverviewGraph();

    void buildContent(MRImagesContainer* images);

    void setBluetoothDataActive(bool on);
    void setUsbAudioActive(bool on);
    void setUsbDataActive(bool on);
    void setTransmitterUsbActive(bool on);
    void setWirelessAudioActive(bool on);
    void setBluetoothAudioActive(bool on);
    void setTransmitterAnalogActive(bool on);
    void setHeadphonesAnalogActive(bool on);

    void paint(juce::Graphics& g) override;

    NVSVGLinePainter& getLine(Link link);
    juce::Label& getCaption(Link link);
    // 0 to 4; another index throws std::out_of_range.
    NVKickButton& getIcon(int index) { return icons.at(static_cast<size_t>(index)); }
    juce::Colour getActiveColour() const { return juce::Colour(activeColour); }
    juce::Colour getInactiveColour() const { return juce::Colour(inactiveColour); }

private:
    void setLinkActive(Link link, bool on);

    std::array<NVKickButton, 5> icons;
    // Lines of links 1, 4, 2, 3, 6, 5, 7, 8.
    NVSVGLinePainter bluetoothDataLine, transmitterUsbLine, usbAudioLine, usbDataLine, bluetoothAudioLine,
        wirelessAudioLine, transmitterAnalogLine, headphonesAnalogLine;
    // Captions of links 1, 3, 2, 4, 6, 5, 7, 8.
    juce::Label bluetoothDataCaption, usbDataCaption, usbAudioCaption, transmitterUsbCaption, bluetoothAudioCaption,
        wirelessAudioCaption, transmitterAnalogCaption, headphonesAnalogCaption;
    juce::uint32 activeColour = 0;
    juce::uint32 inactiveColour = 0;
};

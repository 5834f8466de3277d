#pragma once

#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVAnimatedComponent.h"
#include "ui/NVButtons.h"
#include "ui/NVKnobs.h"
#include "ui/NVPanels.h"
#include "ui/NVTooltipComponent.h"
#include "views/topbar/DevicesMenu.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

// The 32-pixel strip across the top of the main view: logo and titles, the
// device menu, the headphones' status icons, activity spinner and alert dot,
// feedback and refresh buttons, and the hidden service items. No device logic:
// the main view pushes values in and hears every control through its listener.
class TopBarComponent : public NVComponentWithBackgroundClr
{
public:
    // Shows the last failed tick of a middleware for at least 1500 ms, longer
    // while the pointer rests on it.
    class CommErrorIcon : public NVComponentWithBackgroundImg, public juce::Timer
    {
    public:
        CommErrorIcon();

        // Result 0 changes nothing.
        void showError(int result);
        void mouseExit(const juce::MouseEvent& e) override;
        void timerCallback() override;

        bool isHideOnExit() const { return hideOnExit; }

    private:
        bool hideOnExit = false;
    };

    // A green dot that pulses twice within a second of being shown, then hides.
    class AlertDot : public NVAnimatedComponent
    {
    public:
        AlertDot();

        void setVisible(bool shouldBeVisible) override;
        void paint(juce::Graphics& g) override;
        void update() override {}

        int getStartFrame() const { return startFrame; }
        // 255 x |sin(2 pi d / 50)| for d frames since the dot was last shown or hidden.
        static int alphaForFrame(int framesSinceStart);

    private:
        int startFrame = 0;
    };

    // An open arc that turns while connections are made or scanning restarts.
    class LoadingSpinner : public NVAnimatedComponent
    {
    public:
        LoadingSpinner();

        void paint(juce::Graphics& g) override;
        void update() override {}
    };

    TopBarComponent(MRImagesContainer& imageStore, NVControlsListener* controlsListener, TooltipLookup tooltips = {});
    ~TopBarComponent() override;

    void initContent();
    void layoutStatusIcons();
    void toggleDebugControls();
    void showHeadphonesCommError(int result);
    void showTransmitterCommError(int result);
    void pulseAlertDot();
    void setSpinnerVisible(bool visible);
    void setBatteryVisible(bool visible);
    void setBluetoothAvailable(bool available);
    void setSignalVisible(bool visible);
    void setSignalStrength(int value, bool linked);
    void setBatteryLevel(int percent, bool charging);

    DevicesMenu& getDevicesMenu() { return devicesMenu; }

    // Frame of the signal strip: 0 four bars .. 4 none.
    static int signalFrame(int value, bool linked);
    // Frame of the battery strip: 0 full .. 6 empty, 7 charging.
    static int batteryFrame(int percent, bool charging);
    static juce::String batteryText(int percent, bool charging);
    static juce::Colour batteryTextColour(int percent, bool charging);

    LoadingSpinner spinner;
    AlertDot alertDot;
    CommErrorIcon headphonesErrorIcon;
    CommErrorIcon transmitterErrorIcon;

private:
    MRImagesContainer& images;
    NVControlsListener* listener;
    TooltipLookup tooltipText;

public:
    NVKickButton logo{norvik::ControlTag::logo, nullptr, 1};
    NVMultiStateImage separator;
    juce::Label title;
    juce::Label modelName;
    LeftClickOnly<NVKickButton> feedbackButton{norvik::ControlTag::feedback, nullptr, 2};
    LeftClickOnly<NVKickButton> refreshButton{norvik::ControlTag::scannerReset, nullptr, 2};
    KalvotsarComboBoxLookAndFeel menuLook;
    DevicesMenu devicesMenu;
    NVMultiStateImage signalImage;
    NVMultiStateImage batteryImage;
    NVComponentWithBackgroundImg bluetoothErrorIcon;
    juce::Label batteryLabel;
    juce::Label signalValue;
    bool batteryShown = false;
    juce::Label debugLabel;
    NVOnOffButton debugSwitch{norvik::ControlTag::debugSwitch, nullptr, 2};

private:
    juce::String tooltip(int id) const { return tooltipText ? tooltipText(id) : juce::String(); }
    void addTitles(juce::Colour white);
    void addControls();
    void addStatusIcons(juce::Colour white);
    void addServiceItems(juce::Colour white);
    void setTooltips();
};

#pragma once

#include "files/GapLogger.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVControls.h"
#include "ui/NVPanels.h"
#include "views/service/ServicePanelHost.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The hidden service panel: reads and writes any message by name on the
// headphones or the transmitter in use, switches the headphones' meters and
// audio mode, forgets known units, switches the connect path's firmware check,
// and records the units' log texts into the GAP log while its switch is on.
class DebugComponent : public NVComponentWithBackgroundImg, public NVControlsListener
{
public:
    enum Tag : int
    {
        headphonesGetTag = 0,
        headphonesSetTag = 1,
        headphonesKeyTag = 2,
        headphonesValueTag = 3,
        transmitterGetTag = 4,
        transmitterSetTag = 5,
        transmitterKeyTag = 6,
        transmitterValueTag = 7,
        metersTag = 10,
        analogModeTag = 13,
        usbModeTag = 14,
        bluetoothModeTag = 15,
        wirelessModeTag = 16,
        forgetConnectedTag = 17,
        forgetAllTag = 18,
        openLogFolderTag = 22,
        gapLogTag = 23,
        fwUpdateCheckTag = 26,
    };
    // The panel's controls report to the panel alone, so their tags are its own
    // and not the main window's.
    static constexpr norvik::ControlTag panelTag(int tag) { return static_cast<norvik::ControlTag>(tag); }

    // Builds the controls and moves the GAP log beside the application log.
    DebugComponent(MRImagesContainer& images, IServicePanelHost* host);
    // The GAP logger goes first and writes its closing line.
    ~DebugComponent() override;

    // Pictures, fonts and colours; once, after the panel is in its parent.
    void initContent();

    void resized() override;
    void controlEvent(NVControlBase* control, int eventCode) override;

    // An empty argument takes the text of the matching editor.
    void getHeadphonesValue(const juce::String& key);
    void setHeadphonesValue(const juce::String& key, const juce::String& value);
    void getTransmitterValue(const juce::String& key);
    void setTransmitterValue(const juce::String& key, const juce::String& value);

    // Any thread: recorded only while the GAP log switch is on.
    void writeGapLog(const juce::String& text);
    bool isGapLogOn() const { return gapLogOn.load(); }
    GapLogger& getGapLogger() { return *gapLogger; }

    // Opens the file manager on the file; replaceable for tests.
    std::function<void(const juce::File&)> revealFile = [](const juce::File& f) { f.revealToUser(); };

    struct UnitControls
    {
        explicit UnitControls(int firstTag);

        juce::Label title, keyLabel, valueLabel, errorLabel;
        NVKickButton getButton, setButton;
        NVTextEditorWithTag keyEditor, valueEditor, resultDisplay, errorDisplay;
    };

    UnitControls& headphonesControls() { return headphones; }
    UnitControls& transmitterControls() { return transmitter; }
    NVOnOffButton& getMetersSwitch() { return metersSwitch; }
    NVOnOffButton& getFwUpdateCheckSwitch() { return fwUpdateCheckSwitch; }
    NVOnOffButton& getGapLogSwitch() { return gapLogSwitch; }
    NVKickButton& getOpenFolderButton() { return openFolderButton; }
    NVKickButton& getForgetConnectedButton() { return forgetConnectedButton; }
    NVKickButton& getForgetAllButton() { return forgetAllButton; }
    NVKickButton& getModeButton(int index) { return *modeButtons[static_cast<size_t>(index)]; }

private:
    void getValue(const std::shared_ptr<norvik::kalvostar::IKalvostarDevice>& unit, UnitControls& controls,
                  const juce::String& key);
    void setValue(const std::shared_ptr<norvik::kalvostar::IKalvostarDevice>& unit, UnitControls& controls,
                  const juce::String& key, const juce::String& value);
    std::shared_ptr<norvik::kalvostar::IKalvostarDevice> headphonesInUse() const;
    std::shared_ptr<norvik::kalvostar::IKalvostarDevice> transmitterInUse() const;
    void setUpUnitControls(UnitControls& controls, const juce::String& titleText);
    void styleUnitControls(UnitControls& controls);
    void placeUnitControls(UnitControls& controls, int top);

    KalvostarLookAndFeel lookAndFeel;
    KalvotsarComboBoxLookAndFeel comboBoxLookAndFeel;
    IServicePanelHost* const host;
    MRImagesContainer& images;

    UnitControls headphones{headphonesGetTag};
    UnitControls transmitter{transmitterGetTag};
    juce::Label metersLabel, fwUpdateCheckLabel, gapLogLabel, modeLabel;
    NVOnOffButton metersSwitch{panelTag(metersTag), nullptr, 2};
    NVOnOffButton fwUpdateCheckSwitch{panelTag(fwUpdateCheckTag), nullptr, 2};
    NVOnOffButton gapLogSwitch{panelTag(gapLogTag), nullptr, 2};
    NVKickButton openFolderButton{panelTag(openLogFolderTag), nullptr, 2};
    NVKickButton forgetConnectedButton{panelTag(forgetConnectedTag), nullptr, 2};
    NVKickButton forgetAllButton{panelTag(forgetAllTag), nullptr, 2};
    std::array<std::unique_ptr<NVKickButton>, 4> modeButtons;

    // Mirrors the GAP log switch for the notification threads.
    std::atomic<bool> gapLogOn{false};
    // Last: destroyed first, so its closing line is written before anything else goes.
    std::unique_ptr<GapLogger> gapLogger;

    JUCE_DECLARE_NON_COPYABLE(DebugComponent)
};

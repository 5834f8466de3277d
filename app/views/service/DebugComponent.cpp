/*
 * Shows two matching blocks of controls that read and write a unit's values by name, and passes
 * switch and button clicks on to the host. Every control reports to controlEvent, which picks the
 * action from the control's tag and the event code. Value requests end in getValue or setValue,
 * which call the unit directly and put the outcome into that unit's displays. The unit is fetched
 * from the host anew for each request, so a change of unit takes effect at the next click. The
 * constructor builds the controls, and initContent() must follow to give them pictures, fonts and
 * positions. The GAP log switch shares its state with writeGapLog through an atomic flag.
 */
#include "views/service/DebugComponent.h"

#include "files/KVPersistanceSettingsHandler.h"
#include "ui/tables/CodeTexts.h"

using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::ReturnValue;

namespace
{
// Both are look-up ids and not colours: they go only to lookAndFeel.findColour. The look and feel
// has to register them, since JUCE falls back to black for an id it does not know.
constexpr int textColourId = 0x0500000C;
constexpr int editorBackgroundId = 0x05000006;

// The parent does not take ownership; the labels passed in are members of the panel and live as
// long as it does.
void setUpLabel(juce::Component& parent, juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    parent.addAndMakeVisible(label);
}

// The unit's text up to its first zero byte.
juce::String displayText(const std::string& value)
{
    // A value of the bytes a, b, 0, c gives end = 2 and shows "ab". Without a zero byte the whole
    // value is kept, and an empty value stays empty.
    const auto end = value.find('\0');
    const auto text = end == std::string::npos ? value : value.substr(0, end);
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Ok gives an empty text, so callers can write the result into the error display every time and
// thereby clear an older error.
juce::String resultText(ReturnValue result)
{
    return result == ReturnValue::Ok ? juce::String() : juce::String(resultCodeText(result));
}
} // namespace

// The four tags count up from firstTag in the order get, set, key, value: 0 to 3 for the
// headphones and 4 to 7 for the transmitter. The Tag enum must keep that order, because
// controlEvent finds the controls by these numbers. The two displays take no number from the
// block.
DebugComponent::UnitControls::UnitControls(int firstTag)
    : getButton(panelTag(firstTag), nullptr, 2), setButton(panelTag(firstTag + 1), nullptr, 2),
      keyEditor(panelTag(firstTag + 2), "key"), valueEditor(panelTag(firstTag + 3), "value"),
      resultDisplay(norvik::ControlTag::none, "result"), errorDisplay(norvik::ControlTag::none, "error")
{
}

// The panel keeps a reference to the image store and the bare host pointer, so both must outlive
// it. A null host is allowed: the panel still builds, and actions that need the host or a unit are
// then skipped.
DebugComponent::DebugComponent(MRImagesContainer& imageStore, IServicePanelHost* panelHost)
    : host(panelHost), images(imageStore)
{
    setLookAndFeel(&lookAndFeel);
    setUpUnitControls(headphones, "Headphones");
    setUpUnitControls(transmitter, "Transmitter");

    setUpLabel(*this, metersLabel, "meters");
    setUpLabel(*this, fwUpdateCheckLabel, "fw update check");
    setUpLabel(*this, gapLogLabel, "gap log");
    setUpLabel(*this, modeLabel, "mode:");

    // These are starting positions only. No notification goes out, so neither host nor unit hears
    // of them before the first click. The GAP log switch has to start off because gapLogOn starts
    // as false.
    metersSwitch.setToggleState(true, juce::dontSendNotification);
    fwUpdateCheckSwitch.setToggleState(true, juce::dontSendNotification);
    gapLogSwitch.setToggleState(false, juce::dontSendNotification);
    openFolderButton.setTooltip("open log folder");
    forgetConnectedButton.setTexts("forget connected");
    forgetConnectedButton.setTooltip("Forget that devices have been connected");
    forgetAllButton.setTexts("forget all");
    forgetAllButton.setTooltip("Clear all known devices data");

    // The order must match the consecutive mode tags from analogModeTag on. Index 2, for example,
    // gets tag 13 + 2 = 15, which is bluetoothModeTag, and the text "BT".
    const char* modeTexts[] = {"analog", "USB", "BT", "VA"};
    for (size_t i = 0; i < modeButtons.size(); ++i)
    {
        modeButtons[i] = std::make_unique<NVKickButton>(panelTag(analogModeTag + static_cast<int>(i)), nullptr, 2);
        modeButtons[i]->setTexts(modeTexts[i]);
    }

    // The list type is spelled out because the switches and the kick buttons are different
    // classes, and a plain braced list could not deduce a common pointer type.
    for (auto* button :
         std::initializer_list<juce::Button*>{&metersSwitch, &fwUpdateCheckSwitch, &gapLogSwitch, &openFolderButton,
                                              &forgetConnectedButton, &forgetAllButton})
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    for (auto& button : modeButtons)
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }

    // The GAP log lies beside the application log.
    gapLogger = std::make_unique<GapLogger>();
    gapLogger->setDirectory(getSettingsFilePath().getSiblingFile("Logs"));
}

DebugComponent::~DebugComponent()
{
    // The closing line is written here, while all other members still exist.
    gapLogger.reset();
    // The look and feel is a member and is destroyed before the Component base, so the panel must
    // let go of it first.
    setLookAndFeel(nullptr);
}

// Runs in the constructor and gives the controls only texts, listeners and visibility. Fonts and
// pictures follow in styleUnitControls, positions in placeUnitControls.
void DebugComponent::setUpUnitControls(UnitControls& controls, const juce::String& titleText)
{
    setUpLabel(*this, controls.title, titleText);
    setUpLabel(*this, controls.keyLabel, "key");
    setUpLabel(*this, controls.valueLabel, "value");
    setUpLabel(*this, controls.errorLabel, "Error:");
    controls.getButton.setTexts("get value");
    controls.setButton.setTexts("set value");
    for (auto* button : {&controls.getButton, &controls.setButton})
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    for (auto* editor : {&controls.keyEditor, &controls.valueEditor, &controls.resultDisplay, &controls.errorDisplay})
    {
        editor->addListener(this);
        addAndMakeVisible(*editor);
    }
}

void DebugComponent::styleUnitControls(UnitControls& controls)
{
    for (auto* label : {&controls.title, &controls.keyLabel, &controls.valueLabel, &controls.errorLabel})
    {
        label->setJustificationType(juce::Justification::centredLeft);
        label->setFont(interFont(12.0f));
        label->setColour(juce::Label::textColourId, lookAndFeel.findColour(textColourId));
    }
    // Must come after the loop, which also gives the title the plain 12-point font and would
    // otherwise replace the bold one.
    controls.title.setFont(mainFontBold(14.0f));
    for (auto* editor : {&controls.keyEditor, &controls.valueEditor, &controls.resultDisplay, &controls.errorDisplay})
        editor->setColour(juce::TextEditor::backgroundColourId, lookAndFeel.findColour(editorBackgroundId));
    // The second argument makes the font current as well, so text entered later uses it too, not
    // just what is there now.
    for (auto* editor : {&controls.keyEditor, &controls.valueEditor, &controls.errorDisplay})
        editor->applyFontToAllText(interFont(12.0f), true);
    // Displays only show what came back.
    controls.resultDisplay.setReadOnly(true);
    controls.errorDisplay.setReadOnly(true);

    const auto button = images.getImage("Button_M_png");
    // setImage wants a position, so each button passes its present one; the final place comes from
    // resized() at the end of initContent().
    controls.getButton.setImage(controls.getButton.getPosition(), button, 2);
    controls.setButton.setImage(controls.setButton.getPosition(), button, 2);
    controls.getButton.setTexts("get value");
    controls.setButton.setTexts("set value");
}

void DebugComponent::initContent()
{
    styleUnitControls(headphones);
    styleUnitControls(transmitter);

    modeLabel.setJustificationType(juce::Justification::centredLeft);
    modeLabel.setFont(interFont(12.0f));
    modeLabel.setColour(juce::Label::textColourId, lookAndFeel.findColour(textColourId));
    for (auto* label : {&metersLabel, &fwUpdateCheckLabel, &gapLogLabel})
        label->setFont(interFont(12.0f));

    const auto onOff = images.getImage("CLEARHALL_ONOFF_png");
    metersSwitch.setImage(metersSwitch.getPosition(), onOff, 2);
    fwUpdateCheckSwitch.setImage(fwUpdateCheckSwitch.getPosition(), onOff, 2);
    gapLogSwitch.setImage(gapLogSwitch.getPosition(), onOff, 2);
    openFolderButton.setImage(openFolderButton.getPosition(), images.getImage("btn_folder_png"), 2);
    forgetConnectedButton.setImage(forgetConnectedButton.getPosition(), images.getImage("Button_L_png"), 2);
    forgetConnectedButton.setTexts("forget connected");
    forgetAllButton.setImage(forgetAllButton.getPosition(), images.getImage("Button_M_png"), 2);
    forgetAllButton.setTexts("forget all");
    const auto small = images.getImage("Button_S_png");
    for (auto& button : modeButtons)
        button->setImage(button->getPosition(), small, 2);
    // Called by hand because setting pictures does not change the panel's own bounds, so JUCE
    // would have no reason to call it.
    resized();
}

void DebugComponent::placeUnitControls(UnitControls& controls, int top)
{
    // top is the title's y: 36 for the headphones, 196 for the transmitter.
    controls.title.setBounds(226, top, 120, 20);
    controls.keyLabel.setBounds(400, top + 34, 50, 20);
    controls.valueLabel.setBounds(560, top + 34, 50, 20);
    // Buttons start two pixels above the editors so that they line up: a 28-pixel button at top +
    // 54 and a 24-pixel editor at top + 56 share the middle line top + 68.
    controls.getButton.setTopLeftPosition(290, top + 54);
    controls.setButton.setTopLeftPosition(743, top + 54);
    controls.keyEditor.setBounds(398, top + 56, 135, 24);
    controls.valueEditor.setBounds(543, top + 56, 193, 24);
    controls.resultDisplay.setBounds(290, top + 86, 550, 24);
    controls.errorLabel.setBounds(245, top + 116, 50, 20);
    controls.errorDisplay.setBounds(290, top + 114, 400, 24);
}

// All positions are fixed pixels and ignore the panel's size. Buttons are only moved here, never
// given a width or height.
void DebugComponent::resized()
{
    placeUnitControls(headphones, 36);
    placeUnitControls(transmitter, 196);
    metersLabel.setBounds(30, 60, 60, 20);
    metersSwitch.setTopLeftPosition(90, 62);
    fwUpdateCheckLabel.setBounds(30, 90, 100, 20);
    fwUpdateCheckSwitch.setTopLeftPosition(130, 92);
    gapLogLabel.setBounds(30, 160, 60, 20);
    gapLogSwitch.setTopLeftPosition(90, 162);
    openFolderButton.setTopLeftPosition(130, 156);
    forgetConnectedButton.setTopLeftPosition(30, 222);
    forgetAllButton.setTopLeftPosition(30, 252);
    modeLabel.setBounds(400, 40, 50, 20);
    // The buttons stand 70 pixels apart, at x = 450, 520, 590 and 660.
    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setTopLeftPosition(450 + 70 * static_cast<int>(i), 36);
}

// No host and no unit both come back as null, so callers need one check. The returned pointer also
// keeps the unit alive during the call.
std::shared_ptr<IKalvostarDevice> DebugComponent::headphonesInUse() const
{
    return host != nullptr ? host->getHeadphonesInUse() : nullptr;
}

std::shared_ptr<IKalvostarDevice> DebugComponent::transmitterInUse() const
{
    return host != nullptr ? host->getTransmitterInUse() : nullptr;
}

// A given key wins over the key editor. If both are empty, the empty name is still sent. Without a
// unit the function returns before it touches the displays, so the former result and error stay
// visible.
void DebugComponent::getValue(const std::shared_ptr<IKalvostarDevice>& unit, UnitControls& controls,
                              const juce::String& key)
{
    const auto name = key.isNotEmpty() ? key : controls.keyEditor.getText();
    if (unit == nullptr)
        return;
    // Starts empty, so a failed call that leaves it alone blanks the result display instead of
    // keeping an old value beside a new error.
    std::string value;
    const auto result = unit->getValue(name.toStdString(), value);
    controls.resultDisplay.setText(displayText(value), false);
    controls.errorDisplay.setText(resultText(result), false);
}

// Key and value fall back to their editors separately, so an empty value argument cannot be used
// to write an empty text; only an empty editor does that. Without a unit nothing is sent, the
// result stays Ok and the error display is cleared. The result display is not changed by a write.
void DebugComponent::setValue(const std::shared_ptr<IKalvostarDevice>& unit, UnitControls& controls,
                              const juce::String& key, const juce::String& value)
{
    const auto name = key.isNotEmpty() ? key : controls.keyEditor.getText();
    const auto text = value.isNotEmpty() ? value : controls.valueEditor.getText();
    auto result = ReturnValue::Ok;
    if (unit != nullptr)
        result = unit->setValue(name.toStdString(), text.toStdString());
    controls.errorDisplay.setText(resultText(result), false);
}

void DebugComponent::getHeadphonesValue(const juce::String& key) { getValue(headphonesInUse(), headphones, key); }

void DebugComponent::setHeadphonesValue(const juce::String& key, const juce::String& value)
{
    setValue(headphonesInUse(), headphones, key, value);
}

void DebugComponent::getTransmitterValue(const juce::String& key) { getValue(transmitterInUse(), transmitter, key); }

void DebugComponent::setTransmitterValue(const juce::String& key, const juce::String& value)
{
    setValue(transmitterInUse(), transmitter, key, value);
}

// Texts that arrive while the switch is off are dropped, not kept for later. Callers on other
// threads must have stopped before the panel is destroyed, because the destructor resets the
// logger used here.
void DebugComponent::writeGapLog(const juce::String& text)
{
    if (gapLogOn.load())
        gapLogger->writeLine(text);
}

// A button and an editor share a case where they start the same action: the button on a click, the
// editor on Return. Other events from either, such as text changes, do nothing.
void DebugComponent::controlEvent(NVControlBase* control, int eventCode)
{
    const bool click = eventCode == buttonClickedEvent;
    const bool returnKey = eventCode == textEditorReturnKeyPressedEvent;
    switch (control->tag)
    {
    case headphonesGetTag:
    case headphonesKeyTag:
        if ((control->tag == headphonesGetTag && click) || (control->tag == headphonesKeyTag && returnKey))
            getHeadphonesValue({});
        break;
    case headphonesSetTag:
    case headphonesValueTag:
        if ((control->tag == headphonesSetTag && click) || (control->tag == headphonesValueTag && returnKey))
            setHeadphonesValue({}, {});
        break;
    case transmitterGetTag:
    case transmitterKeyTag:
        if ((control->tag == transmitterGetTag && click) || (control->tag == transmitterKeyTag && returnKey))
            getTransmitterValue({});
        break;
    case transmitterSetTag:
    case transmitterValueTag:
        if ((control->tag == transmitterSetTag && click) || (control->tag == transmitterValueTag && returnKey))
            setTransmitterValue({}, {});
        break;
    case metersTag:
        // The switch has already flipped when the click arrives, so its state is the new one: the
        // first click on the initially lit switch sends false.
        if (click && host != nullptr)
            host->setHeadphonesMeters(metersSwitch.getToggleState());
        break;
    case analogModeTag:
    case usbModeTag:
    case bluetoothModeTag:
    case wirelessModeTag:
        if (click)
        {
            // The audio-mode table's ids: analog 0, USB 4, Bluetooth 2, the wireless mode 1.
            static const char* modeValues[] = {"0", "4", "2", "1"};
            // The tag's distance from analogModeTag is the index, so the USB button gives 14 - 13
            // = 1 and sends "4". The four tags must stay consecutive and in the order of
            // modeValues. The result shows in the headphones' error display.
            setHeadphonesValue("mode", modeValues[control->tag - analogModeTag]);
        }
        break;
    case forgetConnectedTag:
        if (click && host != nullptr)
            host->forgetDevices(false);
        break;
    case forgetAllTag:
        if (click && host != nullptr)
            host->forgetDevices(true);
        break;
    case openLogFolderTag:
        // revealFile can be replaced from outside, and calling an empty std::function would throw.
        if (click && revealFile)
            revealFile(gapLogger->getCurrentFile());
        break;
    case gapLogTag:
        if (click)
        {
            // The flag changes before the unit is told, so log texts sent right after switching on
            // are already recorded. When switching off, texts that still arrive are dropped. The
            // flag changes even if no headphones are in use.
            gapLogOn = gapLogSwitch.getToggleState();
            setHeadphonesValue("/gap/debug", gapLogOn.load() ? "2" : "0");
        }
        break;
    case fwUpdateCheckTag:
        if (click && host != nullptr)
            host->setFwUpdateCheckEnabled(fwUpdateCheckSwitch.getToggleState());
        break;
    default:
        break;
    }
}

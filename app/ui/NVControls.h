#pragma once

#include "ui/ControlTag.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The tag that identifies a control to its owner's controlEvent. -1
// (ControlTag::none) marks a control without an id of its own. Tags need not
// be unique.
class NVControlBase
{
public:
    explicit NVControlBase(norvik::ControlTag controlTag) : tag(norvik::asInt(controlTag)) {}

    const int tag;
};

// Turns every callback of the JUCE controls it listens to into one call of
// controlEvent with the control and an event code:
//   0 buttonClicked, 1 buttonStateChanged, 2 comboBoxChanged, 3 (NVComboBox:
//   untickable item chosen), 4 labelTextChanged, 5 scrollBarMoved,
//   6 sliderValueChanged, 7 sliderDragStarted, 8 sliderDragEnded,
//   9 textEditorTextChanged, 10 textEditorReturnKeyPressed,
//   11 textEditorEscapeKeyPressed, 12 textEditorFocusLost.
// Controls without a tag are ignored. Message thread only.
class NVControlsListener : public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Label::Listener,
                           public juce::ScrollBar::Listener,
                           public juce::Slider::Listener,
                           public juce::TextEditor::Listener
{
public:
    enum EventCode
    {
        buttonClickedEvent = 0,
        buttonStateChangedEvent = 1,
        comboBoxChangedEvent = 2,
        untickableItemChosenEvent = 3,
        labelTextChangedEvent = 4,
        scrollBarMovedEvent = 5,
        sliderValueChangedEvent = 6,
        sliderDragStartedEvent = 7,
        sliderDragEndedEvent = 8,
        textEditorTextChangedEvent = 9,
        textEditorReturnKeyPressedEvent = 10,
        textEditorEscapeKeyPressedEvent = 11,
        textEditorFocusLostEvent = 12,
    };

    ~NVControlsListener() override {}

    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

    // control is never null; cast it back to the JUCE control (dynamic_cast) for its state.
    virtual void controlEvent(NVControlBase* control, int eventCode) = 0;

    void comboBoxChanged(juce::ComboBox* box) override;
    void labelTextChanged(juce::Label* label) override;
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    template <typename Control>
    void forward(Control* control, int eventCode);
};

class NVTextButtonWithTag : public juce::TextButton, public NVControlBase
{
public:
    explicit NVTextButtonWithTag(norvik::ControlTag controlTag)
        : juce::TextButton(juce::String(), juce::String()), NVControlBase(controlTag)
    {
    }
};

class NVComboBoxWithTag : public juce::ComboBox, public NVControlBase
{
public:
    explicit NVComboBoxWithTag(norvik::ControlTag controlTag)
        : juce::ComboBox(juce::String()), NVControlBase(controlTag)
    {
    }
};

class NVTextEditorWithTag : public juce::TextEditor, public NVControlBase
{
public:
    NVTextEditorWithTag(norvik::ControlTag controlTag, const juce::String& editorName)
        : juce::TextEditor(editorName, 0), NVControlBase(controlTag)
    {
    }
};

// Always tag -1: views tell hyperlinks apart by pointer.
class NVHyperlinkButtonWithgTag : public juce::HyperlinkButton, public NVControlBase
{
public:
    NVHyperlinkButtonWithgTag(const juce::String& linkText, const juce::URL& linkUrl)
        : juce::HyperlinkButton(linkText, linkUrl), NVControlBase(norvik::ControlTag::none)
    {
    }
};

// The subclass chooses the slider style.
class NVSliderWithTag : public juce::Slider, public NVControlBase
{
public:
    explicit NVSliderWithTag(norvik::ControlTag controlTag) : NVControlBase(controlTag) {}
};

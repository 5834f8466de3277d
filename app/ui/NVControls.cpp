/*
 * Gathers the callbacks of the different JUCE listener interfaces into one virtual call. Each
 * override pairs its control with a fixed event code and hands both to forward, which finds the
 * control's tag base and calls controlEvent. No state is kept between calls.
 */
#include "ui/NVControls.h"

template <typename Control>
void NVControlsListener::forward(Control* control, int eventCode)
{
    // A cross-cast from the JUCE class to its sibling base, resolved from the object's real type.
    // A plain JUCE control gives null here, and so does a null pointer, so neither raises an
    // event.
    if (auto* tagged = dynamic_cast<NVControlBase*>(control))
        controlEvent(tagged, eventCode);
}

void NVControlsListener::buttonClicked(juce::Button* button) { forward(button, buttonClickedEvent); }
void NVControlsListener::buttonStateChanged(juce::Button* button) { forward(button, buttonStateChangedEvent); }
void NVControlsListener::comboBoxChanged(juce::ComboBox* box) { forward(box, comboBoxChangedEvent); }
void NVControlsListener::labelTextChanged(juce::Label* label) { forward(label, labelTextChangedEvent); }

// The view reads the new position from the scroll bar itself.
void NVControlsListener::scrollBarMoved(juce::ScrollBar* bar, double) { forward(bar, scrollBarMovedEvent); }

void NVControlsListener::sliderValueChanged(juce::Slider* slider) { forward(slider, sliderValueChangedEvent); }
void NVControlsListener::sliderDragStarted(juce::Slider* slider) { forward(slider, sliderDragStartedEvent); }
void NVControlsListener::sliderDragEnded(juce::Slider* slider) { forward(slider, sliderDragEndedEvent); }

void NVControlsListener::textEditorTextChanged(juce::TextEditor& editor)
{
    forward(&editor, textEditorTextChangedEvent);
}

void NVControlsListener::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    forward(&editor, textEditorReturnKeyPressedEvent);
}

void NVControlsListener::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    forward(&editor, textEditorEscapeKeyPressedEvent);
}

void NVControlsListener::textEditorFocusLost(juce::TextEditor& editor) { forward(&editor, textEditorFocusLostEvent); }

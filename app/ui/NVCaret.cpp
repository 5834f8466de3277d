#include "ui/NVCaret.h"

NVCaret::NVCaret(juce::Component* keyFocusOwner) : juce::CaretComponent(keyFocusOwner), owner(keyFocusOwner) {}

bool NVCaret::shouldShow() const
{
    return owner == nullptr || (owner->hasKeyboardFocus(false) && !owner->isCurrentlyBlockedByAnotherModalComponent());
}

void NVCaret::setCaretPosition(const juce::Rectangle<int>& characterArea)
{
    // The base would start its own timer here; the blink is ours.
    const bool show = shouldShow();
    setVisible(show);
    setBounds(characterArea.withWidth(2));
    if (show)
        blink.startTimer(blinkIntervalMs);
    else
        blink.stopTimer();
}

void NVCaret::toggle()
{
    if (!shouldShow())
    {
        // Focus went elsewhere without telling the editor (a modal dialog came up).
        setVisible(false);
        blink.stopTimer();
        return;
    }
    setVisible(!isVisible());
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text caret that blinks only while its editor has the keyboard focus.
// JUCE's own caret keeps its blink timer running for every editor it was
// ever placed in, focused or not, shown or hidden: with a few dozen editors
// in the window that is a wake-up of the program every few milliseconds for
// nothing. The look-and-feel hands this one to every text editor.
class NVCaret : public juce::CaretComponent
{
public:
    explicit NVCaret(juce::Component* keyFocusOwner);

    // The editor calls this when its caret moves and when it gains or loses focus.
    void setCaretPosition(const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const { return blink.isTimerRunning(); }

    static constexpr int blinkIntervalMs = 380;

private:
    bool shouldShow() const;
    void toggle();

    struct Blink : juce::Timer
    {
        explicit Blink(NVCaret& c) : caret(c) {}
        void timerCallback() override { caret.toggle(); }
        NVCaret& caret;
    };

    juce::Component* owner;
    Blink blink{*this};
};

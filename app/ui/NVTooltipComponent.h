#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Tooltip text by number, from the main view's table: the views take it so
// that they set their tooltips without knowing the view.
using TooltipLookup = std::function<juce::String(int id)>;

// Shows the tooltip of whatever is under the mouse as a line of text inside the
// window (no pop-up). Suppressed, it stops following the mouse.
class NVTooltipComponent : public juce::TooltipWindow
{
public:
    NVTooltipComponent();

    void setSuppressed(bool value);
    bool isSuppressed() const { return suppressed; }
    juce::String getShownText() const { return tipLabel.getText(); }

    juce::String getTipFor(juce::Component& component) override;
    float getDesktopScaleFactor() const override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // One tick of the follow timer (public so tests can drive it).
    void timerCallback() override;

private:
    juce::WeakReference<juce::Component> lastComponentUnderMouse;
    juce::String lastTip;
    juce::Label tipLabel;
    bool suppressed = false;
};

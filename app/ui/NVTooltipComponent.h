#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Tooltip text by number, from the main view's table: the views take it so
// that they set their tooltips without knowing the view.
using TooltipLookup = std::function<juce::String(int id)>;

// Shows the tooltip of whatever is under the mouse as a line of text inside the
// window (no pop-up). Suppressed, it stops following the mouse. It follows the
// mouse (JUCE's follow timer and the desktop's mouse poll) only while its
// window is on the desktop: a window hidden to the tray has no mouse to follow.
class NVTooltipComponent : public juce::TooltipWindow, private juce::ComponentListener
{
public:
    NVTooltipComponent();
    ~NVTooltipComponent() override;

    void setSuppressed(bool value);
    bool isSuppressed() const { return suppressed; }
    juce::String getShownText() const { return tipLabel.getText(); }

    juce::String getTipFor(juce::Component& component) override;
    float getDesktopScaleFactor() const override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // One tick of the follow timer (public so tests can drive it).
    void timerCallback() override;
    void parentHierarchyChanged() override;

    // The follow timer and the desktop's mouse poll run.
    bool isFollowingTheMouse() const;

private:
    void componentVisibilityChanged(juce::Component& component) override;
    void followTheMouseWhileOnTheDesktop();
    // JUCE's follow timer, a private base of TooltipWindow.
    juce::Timer& followTimer() { return *(juce::Timer*)this; }
    const juce::Timer& followTimer() const { return *(const juce::Timer*)this; }

    // The window whose hiding and showing is followed.
    juce::Component::SafePointer<juce::Component> window;
    juce::WeakReference<juce::Component> lastComponentUnderMouse;
    juce::String lastTip;
    juce::Label tipLabel;
    bool suppressed = false;
};

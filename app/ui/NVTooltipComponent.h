#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Tooltip text by number, from the main view's table: the views take it so
// that they set their tooltips without knowing the view.
using TooltipLookup = std::function<juce::String(int id)>;

// Shows the tooltip of whatever is under the mouse as a line of text inside the
// window (no pop-up). Suppressed, it stops following the mouse. It listens to
// the mouse in its window only while that window is on the desktop, and runs
// JUCE's follow timer only while the mouse acts there: the base's desktop-wide
// mouse poll and its timer would ask the X server for the pointer ten times a
// second all day, to find that nothing moved. When the mouse rests or the
// window goes, it stops the desktop's pointer poll that text editors start.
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

    // It listens to the mouse in its window.
    bool isFollowingTheMouse() const { return listenedWindow != nullptr; }
    // The follow timer ticks (only while the mouse acts in the window).
    bool isFollowTimerRunning() const { return followTimer().isTimerRunning(); }

private:
    // Any mouse event in the listened window (nested components too).
    struct MouseActivity final : public juce::MouseListener
    {
        explicit MouseActivity(NVTooltipComponent& o) : owner(o) {}
        void mouseMove(const juce::MouseEvent&) override { owner.mouseActed(); }
        void mouseEnter(const juce::MouseEvent&) override { owner.mouseActed(); }
        void mouseExit(const juce::MouseEvent&) override { owner.mouseActed(); }
        void mouseDown(const juce::MouseEvent&) override { owner.mouseActed(); }
        void mouseDrag(const juce::MouseEvent&) override { owner.mouseActed(); }
        void mouseUp(const juce::MouseEvent&) override { owner.mouseActed(); }
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { owner.mouseActed(); }
        NVTooltipComponent& owner;
    };

    void componentVisibilityChanged(juce::Component& component) override;
    void followTheMouseWhileOnTheDesktop();
    void stopListening();
    void mouseActed();
    // JUCE's follow timer, a private base of TooltipWindow.
    juce::Timer& followTimer() { return *(juce::Timer*)this; }
    const juce::Timer& followTimer() const { return *(const juce::Timer*)this; }

    // The window whose hiding and showing is followed.
    juce::Component::SafePointer<juce::Component> window;
    // The window whose mouse events are listened to, or null.
    juce::Component::SafePointer<juce::Component> listenedWindow;
    MouseActivity mouseActivity{*this};
    bool actedSinceTick = false;
    juce::WeakReference<juce::Component> lastComponentUnderMouse;
    juce::String lastTip;
    juce::Label tipLabel;
    bool suppressed = false;
};

#include "ui/NVTooltipComponent.h"

#include <utility>

NVTooltipComponent::NVTooltipComponent() : juce::TooltipWindow(nullptr)
{
    setAccessible(true);
    tipLabel.setBounds(0, 0, getWidth(), getHeight());
    tipLabel.setEditable(false);
    tipLabel.setText({}, juce::dontSendNotification);
    tipLabel.setColour(juce::Label::textColourId, juce::Colour(0xFFD9D9D9u));
    addAndMakeVisible(tipLabel);
    // The base polls the desktop's mouse from the start; the window's own
    // mouse events take its place once there is a window.
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    followTimer().stopTimer();
    followTheMouseWhileOnTheDesktop();
}

NVTooltipComponent::~NVTooltipComponent()
{
    stopListening();
    if (window != nullptr)
        window->removeComponentListener(this);
}

void NVTooltipComponent::parentHierarchyChanged()
{
    auto* top = getParentComponent() != nullptr ? getTopLevelComponent() : nullptr;
    if (top != window.getComponent())
    {
        if (window != nullptr)
            window->removeComponentListener(this);
        window = top;
        if (top != nullptr)
            top->addComponentListener(this);
    }
    followTheMouseWhileOnTheDesktop();
}

void NVTooltipComponent::componentVisibilityChanged(juce::Component&) { followTheMouseWhileOnTheDesktop(); }

void NVTooltipComponent::followTheMouseWhileOnTheDesktop()
{
    const bool onDesktop = window != nullptr && window->isOnDesktop() && window->isVisible() &&
                           juce::Desktop::getInstance().getMainMouseSource().canHover();
    if (onDesktop && listenedWindow == window)
        return;
    stopListening();
    if (!onDesktop)
        return;
    listenedWindow = window;
    window->addMouseListener(&mouseActivity, true);
    // One pass for whatever is under the mouse as the window appears.
    mouseActed();
}

namespace
{
// Every text editor keeps a desktop-wide mouse listener, for which the desktop
// asks the X server for the pointer ten times a second and sends a move when
// it changed. Our windows get real mouse events, and the desktop starts its
// poll again at the next one; while the mouse rests, or the window is hidden,
// the poll only costs wake-ups. Timer is a private base of Desktop.
void stopDesktopPointerPoll() { ((juce::Timer&)juce::Desktop::getInstance()).stopTimer(); }

// A window that goes from under the mouse sends the mouse's exit to its
// components after it went, and that event starts the poll again.
void stopDesktopPointerPollOnceTheExitHasPassed()
{
    stopDesktopPointerPoll();
    juce::MessageManager::callAsync([] { stopDesktopPointerPoll(); });
}
} // namespace

void NVTooltipComponent::stopListening()
{
    if (listenedWindow != nullptr)
        listenedWindow->removeMouseListener(&mouseActivity);
    listenedWindow = nullptr;
    followTimer().stopTimer();
    stopDesktopPointerPollOnceTheExitHasPassed();
    actedSinceTick = false;
}

void NVTooltipComponent::mouseActed()
{
    actedSinceTick = true;
    if (listenedWindow != nullptr && !followTimer().isTimerRunning())
        followTimer().startTimer(123);
}

void NVTooltipComponent::setSuppressed(bool value)
{
    suppressed = value;
    if (value)
        tipLabel.setText({}, juce::dontSendNotification);
}

juce::String NVTooltipComponent::getTipFor(juce::Component& component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(&component);
        client != nullptr && !component.isCurrentlyBlockedByAnotherModalComponent())
        return client->getTooltip();
    return {};
}

float NVTooltipComponent::getDesktopScaleFactor() const
{
    if (auto* component = lastComponentUnderMouse.get())
        return juce::Component::getApproximateScaleFactorForComponent(component);
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

void NVTooltipComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xFF000000u)); }

void NVTooltipComponent::resized() { tipLabel.setBounds(0, 0, getWidth(), getHeight()); }

void NVTooltipComponent::timerCallback()
{
    // A tick with no mouse event since the one before is the last: the next
    // event starts the timer again.
    if (!std::exchange(actedSinceTick, false))
    {
        followTimer().stopTimer();
        stopDesktopPointerPoll();
    }
    if (suppressed)
        return;

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    juce::Component* candidate = mouse.isTouch() ? nullptr : mouse.getComponentUnderMouse();

    juce::String tip;
    if (candidate != nullptr)
    {
        if (getParentComponent() != nullptr && candidate->getPeer() != getPeer())
            return;
        tip = getTipFor(*candidate);
    }

    const bool changed = tip != lastTip || candidate != lastComponentUnderMouse.get();
    lastComponentUnderMouse = candidate;
    lastTip = tip;
    if (changed)
        tipLabel.setText(candidate != nullptr ? getTipFor(*candidate) : juce::String(), juce::dontSendNotification);
}

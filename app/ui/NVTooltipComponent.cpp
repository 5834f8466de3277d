#include "ui/NVTooltipComponent.h"

NVTooltipComponent::NVTooltipComponent() : juce::TooltipWindow(nullptr)
{
    setAccessible(true);
    tipLabel.setBounds(0, 0, getWidth(), getHeight());
    tipLabel.setEditable(false);
    tipLabel.setText({}, juce::dontSendNotification);
    tipLabel.setColour(juce::Label::textColourId, juce::Colour(0xFFD9D9D9u));
    addAndMakeVisible(tipLabel);
    followTheMouseWhileOnTheDesktop();
}

NVTooltipComponent::~NVTooltipComponent()
{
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
    // TooltipWindow starts both when made, where the mouse can hover.
    auto& desktop = juce::Desktop::getInstance();
    const bool onDesktop =
        window != nullptr && window->isOnDesktop() && window->isVisible() && desktop.getMainMouseSource().canHover();
    if (onDesktop == isFollowingTheMouse())
        return;
    if (onDesktop)
    {
        desktop.addGlobalMouseListener(this);
        followTimer().startTimer(123);
    }
    else
    {
        desktop.removeGlobalMouseListener(this);
        followTimer().stopTimer();
    }
}

bool NVTooltipComponent::isFollowingTheMouse() const { return followTimer().isTimerRunning(); }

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

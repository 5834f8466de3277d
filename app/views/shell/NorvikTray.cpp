/*
 * Brings the clicks of two possible icons, the X11 client and JUCE's component, together in
 * pressed(), which shows the window or starts the menu timer. When the timer fires, the menu is
 * built from the window's state at that moment, and the chosen id comes back through
 * handleMenuResult(). setIconImage() decides which icon is in use; a null x11Icon means JUCE's.
 */
#include "views/shell/NorvikTray.h"

#include "resources/EmbeddedResources.h"

NorvikTray::NorvikTray(NorvikAppWindow* window) : mainWindow(window) { setAccessible(false); }

NorvikTray::~NorvikTray()
{
    stopTimer();
    // Its click callback captures this object, so it goes while the other members still exist.
    x11Icon.reset();
}

void NorvikTray::setIconImage(const juce::Image& colourImage, const juce::Image& templateImage)
{
    // The old client goes first, so that two icons do not stand side by side while the new one is
    // tried.
    x11Icon.reset();
    if (colourImage.isValid())
    {
        auto ours =
            std::make_unique<X11TrayIcon>(colourImage, iconName, [this](bool rightButton) { pressed(rightButton); });
        if (ours->exists())
        {
            // An earlier call may have fallen back to JUCE's icon; it is taken away here.
            juce::SystemTrayIconComponent::setIconImage({}, {});
            if (isOnDesktop())
                removeFromDesktop();
            x11Icon = std::move(ours);
            return;
        }
    }
    juce::SystemTrayIconComponent::setIconImage(colourImage, templateImage);
}

void NorvikTray::setIconTooltip(const juce::String& tooltip)
{
    // Kept for an X11 client that a later setIconImage() makes.
    iconName = tooltip;
    if (x11Icon != nullptr)
        x11Icon->setName(tooltip);
    juce::SystemTrayIconComponent::setIconTooltip(tooltip);
}

bool NorvikTray::isShownInTray() const { return x11Icon != nullptr ? x11Icon->isDocked() : isOnDesktop(); }

void NorvikTray::mouseDown(const juce::MouseEvent& e) { pressed(e.mods.isRightButtonDown()); }

void NorvikTray::pressed(bool rightButton)
{
    if (rightButton)
    {
        // A second press within the delay restarts it, so only one menu opens.
        startTimer(100);
        return;
    }
    if (mainWindow != nullptr)
        mainWindow->setVisibleAndKeyFocuesd();
}

bool NorvikTray::windowIsOutOfSight(NorvikAppWindow& window)
{
    if (window.hiddenFlag || !window.isVisible())
        return true;
    // A window without a peer has no minimised state to ask for and counts as in sight here.
    auto* peer = window.getPeer();
    return peer != nullptr && peer->isMinimised();
}

juce::PopupMenu NorvikTray::buildMenu() const
{
    juce::PopupMenu menu;
    if (mainWindow != nullptr && windowIsOutOfSight(*mainWindow))
        menu.addItem(showItem, "Show window", true, false);
    else
        menu.addItem(hideItem, "Hide window", true, false);
    menu.addSeparator();
    menu.addItem(quitItem, "Quit application", true, false);
    return menu;
}

void NorvikTray::timerCallback()
{
    // JUCE timers repeat until stopped; without this the menu would open again every 100 ms.
    stopTimer();
    buildMenu().showMenuAsync(juce::PopupMenu::Options(),
                              juce::ModalCallbackFunction::forComponent(&NorvikTray::handleMenuResult, mainWindow));
}

void NorvikTray::handleMenuResult(int result, NorvikAppWindow* window)
{
    // A result that arrives after the window is gone is dropped.
    if (window == nullptr)
        return;
    switch (result)
    {
    case quitItem:
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
        break;
    case showItem:
        window->setVisibleAndKeyFocuesd();
        break;
    case hideItem:
        window->hideToTray();
        break;
    // A menu closed without a choice gives 0, which is none of the item ids.
    default:
        break;
    }
}

juce::Image trayIconImage()
{
    int size = 0;
    const char* data = getEmbeddedResource("TrayWin_png", size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory(data, size);
}

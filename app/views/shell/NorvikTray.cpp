#include "views/shell/NorvikTray.h"

#include "resources/EmbeddedResources.h"

NorvikTray::NorvikTray(NorvikAppWindow* window) : mainWindow(window) { setAccessible(false); }

NorvikTray::~NorvikTray() { stopTimer(); }

void NorvikTray::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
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

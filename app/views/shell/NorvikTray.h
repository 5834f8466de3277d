#pragma once

#include "views/shell/NorvikAppWindow.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The program's icon in the system tray. A left click shows the main window; a
// right click opens, 100 ms later, a menu that shows or hides the window or
// ends the program. The main window owns it, so it never outlives the window.
class NorvikTray : public juce::SystemTrayIconComponent, private juce::Timer
{
public:
    enum MenuItem
    {
        quitItem = 1,
        showItem = 2,
        hideItem = 4,
    };

    explicit NorvikTray(NorvikAppWindow* window);
    ~NorvikTray() override;

    void mouseDown(const juce::MouseEvent& e) override;

    // The menu as it would open now.
    juce::PopupMenu buildMenu() const;
    // "Show window" while the window is out of sight (minimised or hidden), else "Hide window".
    static bool windowIsOutOfSight(NorvikAppWindow& window);
    static void handleMenuResult(int result, NorvikAppWindow* window);

    bool isMenuPending() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    NorvikAppWindow* mainWindow;
};

// The tray icon's picture, decoded once through the image cache.
juce::Image trayIconImage();

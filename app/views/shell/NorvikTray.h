#pragma once

#include "views/shell/NorvikAppWindow.h"
#include "views/shell/X11TrayIcon.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// The program's icon in the system tray. A left click shows the main window; a
// right click opens, 100 ms later, a menu that shows or hides the window or
// ends the program. The main window owns it, so it never outlives the window.
// Where an X server runs, the icon is our own X11 tray client rather than
// JUCE's desktop window, which would wake the program at the display's frame
// rate all day; JUCE's icon remains where ours cannot be made.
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

    // The icon and the name shown for it; they hide the base's, which would
    // put JUCE's own tray window on the desktop.
    void setIconImage(const juce::Image& colourImage, const juce::Image& templateImage);
    void setIconTooltip(const juce::String& tooltip);
    // A panel's tray shows the icon.
    bool isShownInTray() const;
    // Our X11 tray client, null while JUCE's icon is used.
    const X11TrayIcon* getX11Icon() const { return x11Icon.get(); }

    // The menu as it would open now.
    juce::PopupMenu buildMenu() const;
    // "Show window" while the window is out of sight (minimised or hidden), else "Hide window".
    static bool windowIsOutOfSight(NorvikAppWindow& window);
    static void handleMenuResult(int result, NorvikAppWindow* window);

    bool isMenuPending() const { return isTimerRunning(); }

private:
    void pressed(bool rightButton);
    void timerCallback() override;

    NorvikAppWindow* mainWindow;
    juce::String iconName;
    std::unique_ptr<X11TrayIcon> x11Icon;
};

// The tray icon's picture, decoded once through the image cache.
juce::Image trayIconImage();

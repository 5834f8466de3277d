#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

// An icon in the panel's system tray (the X11 embedded-tray protocol): one
// small window of our own, on a display connection of its own whose events
// wake the message thread only when the panel asks for something. JUCE's tray
// icon is a whole desktop window, whose frame timer wakes the program at the
// display's rate for as long as it runs. The icon docks again when a panel's
// tray starts after it, or restarts. Message thread only.
class X11TrayIcon
{
public:
    // rightButton: the right mouse button was pressed on the icon; else another one.
    using ClickHandler = std::function<void(bool rightButton)>;

    // Nothing is shown without an X server.
    X11TrayIcon(const juce::Image& icon, const juce::String& name, ClickHandler onClick);
    ~X11TrayIcon();

    X11TrayIcon(const X11TrayIcon&) = delete;
    X11TrayIcon& operator=(const X11TrayIcon&) = delete;

    // The name a tray may show for the icon.
    void setName(const juce::String& name);

    // The icon's window exists (there is an X server).
    bool exists() const;
    // A panel's tray has taken the icon in.
    bool isDocked() const;
    // The icon's native window (0 without one), for tests that press on it.
    unsigned long getWindowId() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

#pragma once

#include "views/shell/SleepWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the application object and the tray icon need of the main window. The
// main window derives from it; the application makes it in one place
// (KalvostarApplication::createMainWindow).
class NorvikAppWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    // Shows, restores and fronts the window, clears hiddenFlag and gives the
    // content the keyboard focus.
    virtual void setVisibleAndKeyFocuesd() = 0;
    // The tray's "Hide window": the window goes out of sight and the program
    // runs on; sets hiddenFlag, so a second start brings it back.
    virtual void hideToTray() = 0;
    // Where system sleep and wake go; null while nothing handles them.
    virtual SleepWakeListener* getSleepWakeListener() = 0;

    bool hiddenFlag = false;
};

#pragma once

#include "views/MainComponent.h"
#include "views/shell/KalvoStarConstrainer.h"
#include "views/shell/NorvikAppWindow.h"
#include "views/shell/NorvikTray.h"
#include "views/shell/SleepWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Alt+F4 quits (action 0); Ctrl+F4 closes the window (action 1).
class NorvikKeyListener : public juce::KeyListener
{
public:
    ~NorvikKeyListener() override = default;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    std::function<void(int action)> onKey;
};

// The program's one top-level window, at a fixed size, with the tray icon.
class MainWindow : public NorvikAppWindow
{
public:
    explicit MainWindow(const juce::String& name);
    // For tests: the main view built from these parts.
    MainWindow(const juce::String& name, KalvostarMainView::Parts parts);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void moved() override;
    void resized() override;
    void setVisibleAndKeyFocuesd() override;
    // Hides the window to the tray; the tray or a second start shows it again.
    void hideToTray() override;
    SleepWakeListener* getSleepWakeListener() override { return &sleepWake; }

    // The tray menu's result: 1 quits, 2 shows the window, 4 hides it to the tray.
    static void handleTrayMenuResult(int result, MainWindow* window);

    MainComponent* getMainComponent() { return dynamic_cast<MainComponent*>(getContentComponent()); }
    KalvostarMainView* getMainView();
    KalvoStarConstrainer* getFixedSizeConstrainer() { return constrainer.get(); }
    NorvikTray* getTray() { return tray.get(); }

private:
    // The outer size: the content's plus the native frame, once the system names it.
    void updateFixedSize();
    // System sleep and wake from the application, to the main view.
    class ViewSleepWake final : public SleepWakeListener
    {
    public:
        explicit ViewSleepWake(MainWindow& w) : window(w) {}
        void systemGoingToSleep() override;
        void systemWokeUpFromSleep() override;

    private:
        MainWindow& window;
    };

    // Gives the content the keys once the window manager has shown the
    // window again; ends with the window (JUCE's one-shot timer outlived it
    // when the program ended within its delay).
    class FocusContentLater final : public juce::Timer
    {
    public:
        explicit FocusContentLater(MainWindow& w) : window(w) {}
        void timerCallback() override;

    private:
        MainWindow& window;
    };

    std::shared_ptr<KalvoStarConstrainer> constrainer;
    // Where the window's frame stood when it was hidden.
    juce::Point<int> frameTopLeftWhenHidden;
    std::shared_ptr<NorvikTray> tray;
    NorvikKeyListener keyListener;
    ViewSleepWake sleepWake{*this};
    FocusContentLater focusContentLater{*this};
};

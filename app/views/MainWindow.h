#pragma once

#include "views/MainComponent.h"
// The tray icon and the constrainer are built with the application object.
#include "views/main/pending/ShellPending.h"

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
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow(const juce::String& name);
    // For tests: the main view built from these parts.
    MainWindow(const juce::String& name, KalvostarMainView::Parts parts);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void setVisibleAndKeyFocuesd();
    // Hides the window to the tray; the tray or a second start shows it again.
    void hideToTray();
    bool isHiddenToTray() const { return hiddenFlag; }

    // The tray menu's result: 1 quits, 2 shows the window, 4 hides it to the tray.
    static void handleTrayMenuResult(int result, MainWindow* window);

    MainComponent* getMainComponent() { return dynamic_cast<MainComponent*>(getContentComponent()); }
    KalvostarMainView* getMainView();
    KalvoStarConstrainer* getFixedSizeConstrainer() { return constrainer.get(); }

private:
    std::shared_ptr<KalvoStarConstrainer> constrainer;
    std::shared_ptr<NorvikTray> tray;
    NorvikKeyListener keyListener;
    bool hiddenFlag = false;
};

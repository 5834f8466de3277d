#pragma once

#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "views/picture/ButtonAssignmentsArea.h"
#include "views/picture/ConnectionsOverviewGraph.h"
#include "views/shell/KalvoStarConstrainer.h"
#include "views/shell/NorvikAppWindow.h"
#include "views/shell/NorvikTray.h"

// The window's content until the main view is in: the button-assignment block
// and the connections overview on a scrolling page, at the main view's size.
class ShellContent : public juce::Component
{
public:
    static constexpr int width = 1096;
    static constexpr int height = 632;

    ShellContent();

    void paint(juce::Graphics& g) override;
    void resized() override;

    ButtonAssignmentsArea& getAssignments() { return assignments; }
    ConnectionsOverviewGraph& getGraph() { return graph; }
    juce::Viewport& getViewport() { return viewport; }

private:
    class Page : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
    };

    MRImagesContainer images;
    KalvotsarComboBoxLookAndFeel boxLookAndFeel;
    ButtonAssignmentsArea assignments;
    ConnectionsOverviewGraph graph;
    Page page;
    juce::Viewport viewport;
};

// The main window as the application makes it today: black, a close button
// only, the native title bar, one fixed size, the tray icon.
class ShellMainWindow : public NorvikAppWindow
{
public:
    explicit ShellMainWindow(const juce::String& name);
    ~ShellMainWindow() override;

    void setVisibleAndKeyFocuesd() override;
    void hideToTray() override;
    SleepWakeListener* getSleepWakeListener() override;
    void closeButtonPressed() override;

    NorvikTray* getTray() { return tray.get(); }
    KalvoStarConstrainer& getSizeConstrainer() { return constrainer; }

private:
    KalvoStarConstrainer constrainer;
    std::shared_ptr<NorvikTray> tray;
};

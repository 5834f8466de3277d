#pragma once

#include "views/main/KalvostarMainView.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main window's content: holds the main view over its whole area.
class MainComponent final : public juce::Component
{
public:
    static constexpr int width = 1096;
    static constexpr int height = 632;

    MainComponent();
    explicit MainComponent(KalvostarMainView::Parts parts);
    ~MainComponent() override;

    void resized() override;

    KalvostarMainView& getMainView() { return mainView; }

private:
    KalvostarMainView mainView;
};

/*
 * Keeps the main view spread over the whole component, from construction on and after each resize.
 */
#include "views/MainComponent.h"

MainComponent::MainComponent() : MainComponent(KalvostarMainView::Parts{}) {}

MainComponent::MainComponent(KalvostarMainView::Parts parts) : mainView(std::move(parts))
{
    setSize(width, height);
    mainView.setBounds(getLocalBounds());
    addAndMakeVisible(mainView);
    // Called last, when the view has its bounds and parent.
    mainView.initializeContent();
}

MainComponent::~MainComponent() = default;

void MainComponent::resized() { mainView.setBounds(getLocalBounds()); }

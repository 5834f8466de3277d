#include "views/MainComponent.h"

MainComponent::MainComponent() { setSize(width, height); }

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff141414));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(28.0f, juce::Font::bold));
    g.drawText("NORVIK HEADPHONES", getLocalBounds(), juce::Justification::centred);
}

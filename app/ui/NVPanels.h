#pragma once

#include "ui/MRImagesContainer.h"

// Draws a raster picture from the set's image that fits the context's physical
// pixel scale, into the logical destination. Nothing for a null set.
void drawNVImage(juce::Graphics& g, const NVScaleSet* set, juce::Rectangle<int> destination);
// The same from a source rectangle in logical (scale 1) pixels: one frame of a strip.
void drawNVImageFrame(juce::Graphics& g, const NVScaleSet* set, juce::Rectangle<int> destination,
                      juce::Rectangle<int> source);

// A component that fills itself with one colour once it is given one.
class NVComponentWithBackgroundClr : public juce::Component, public juce::SettableTooltipClient
{
public:
    NVComponentWithBackgroundClr() = default;

    void setBackgroundColour(juce::Colour colour);
    void paint(juce::Graphics& g) override;

protected:
    juce::Colour backgroundColour{0x00000000};
    bool useBackgroundColour = false;
};

// A component that shows one picture and takes the picture's size.
class NVComponentWithBackgroundImg : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit NVComponentWithBackgroundImg(std::shared_ptr<NVImage> image = {});

    // Keeps the position, takes the picture's size (an empty picture keeps the size).
    virtual void setBackgroundImage(std::shared_ptr<NVImage> image);
    void paint(juce::Graphics& g) override;

protected:
    std::shared_ptr<NVImage> backgroundImage;
};

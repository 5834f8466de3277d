/*
 * Draws pictures held at several scales and provides two components that fill themselves with a
 * colour or a picture. Raster drawing ends in drawNVImageFrame, which picks the image for the
 * context's pixel scale and converts the source rectangle to match. Vector pictures bypass it and
 * draw themselves.
 */
#include "ui/NVPanels.h"

namespace
{
juce::Rectangle<int> scaled(juce::Rectangle<int> r, float s)
{
    return {static_cast<int>(static_cast<float>(r.getX()) * s), static_cast<int>(static_cast<float>(r.getY()) * s),
            static_cast<int>(static_cast<float>(r.getWidth()) * s),
            static_cast<int>(static_cast<float>(r.getHeight()) * s)};
}
} // namespace

void drawNVImageFrame(juce::Graphics& g, const NVScaleSet* set, juce::Rectangle<int> destination,
                      juce::Rectangle<int> source)
{
    if (set == nullptr)
        return;
    float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto image = nvImageForScale(*set, s);
    if (!image.isValid())
        return;
    // Only the source is scaled, since the context scales the destination itself. At scale 2 a
    // frame at y 64, 64 high, is read from y 128, 128 high.
    const auto from = scaled(source, s);
    g.drawImage(image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                from.getX(), from.getY(), from.getWidth(), from.getHeight(), false);
}

void drawNVImage(juce::Graphics& g, const NVScaleSet* set, juce::Rectangle<int> destination)
{
    drawNVImageFrame(g, set, destination, destination);
}

void NVComponentWithBackgroundClr::setBackgroundColour(juce::Colour colour)
{
    backgroundColour = colour;
    // A separate flag, so even a transparent colour counts as set.
    useBackgroundColour = true;
    repaint();
}

void NVComponentWithBackgroundClr::paint(juce::Graphics& g)
{
    if (useBackgroundColour)
        g.fillAll(backgroundColour);
}

NVComponentWithBackgroundImg::NVComponentWithBackgroundImg(std::shared_ptr<NVImage> image)
{
    if (image != nullptr)
        setBackgroundImage(std::move(image));
}

void NVComponentWithBackgroundImg::setBackgroundImage(std::shared_ptr<NVImage> image)
{
    backgroundImage = std::move(image);
    if (backgroundImage != nullptr)
        setSize(juce::roundToInt(backgroundImage->getWidth()), juce::roundToInt(backgroundImage->getHeight()));
    // Needed besides setSize, which does not repaint when the new picture has the old size.
    repaint();
}

void NVComponentWithBackgroundImg::paint(juce::Graphics& g)
{
    if (backgroundImage == nullptr)
        return;
    if (backgroundImage->isDrawable != 0)
    {
        if (backgroundImage->drawable != nullptr)
            backgroundImage->drawable->draw(g, 1.0f);
        return;
    }
    const auto area = getLocalBounds();
    drawNVImageFrame(g, backgroundImage->scaleSet, area, area);
}

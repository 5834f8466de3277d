#pragma once

#include "ui/MRImagesContainer.h"

// One link line of the connections diagram: an "off" picture, and an "on"
// picture drawn while active.
class NVSVGLinePainter : public juce::Component
{
public:
    NVSVGLinePainter() = default;

    // Places the painter at position with the off picture's size.
    void setImages(juce::Point<int> position, std::shared_ptr<NVImage> off, std::shared_ptr<NVImage> on);
    // Repaints only on a change.
    void setActive(bool value);
    bool isActive() const { return active; }

    void paint(juce::Graphics& g) override;

private:
    std::shared_ptr<NVImage> offImage;
    std::shared_ptr<NVImage> onImage;
    bool active = false;
};

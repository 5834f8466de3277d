/*
 * Draws one picture out of two, chosen by the active flag, inside bounds that setImages derives
 * from the off picture alone.
 */
#include "ui/NVSVGLinePainter.h"

#include "ui/NVPanels.h"

void NVSVGLinePainter::setImages(juce::Point<int> position, std::shared_ptr<NVImage> off, std::shared_ptr<NVImage> on)
{
    // A null off picture, or a drawable that is not a composite, leaves the earlier bounds in
    // place.
    if (off != nullptr)
    {
        if (off->isDrawable == 0)
        {
            const auto size = off->getSizeAtScale1();
            setBounds(position.x, position.y, size.width, size.height);
        }
        else if (auto* composite = dynamic_cast<juce::DrawableComposite*>(off->drawable.get()))
        {
            const auto area = composite->getContentArea();
            setBounds(position.x, position.y, static_cast<int>(area.getWidth()), static_cast<int>(area.getHeight()));
        }
    }
    offImage = std::move(off);
    onImage = std::move(on);
}

void NVSVGLinePainter::setActive(bool value)
{
    if (active == value)
        return;
    active = value;
    repaint();
}

void NVSVGLinePainter::paint(juce::Graphics& g)
{
    // An active line without an on picture falls back to the off one, so it does not vanish.
    const auto& picture = active && onImage != nullptr ? onImage : offImage;
    if (picture == nullptr)
        return;
    if (picture->isDrawable != 0)
    {
        if (picture->drawable != nullptr)
            picture->drawable->draw(g, 1.0f);
        return;
    }
    drawNVImage(g, picture->scaleSet, getLocalBounds());
}

/*
 * Paints a button as one frame of a vertical picture strip, with an optional caption on top. The
 * frame count fixes a layout code when the picture is set; at paint time each button kind combines
 * that code with toggle, hover and press into a frame number and a caption look, and one shared
 * painter draws the result. The button's current height serves as the frame height, so resizing
 * the button also moves where later frames are cut.
 */
#include "ui/NVButtons.h"

#include "ui/NVPanels.h"

namespace
{
// Other counts give -1, for which both paintButtonImage versions draw nothing, not even the
// caption.
int layoutForFrameCount(int frames)
{
    switch (frames)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 6:
        return 3;
    default:
        return -1;
    }
}
} // namespace

NVButton::NVButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames)
    : NVTextButtonWithTag(controlTag), frameCount(frames)
{
    frameLayout = layoutForFrameCount(frames);
    setImage({0, 0}, std::move(picture), frames);
}

void NVButton::setImage(juce::Point<int> position, std::shared_ptr<NVImage> picture, int frames)
{
    frameCount = frames;
    image = std::move(picture);
    frameLayout = layoutForFrameCount(frames);
    // The bounds stay as they were; with a known frame count the caption is still painted alone.
    if (image == nullptr)
        return;
    // A count below one would divide by zero: such a button is as tall as the picture.
    const int divisor = std::max(1, frames);
    if (image->isDrawable == 0)
    {
        const auto size = image->getSizeAtScale1();
        // Whole pixels only: a strip 60 high with 2 frames gives a button 30 high.
        setBounds(position.x, position.y, size.width, size.height / divisor);
    }
    else if (auto* composite = dynamic_cast<juce::DrawableComposite*>(image->drawable.get()))
    {
        const auto area = composite->getContentArea();
        setBounds(position.x, position.y, static_cast<int>(area.getWidth()),
                  static_cast<int>(area.getHeight() / static_cast<float>(divisor)));
    }
}

void NVButton::setTexts(const juce::String& first, const juce::String& second)
{
    onText = first;
    offText = second.isNotEmpty() ? second : first;
}

void NVButton::setTextJustification(int justificationFlags)
{
    textJustification = justificationFlags;
    repaint();
}

void NVButton::setDisabledAlpha(float alpha)
{
    disabledAlpha = alpha;
    repaint();
}

void NVButton::setTextInsets(int left, int right, int top, int bottom)
{
    textInsets = {left, right, top, bottom};
    repaint();
}

// Left is cut before right and top before bottom, so the first of a pair wins when space runs out:
// width 10 with left 8 and right 5 loses 8, then the remaining 2, and ends at 0, never negative.
juce::Rectangle<int> NVButton::getTextArea(juce::Rectangle<int> r) const
{
    if (textInsets.left != 0)
    {
        const int cut = std::min(textInsets.left, r.getWidth());
        r = {r.getX() + cut, r.getY(), r.getWidth() - cut, r.getHeight()};
    }
    if (textInsets.right != 0)
        r.setWidth(r.getWidth() - std::min(textInsets.right, r.getWidth()));
    if (textInsets.top != 0)
    {
        const int cut = std::min(textInsets.top, r.getHeight());
        r = {r.getX(), r.getY() + cut, r.getWidth(), r.getHeight() - cut};
    }
    if (textInsets.bottom != 0)
        r.setHeight(r.getHeight() - std::min(textInsets.bottom, r.getHeight()));
    return r;
}

void NVButton::paintButton(juce::Graphics& g, bool highlighted, bool down) { paintButtonImage(g, highlighted, down); }

void NVButton::paintLook(juce::Graphics& g, const Look& look)
{
    const int w = getWidth(), h = getHeight();
    const bool enabled = isEnabled();
    // An alpha of 1 needs no layer, which saves an offscreen pass.
    const bool dimmed = !enabled && disabledAlpha != 1.0f;
    if (dimmed)
        g.beginTransparencyLayer(disabledAlpha);

    bool pictureHeld = true;
    if (image != nullptr)
    {
        // The whole drawing is shifted up and the component's clip leaves one frame: frame 2 at
        // height 30 moves it by -60.
        if (image->isDrawable != 0 && image->drawable != nullptr)
            image->drawable->draw(g, 1.0f,
                                  juce::AffineTransform::translation(0.0f, -static_cast<float>(look.frame * h)));
        else if (image->isDrawable == 0 && image->scaleSet != nullptr)
            drawNVImageFrame(g, image->scaleSet, {0, 0, w, h}, {0, look.frame * h, w, h});
        else
            pictureHeld = false;
    }

    // The layer must be closed before the early return below. It holds the picture alone, so
    // disabledAlpha does not touch the caption.
    if (dimmed)
        g.endTransparencyLayer();
    if (!pictureHeld)
        return;

    const auto& caption = look.onCaption ? onText : offText;
    if (caption.isEmpty())
        return;
    auto colour =
        findColour(look.onColour ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId, false);
    // The caption has its own dimming, half its alpha: 255 becomes 128.
    if (!enabled)
        colour = colour.withAlpha(static_cast<juce::uint8>(std::min(255, juce::roundToInt(colour.getAlpha() * 0.5f))));
    g.setColour(colour);
    g.setFont(getLookAndFeel().getTextButtonFont(*this, h));
    g.drawText(caption, getTextArea({0, 0, w, h}).toFloat(), juce::Justification(textJustification), true);
}

NVOnOffButton::NVOnOffButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames)
    : NVButton(controlTag, std::move(picture), frames)
{
    setClickingTogglesState(true);
}

void NVOnOffButton::paintButtonImage(juce::Graphics& g, bool highlighted, bool down)
{
    const int t = getToggleState() ? 1 : 0, hl = highlighted ? 1 : 0, d = down ? 1 : 0;
    const bool on = t != 0 || d != 0;
    switch (frameLayout)
    {
    case 0:
        paintLook(g, {0, false, false});
        break;
    // A press previews the "on" look before the click has flipped the state.
    case 1:
        paintLook(g, {on ? 1 : 0, on, on});
        break;
    case 2:
        // Frames run off, off hovered, on, on hovered; a press has no frame of its own.
        paintLook(g, {2 * t + hl, false, t != 0});
        break;
    case 3:
        // Three frames per state: a hovered press while on gives 3 + 1 + 1 = 5. The caption waits
        // for the real state, while its colour already follows the press.
        paintLook(g, {3 * t + hl + d, t != 0, on});
        break;
    default:
        break;
    }
}

NVKickButton::NVKickButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames)
    : NVButton(controlTag, std::move(picture), frames)
{
}

void NVKickButton::paintButtonImage(juce::Graphics& g, bool highlighted, bool down)
{
    const int hl = highlighted ? 1 : 0, d = down ? 1 : 0;
    // The toggle state counts too, so code that sets it can hold the button in its "on" look.
    const int on = getToggleState() || down ? 1 : 0;
    switch (frameLayout)
    {
    case 0:
        paintLook(g, {0, false, false});
        break;
    case 1:
        paintLook(g, {on, on != 0, on != 0});
        break;
    case 2:
        paintLook(g, {2 * on + hl, false, on != 0});
        break;
    case 3:
        // A press also sets on, so a hovered press lands on frame 5 and frame 2 is never shown.
        paintLook(g, {3 * on + hl + d, on != 0, on != 0});
        break;
    default:
        break;
    }
}

/*
 * Paints and lays out the sound profile row and the studio row. Sizes flow from the pictures: a
 * profile button takes its bounds from its off picture, the profile row builds its grid from the
 * first button's size, and the studio overlay copies its picture's size. In both rows resized
 * stores the areas first and then calls layoutItems, which reads them. The overlay follows the
 * studio switch through the click callback, so a toggle state set without notification leaves the
 * overlay as it was.
 */
#include "views/settings/SettingsRows.h"

#include <cmath>

namespace
{
// Asks before looking up because JUCE's findColour asserts in debug builds on an id that was never
// set.
juce::Colour paletteColour(juce::Component& c, int id)
{
    auto& lf = c.getLookAndFeel();
    return lf.isColourSpecified(id) ? lf.findColour(id) : juce::Colours::black;
}
} // namespace

SoundProfileButton::SoundProfileButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> offImage,
                                       std::shared_ptr<NVImage> onImage)
    : NVTextButtonWithTag(controlTag), offPicture(std::move(offImage)), onPicture(std::move(onImage))
{
    // The frequency axis is in log10 units: 20 Hz is about 1.3 and 20 kHz about 4.3, three
    // decades.
    curve.minLogFrequency = std::log10(20.0f);
    curve.maxLogFrequency = std::log10(20000.0f);
    curve.minDb = -20.0f;
    curve.maxDb = 20.0f;
    curve.lineThickness = 1.0f;
    setClickingTogglesState(false);
    // A 100 by 60 picture gives a button of 100 by 80; without a picture it is 0 wide and 20 high.
    const int w = offPicture != nullptr ? juce::roundToInt(offPicture->getWidth()) : 0;
    const int h = offPicture != nullptr ? juce::roundToInt(offPicture->getHeight()) : 0;
    setBounds(0, 0, w, h + textStripHeight);
}

void SoundProfileButton::setTexts(const juce::String& first, const juce::String& second)
{
    firstText = first;
    secondText = second.isNotEmpty() ? second : first;
    repaint();
}

void SoundProfileButton::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const auto& image = on && onPicture != nullptr ? onPicture : offPicture;
    const auto& caption = on ? firstText : secondText;
    const int w = getWidth(), h = getHeight();

    int areaHeight = 0;
    // A drawable picture skips this block, so areaHeight stays 0 and the curve is left out as
    // well.
    if (image != nullptr && image->isDrawable == 0)
    {
        float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (image->scaleSet == nullptr || !image->getImageForScale(scale).isValid())
            return;
        areaHeight = std::max(0, juce::roundToInt(image->getHeight()));
        drawNVImage(g, image->scaleSet, {0, 0, w, areaHeight});
    }

    const auto textColour = findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    const auto curveColour = on ? textColour : paletteColour(*this, 0x05000010);

    if (!curve.points.empty() && w > 0 && areaHeight > 0)
    {
        // Restores the clip region at the end of the block; otherwise the caption below the
        // picture would be clipped away.
        const juce::Graphics::ScopedSaveState state(g);
        // The clip lies one pixel inside the curve's area: for a 100 by 60 picture it is 92 by 52,
        // the curve's area 94 by 54.
        g.reduceClipRegion(4, 4, std::max(0, w - 8), std::max(0, areaHeight - 8));
        curve.draw(
            g, {3.0f, 3.0f, static_cast<float>(std::max(0, w - 6)), static_cast<float>(std::max(0, areaHeight - 6))},
            curveColour, juce::Colour());
    }

    if (caption.isNotEmpty())
    {
        g.setColour(textColour);
        g.setFont(getLookAndFeel().getTextButtonFont(*this, h));
        g.drawText(caption, juce::Rectangle<int>(0, h - textStripHeight + 3, w, textStripHeight),
                   juce::Justification::centredTop, true);
    }
}

// setSize already calls resized; there are no items yet, so layoutItems returns early.
SoundProfilesSettingsRow::SoundProfilesSettingsRow() : SettingsRow({}) { setSize(100, 118); }

void SoundProfilesSettingsRow::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    label.setBounds(5, 0, 150, 39);
    itemArea = {5, 0, std::max(0, w - 14), std::max(0, h - 2)};
    layoutItems();
}

void SoundProfilesSettingsRow::layoutItems()
{
    if (items.isEmpty())
        return;
    juce::Grid grid;
    grid.templateRows = {juce::Grid::TrackInfo(juce::Grid::Fr(1))};
    for (int i = 0; i < 6; ++i)
        grid.templateColumns.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    grid.columnGap = juce::Grid::Px(23);
    grid.rowGap = juce::Grid::Px(4);
    for (auto* item : items)
        grid.items.add(juce::GridItem(*item)
                           .withWidth(static_cast<float>(item->getWidth()))
                           .withHeight(static_cast<float>(item->getHeight())));
    // The 115 is five gaps of 23 between six columns. Buttons 100 wide need 715, so in a row 760
    // wide the grid starts at 5 + 746 - 715 = 36 and ends 9 pixels before the right edge.
    const int gridWidth = 6 * items.getFirst()->getWidth() + 115;
    const int gridHeight = items.getFirst()->getHeight();
    grid.performLayout(
        {itemArea.getX() + itemArea.getWidth() - gridWidth, itemArea.getY() + 36, gridWidth, gridHeight});
}

StudioImageOverlay::StudioImageOverlay() { setInterceptsMouseClicks(false, false); }

void StudioImageOverlay::setActive(bool shouldBeActive)
{
    active = shouldBeActive;
    repaint();
}

void StudioImageOverlay::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (active)
    {
        g.setColour(paletteColour(*this, 0x05000002));
        // The line is centred on its path, so insetting by half its width keeps it inside the
        // bounds.
        g.drawRoundedRectangle(0.75f, 0.75f, std::max(0.0f, w - 1.5f), std::max(0.0f, h - 1.5f), cornerSize, 1.5f);
        return;
    }
    g.setColour(paletteColour(*this, 0x05000012));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, cornerSize);
}

StudioModeSettingsRow::StudioModeSettingsRow() : SettingsRow({})
{
    setSize(100, 290);
    addAndMakeVisible(studioSwitch);
    addAndMakeVisible(picture);
    // Added after the picture so that it lies on top of it.
    addAndMakeVisible(overlay);
    studioSwitch.addListener(this);
    studioSwitch.setWantsKeyboardFocus(false);
}

StudioModeSettingsRow::~StudioModeSettingsRow() { studioSwitch.removeListener(this); }

void StudioModeSettingsRow::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    itemAreaX = 5;
    itemAreaWidth = w < 11 ? 0 : w - 10;
    const int inner = std::max(0, h - 2);
    labelHeight = std::min(inner, 39);
    label.setBounds(5, 0, itemAreaWidth, labelHeight);
    pictureX = 10;
    pictureY = labelHeight;
    pictureAreaWidth = itemAreaWidth;
    pictureAreaHeight = inner - labelHeight;
    // Takes the size the picture has at this moment; a picture sized later needs another resized.
    overlay.setSize(picture.getWidth(), picture.getHeight());
    layoutItems();
}

void StudioModeSettingsRow::layoutItems()
{
    // The right edge falls at 5 + (w - 10) - 4 = w - 9, level with the last sound profile button.
    studioSwitch.setTopLeftPosition(itemAreaX + itemAreaWidth - 4 - studioSwitch.getWidth(), itemAreaY + 10);
    picture.setTopLeftPosition(pictureX, pictureY);
    overlay.setBounds(pictureX, pictureY, overlay.getWidth(), overlay.getHeight());
}

void StudioModeSettingsRow::buttonClicked(juce::Button* button)
{
    if (button != &studioSwitch)
        return;
    overlay.setActive(studioSwitch.getToggleState());
}

// JUCE also calls this when a parent is enabled or disabled, and isEnabled takes the parents into
// account.
void StudioModeSettingsRow::enablementChanged()
{
    repaint();
    studioSwitch.setTooltip(isEnabled()
                                ? "Monitor your audio as if you're sitting in the perfect studio with perfect speakers"
                                : "Feature not available now");
}

/*
 * Draws two-channel level meters and sets up the panel that holds two of them with a volume knob
 * and two switches. A raw level goes through the meter's levelToPosition function to a position,
 * which placeLitParts() turns into a row crop on the lit child pictures; the parent paints what
 * lies behind them: dark bars, lamps and the threshold tint. Values within changeStep of the last
 * one taken are dropped. The panel needs its size before initContent(), which computes positions
 * once from the current width and height.
 */
#include "views/meters/MetersComponent.h"

#include "ui/KalvostarLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int panelColourId = 0x05000005;

juce::Colour paletteColour(juce::Component& c, int id)
{
    auto& lf = c.getLookAndFeel();
    return lf.isColourSpecified(id) ? lf.findColour(id) : juce::Colours::black;
}

struct Size
{
    int w = 0, h = 0;
    bool isEmpty() const { return w <= 0 || h <= 0; }
};

// A missing picture counts as 0 x 0, so callers can test isEmpty() before they touch the pointer.
Size sizeOf(const std::shared_ptr<NVImage>& image)
{
    if (image == nullptr)
        return {};
    return {juce::roundToInt(image->getWidth()), juce::roundToInt(image->getHeight())};
}

void drawAt(juce::Graphics& g, const std::shared_ptr<NVImage>& image, int x, int y)
{
    const auto s = sizeOf(image);
    if (s.isEmpty())
        return;
    if (image->isDrawable != 0)
    {
        if (image->drawable != nullptr)
            image->drawable->draw(g, 1.0f,
                                  juce::AffineTransform::translation(static_cast<float>(x), static_cast<float>(y)));
        return;
    }
    drawNVImageFrame(g, image->scaleSet, {x, y, s.w, s.h}, {0, 0, s.w, s.h});
}

// Rows of a lit picture of height h that stay dark at position p (0 bottom .. 1 top).
int darkRows(float p, int h) { return juce::jlimit(0, h, static_cast<int>((1.0f - p) * static_cast<float>(h))); }
} // namespace

void CroppedImage::setCropTop(int rows)
{
    if (rows == cropTop)
        return;
    // cropTop must still hold the old crop here. Going from 120 to 110 repaints 10 rows from row
    // 110, the strip that turns lit.
    repaint(0, std::min(rows, cropTop), getWidth(), std::abs(rows - cropTop));
    cropTop = rows;
}

void CroppedImage::paint(juce::Graphics& g)
{
    if (backgroundImage == nullptr)
        return;
    const auto shown = getLocalBounds().withTrimmedTop(cropTop);
    if (backgroundImage->isDrawable != 0)
    {
        if (backgroundImage->drawable != nullptr)
        {
            // A drawable is drawn in full and cut by the clip, so the picture does not shift as
            // the crop changes.
            const juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(shown);
            backgroundImage->drawable->draw(g, 1.0f);
        }
        return;
    }
    // Source and target are the same rectangle, so a picture row lands on the component row of the
    // same number. This needs the component to have the picture's size.
    drawNVImageFrame(g, backgroundImage->scaleSet, shown, shown);
}

// Two straight pieces that meet at -36, where both give about 0.294. For example, -51 gives 15 /
// 30 * 0.294 = 0.147 and -18 gives 18 / 36 * 0.706 + 0.294 = 0.647. Levels outside -66 to 0 are
// clamped first.
float meterInputPosition(float x)
{
    x = juce::jlimit(-66.0f, 0.0f, x);
    if (x <= -36.0f)
        return (x + 66.0f) / 30.0f * 0.29411766f;
    return (x + 36.0f) / 36.0f * 0.7058823f + 0.29411766f;
}

// Linear over the 85.5 units between the limits: 78.75 gives 42.75 / 85.5 = 0.5. The ends return
// exactly 0 and 1.
float meterOutputPosition(float x)
{
    x = juce::jlimit(36.0f, 121.5f, x);
    if (x >= 121.5f)
        return 1.0f;
    if (x <= 36.0f)
        return 0.0f;
    return (x - 36.0f) / 85.5f;
}

juce::String percentText(double value)
{
    constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined in C++. 57.9 becomes "57 %" and -0.5 becomes "0 %".
    return juce::String(static_cast<int>(juce::jlimit(lowest, highest, std::trunc(value)))) + " %";
}

// Children are painted over what paint() draws, and the scale, added last, lies on top. The RMS
// column stays hidden until setRmsImages().
LevelIndicator::LevelIndicator()
{
    addAndMakeVisible(leftLit);
    addAndMakeVisible(rightLit);
    addChildComponent(rmsLit);
    addAndMakeVisible(scale);
}

void LevelIndicator::setLevels(float left, float right, int clipLeftIn, int clipRightIn, int limitA, int limitB)
{
    // Flags are stored before the early returns, so they are current even when no level is taken
    // or no scale function is set.
    clipLeft = clipLeftIn > 0;
    clipRight = clipRightIn > 0;
    limiting = limitA > 0 || limitB > 0;
    if (!levelToPosition)
        return;
    bool taken = false;
    // The comparison is with the last level taken, not the last one received, so slow drift still
    // gets through: with a step of 0.2, 50.125 after 50.0 is dropped, but a following 50.25 is
    // taken.
    if (std::abs(left - lastLeft) > changeStep)
    {
        lastLeft = left;
        leftPosition = levelToPosition(left);
        taken = true;
    }
    if (std::abs(right - lastRight) > changeStep)
    {
        lastRight = right;
        rightPosition = levelToPosition(right);
        taken = true;
    }
    if (!taken)
        return;
    placeLitParts();
    // The bars repaint their changed rows themselves; a lamp repaints when its flag changed.
    if (showClipLamps && clipOffImage != nullptr)
    {
        const auto s = sizeOf(clipOffImage);
        // Comparing with what paint() last drew also catches a flag that changed while levels were
        // being dropped.
        if (clipLeft != paintedClipLeft)
            repaint(clipOffset.x, clipOffset.y, s.w, s.h);
        if (clipRight != paintedClipRight)
            repaint(getWidth() - clipOffset.x - s.w, clipOffset.y, s.w, s.h);
    }
}

void LevelIndicator::setRmsLevel(float value)
{
    // The negated comparison drops NaN too, since a comparison with NaN is false.
    if (!(std::abs(value - lastRms) > changeStep))
        return;
    lastRms = value;
    if (levelToPosition)
        rmsPosition = levelToPosition(value);
    placeLitParts();
}

void LevelIndicator::setThreshold(float value)
{
    if (!(std::abs(lastThreshold - value) > changeStep))
        return;
    lastThreshold = value;
    if (levelToPosition)
        thresholdPosition = levelToPosition(value);
    placeLitParts();
    // This component paints the tint, not rmsLit, so moving the crop alone would leave the old
    // tint edge on screen.
    if (thresholdShown)
        repaint(rmsArea());
}

void LevelIndicator::setThresholdShown(bool shown)
{
    thresholdShown = shown;
    placeLitParts();
    repaint();
}

void LevelIndicator::setThresholdColours(juce::Colour normal, juce::Colour limitingColourIn)
{
    thresholdColour = normal;
    limitingColour = limitingColourIn;
}

void LevelIndicator::setShowClipLamps(bool show)
{
    showClipLamps = show;
    repaint();
}

void LevelIndicator::setImages(juce::Rectangle<int> bounds, std::shared_ptr<NVImage> bar, std::shared_ptr<NVImage> lit,
                               std::shared_ptr<NVImage> clipOff, std::shared_ptr<NVImage> clipOn,
                               std::shared_ptr<NVImage> scaleImage, juce::Point<int> barOffsetIn,
                               juce::Point<int> clipOffsetIn)
{
    setBounds(bounds);
    barImage = std::move(bar);
    litImage = std::move(lit);
    clipOffImage = std::move(clipOff);
    clipOnImage = std::move(clipOn);
    barOffset = barOffsetIn;
    clipOffset = clipOffsetIn;
    // The parameter was moved from, so the lit picture is read from its member. scaleImage was not
    // moved and is still usable below.
    leftLit.setBackgroundImage(litImage);
    rightLit.setBackgroundImage(litImage);
    scale.setBackgroundImage(scaleImage);

    const int sw = scaleImage != nullptr ? juce::roundToInt(scaleImage->getWidth()) : scale.getWidth();
    // Limiting the top to the meter's height keeps the scale's height from going negative.
    const int top = std::min(getHeight(), barOffset.y);
    scale.setBounds(getWidth() / 2 - sw / 2, top, sw, getHeight() - top);
    placeLitParts();
}

void LevelIndicator::setRmsImages(std::shared_ptr<NVImage> track, std::shared_ptr<NVImage> lit)
{
    rmsTrackImage = std::move(track);
    rmsLitImage = std::move(lit);
    rmsLit.setBackgroundImage(rmsLitImage);
    rmsLit.setVisible(true);
    placeLitParts();
}

// Overwrites the tooltips of the RMS column and the scale too, so setRmsTooltip() has to be called
// after it.
void LevelIndicator::setTooltip(const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip(text);
    leftLit.setTooltip(text);
    rightLit.setTooltip(text);
    rmsLit.setTooltip(text);
    scale.setTooltip(text);
}

void LevelIndicator::setRmsTooltip(const juce::String& text)
{
    rmsLit.setTooltip(text);
    scale.setTooltip(text);
}

// Centres each lit picture inside its dark one and crops it. With a 40 wide meter, a 10 x 172 bar
// at offset (0, 13) and an 8 x 170 lit picture, inset is 1, y0 is 13 + 1 = 14, and the lit bars
// start at x 1 and 40 - 10 + 1 = 31.
void LevelIndicator::placeLitParts()
{
    const auto bar = sizeOf(barImage);
    const auto lit = sizeOf(litImage);
    if (!bar.isEmpty() && !lit.isEmpty())
    {
        const int y0 = barOffset.y + (bar.h - lit.h) / 2;
        const int inset = (bar.w - lit.w) / 2;
        const auto place = [&](CroppedImage& part, int barX, float position)
        {
            part.setBounds(barX + inset, y0, lit.w, lit.h);
            part.setCropTop(darkRows(position, lit.h));
        };
        place(leftLit, barOffset.x, leftPosition);
        place(rightLit, getWidth() - barOffset.x - bar.w, rightPosition);
    }

    const auto track = sizeOf(rmsTrackImage);
    const auto rms = sizeOf(rmsLitImage);
    if (!track.isEmpty() && !rms.isEmpty())
    {
        const auto area = rmsArea();
        // While the threshold is shown the column stops at it, even if the RMS level is higher.
        const float p = thresholdShown ? std::min(thresholdPosition, rmsPosition) : rmsPosition;
        rmsLit.setBounds(area);
        rmsLit.setCropTop(darkRows(p, rms.h));
    }
}

juce::Rectangle<int> LevelIndicator::rmsArea() const
{
    const auto track = sizeOf(rmsTrackImage);
    const auto rms = sizeOf(rmsLitImage);
    return {getWidth() / 2 - track.w / 2 + (track.w - rms.w) / 2, barOffset.y + (track.h - rms.h) / 2, rms.w, rms.h};
}

// With 170 rows and a threshold position of 0.7485, 127 rows lie below the line, so the result is
// 43.
int LevelIndicator::thresholdRows() const
{
    const auto rms = sizeOf(rmsLitImage);
    return rms.h - std::min(rms.h, static_cast<int>(thresholdPosition * static_cast<float>(rms.h)));
}

void LevelIndicator::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll(paletteColour(*this, panelColourId));

    if (showClipLamps)
    {
        const auto off = sizeOf(clipOffImage);
        const auto on = sizeOf(clipOnImage);
        const int rightX = w - clipOffset.x - off.w;
        // Recorded so that setLevels() can tell which lamps on screen are out of date.
        paintedClipLeft = clipLeft;
        paintedClipRight = clipRight;
        drawAt(g, clipOffImage, clipOffset.x, clipOffset.y);
        drawAt(g, clipOffImage, rightX, clipOffset.y);
        if (clipLeft)
            drawAt(g, clipOnImage, clipOffset.x + (off.w - on.w) / 2, clipOffset.y + (off.h - on.h) / 2);
        if (clipRight)
            drawAt(g, clipOnImage, rightX + (off.w - on.w) / 2, clipOffset.y + (off.h - on.h) / 2);
    }

    const auto bar = sizeOf(barImage);
    drawAt(g, barImage, barOffset.x, barOffset.y);
    drawAt(g, barImage, w - barOffset.x - bar.w, barOffset.y);

    const auto track = sizeOf(rmsTrackImage);
    const auto rms = sizeOf(rmsLitImage);
    if (rmsTrackImage == nullptr || rmsLitImage == nullptr)
        return;
    const int trackX = w / 2 - track.w / 2;
    drawAt(g, rmsTrackImage, trackX, barOffset.y);
    if (!thresholdShown || rms.isEmpty())
        return;
    const auto area = rmsArea();
    const juce::Graphics::ScopedSaveState state(g);
    // The rounded rectangle spans the full column, but the clip keeps only the rows above the
    // threshold, so the lower edge is a straight cut.
    g.reduceClipRegion(area.withHeight(thresholdRows()));
    g.setColour(limiting ? limitingColour : thresholdColour);
    g.fillRoundedRectangle(area.toFloat(), 1.0f);
}

MetersComponent::MetersComponent(NVControlsListener* listener, TooltipLookup tooltips)
    : tooltipText(std::move(tooltips))
{
    volumeLabel.setText({}, juce::dontSendNotification);

    inputMeter.levelToPosition = meterInputPosition;
    outputMeter.levelToPosition = meterOutputPosition;

    addAndMakeVisible(inputMeter);
    inputMeter.setTooltip("Input level");
    addAndMakeVisible(outputMeter);
    outputMeter.setTooltip("Output level peak (K-weighted dBSPL)");
    outputMeter.setRmsTooltip(tooltip(5));

    volumeKnob.addListener(listener);
    volumeKnob.setRange(0.0, 100.0, 0.0);
    volumeKnob.textFromValueFunction = percentText;

    volumeLabel.setEditable(true, true);
    addAndMakeVisible(volumeKnob);
    addAndMakeVisible(volumeLabel);
    volumeKnob.assignValueLabel(&volumeLabel);

    volumeLabel.setTooltip(tooltip(2));
    volumeKnob.setTooltip(tooltip(2));
    volumeKnob.setScrollWheelEnabled(false);

    muteButton.setTexts("MUTE", "MUTE");
    muteButton.addListener(listener);
    muteButton.setWantsKeyboardFocus(false);
    muteButton.setTooltip(tooltip(6));
    addAndMakeVisible(muteButton);
    dimButton.setTexts("DIM", "DIM");
    dimButton.addListener(listener);
    dimButton.setWantsKeyboardFocus(false);
    dimButton.setTooltip(tooltip(7));
    addAndMakeVisible(dimButton);
}

MetersComponent::~MetersComponent() = default;

void MetersComponent::initContent(MRImagesContainer& images)
{
    const int w = getWidth(), h = getHeight();
    setBackgroundColour(paletteColour(*this, panelColourId));

    const auto meterOn = images.getImage("meter_on_png");
    const auto meterOff = images.getImage("meter_off_png");
    const auto rmsOn = images.getImage("co_meter_on_png");
    const auto rmsOff = images.getImage("co_meter_off_png");
    const auto clipOn = images.getImage("clip_on_png");
    const auto clipOff = images.getImage("clip_off_png");
    const auto inScale = images.getImage("in_mtr_scale_svg");
    const auto outScale = images.getImage("out_mtr_scale_svg");

    inputMeter.setImages({0, 0, 40, 185}, meterOff, meterOn, clipOff, clipOn, inScale, {0, 13}, {0, 0});
    outputMeter.setImages({w - 40, 0, 40, 185}, meterOff, meterOn, clipOff, clipOn, outScale, {0, 13}, {0, 0});

    outputMeter.setRmsImages(rmsOff, rmsOn);
    outputMeter.setShowClipLamps(false);
    outputMeter.setThresholdShown(false);
    outputMeter.setThresholdColours(paletteColour(*this, 0x05000009), paletteColour(*this, 0x0500000A));

    volumeKnob.setImage({0, 0}, images.findScaleSet("volume_wheel_png"), 1);
    volumeKnob.setValueArcVisible(false);
    volumeKnob.setNeedleColour(paletteColour(*this, 0x0500000B));
    // A 240 x 187 panel gives (120, 85). The label is placed from the knob's bounds, 75 higher at
    // y 10, so the knob must be positioned first.
    volumeKnob.setCentrePosition(w / 2, h / 2 - 8);

    volumeLabel.setSize(70, 20);
    volumeLabel.setFont(mainFont(14.0f));
    volumeLabel.setCentrePosition(volumeKnob.getBounds().getCentreX(), volumeKnob.getBounds().getCentreY() - 75);
    volumeLabel.setJustificationType(juce::Justification::centred);

    const auto smallButton = images.getImage("Button_S_png");
    muteButton.setImage({0, 0}, images.getImage("MUTE_png"), 2);
    dimButton.setImage({0, 0}, smallButton, 2);
    muteButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff000000u));
    // Both switches are placed by the size of Button_S_png. A button as wide as that picture ends
    // 5 pixels from the middle, and one half as high ends at the panel's bottom edge. Without the
    // picture the sizes count as 0.
    const int bw = smallButton != nullptr ? juce::roundToInt(smallButton->getWidth()) : 0;
    const int bh = smallButton != nullptr ? juce::roundToInt(smallButton->getHeight()) : 0;
    muteButton.setCentrePosition(w / 2 - bw / 2 - 5, h - bh / 4);
    dimButton.setCentrePosition(w / 2 + bw / 2 + 5, h - bh / 4);
}

void MetersComponent::reset()
{
    muteButton.setToggleState(false, juce::dontSendNotification);
    dimButton.setToggleState(false, juce::dontSendNotification);
    // Hidden first, so the new threshold does not cause another repaint of the tint.
    outputMeter.setThresholdShown(false);
    outputMeter.setThreshold(100.0f);
    // Unlike the switches above, the knob reports its change, and only if it was not at 0 already.
    volumeKnob.setValue(0.0, juce::sendNotificationAsync);
}

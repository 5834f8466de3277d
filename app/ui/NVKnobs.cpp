/*
 * Turns slider values into pictures: a frame of a strip, a needle with an arc, or a thumb on a
 * track. Painting starts from the value's proportion of the range, which then becomes a frame
 * index, an angle or a pixel offset. The dial also keeps a label in step in both directions: value
 * changes rewrite its text, and edits are parsed back into the value. Pictures have to be set
 * before anything is drawn, and setting them also sizes the control.
 */
#include "ui/NVKnobs.h"

#include "ui/NVPanels.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
// Position of value in the slider's range, 0 at the minimum and 1 at the maximum.
double proportionOf(const juce::Slider& slider, double value)
{
    // Needs a maximum above the minimum. A value outside the range gives a result outside 0 to 1,
    // so callers that need an index clamp it themselves.
    return (value - slider.getMinimum()) / (slider.getMaximum() - slider.getMinimum());
}

// Fills the ring between 0.9 x radius and radius from one angle to another, angles
// as for cos/sin (0 = right, clockwise on screen); JUCE's pie angles start at the top.
void fillRing(juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle)
{
    constexpr float quarterTurn = juce::MathConstants<float>::halfPi;
    juce::Path ring;
    ring.addPieSegment(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, fromAngle + quarterTurn,
                       toAngle + quarterTurn, 0.9f);
    g.fillPath(ring);
}
} // namespace

NVKnob::NVKnob(norvik::ControlTag controlTag) : NVSliderWithTag(controlTag)
{
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
}

void NVKnob::setImage(juce::Point<int> position, NVScaleSet* set, int frames)
{
    scaleSet = set;
    frameCount = frames;
    const auto size = set != nullptr ? NVImage(set).getSizeAtScale1() : NVImage::Size{};
    // A 64 x 640 strip with 10 frames makes a 64 x 64 knob. The lower bound of 1 keeps a frame
    // count of 0 from dividing by zero.
    setBounds(position.x, position.y, size.width, size.height / std::max(1, frames));
}

int NVKnob::getFrameIndex() const
{
    // Truncation means the last frame shows only at the very top of the range: with 11 frames, a
    // proportion of 0.55 gives 5.5 and so frame 5.
    const auto frame = static_cast<int>(proportionOf(*this, getValue()) * (frameCount - 1.0));
    // The outer max wins, so a frame count of 0 still gives index 0 and not -1.
    return std::max(0, std::min(frameCount - 1, frame));
}

void NVKnob::paint(juce::Graphics& g)
{
    if (scaleSet == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    // The knob's height doubles as the frame height, so it must stay as setImage left it. At
    // height 64, frame 3 is read from row 192.
    drawNVImageFrame(g, scaleSet, {0, 0, w, h}, {0, getFrameIndex() * h, w, h});
}

NVMultiStateImage::NVMultiStateImage() : NVKnob(norvik::ControlTag::none)
{
    setScrollWheelEnabled(false);
    setEnabled(false);
    // An interval of 1 leaves two states, 0 and 1; a strip with more states needs a wider range.
    setRange(0.0, 1.0, 1.0);
}

NVVolumeKnob::NVVolumeKnob(const juce::String& unit, norvik::ControlTag controlTag) : NVKnob(controlTag)
{
    // The unit is captured by value because the function outlives the constructor's argument.
    textFromValueFunction = [unit](double value) { return textForValue(value, unit); };
    valueFromTextFunction = [this](const juce::String& text)
    {
        double result = 0.0;
        // The return value can be ignored: on failure parseValue has already put the current value
        // in result, so unreadable text changes nothing.
        parseValue(text, result);
        return result;
    };
    getValueObject().addListener(this);
}

NVVolumeKnob::~NVVolumeKnob()
{
    getValueObject().removeListener(this);
    // The label is not owned and may outlive the knob. If it was deleted first, the safe pointer
    // is null here.
    if (valueLabel != nullptr)
        valueLabel->onTextChange = nullptr;
}

void NVVolumeKnob::setImage(juce::Point<int> position, NVScaleSet* set, int frames)
{
    NVKnob::setImage(position, set, frames);
}

juce::String NVVolumeKnob::textForValue(double value, const juce::String& unit)
{
    constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. Truncation turns 3.9 into "+3", -2.7 into "-2" and 0.6 into an unsigned "0".
    const auto whole = static_cast<int>(juce::jlimit(lowest, highest, std::trunc(value)));
    return (whole >= 1 ? "+" : "") + juce::String(whole) + " " + unit;
}

bool NVVolumeKnob::parseValue(const juce::String& text, double& result) const
{
    // Set before any parsing, so every failing return below leaves the current value in result.
    result = getValue();
    double number = 0.0;
    try
    {
        // stod stops at the first character that doesn't belong to the number, so "+ 3 %" becomes
        // "+3%" and reads as 3. "1e999" throws out_of_range and is refused, whereas "inf" parses
        // and is clamped to the maximum below.
        number = std::stod(text.removeCharacters(" ").toStdString());
    }
    catch (const std::invalid_argument&)
    {
        return false;
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
    // "nan" reads as a number but has no place in the range.
    if (std::isnan(number))
        return false;
    result = juce::jlimit(getMinimum(), getMaximum(), number);
    return true;
}

void NVVolumeKnob::assignValueLabel(juce::Label* label)
{
    // A label given up no longer edits this knob.
    if (valueLabel != nullptr && valueLabel != label)
        valueLabel->onTextChange = nullptr;
    valueLabel = label;
    if (label == nullptr)
        return;
    // Silent, so that filling in the text does not count as an edit and come back as a new value.
    label->setText(getTextFromValue(getValue()), juce::dontSendNotification);
    // Editability is looked at only now; a label made editable later has to be assigned again to
    // set the value.
    if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
    {
        label->onTextChange = [knob = juce::Component::SafePointer<NVVolumeKnob>(this),
                               edited = juce::Component::SafePointer<juce::Label>(label)]
        {
            double result = 0.0;
            if (knob != nullptr && edited != nullptr && knob->parseValue(edited->getText(), result))
                knob->setValue(result, juce::sendNotificationAsync);
        };
    }
}

void NVVolumeKnob::setNeedleColour(juce::Colour colour)
{
    needleColour = colour;
    repaint();
}

void NVVolumeKnob::setValueArcVisible(bool visible)
{
    showValueArc = visible;
    repaint();
}

void NVVolumeKnob::valueChanged(juce::Value& value)
{
    // The silent update ends the loop: an edit sets the value, the value rewrites the label, and
    // nothing is sent back.
    if (value.refersToSameSourceAs(getValueObject()) && valueLabel != nullptr)
        valueLabel->setText(getTextFromValue(getValue()), juce::dontSendNotification);
}

void NVVolumeKnob::paint(juce::Graphics& g)
{
    if (scaleSet == nullptr)
        return;
    juce::Graphics::ScopedSaveState state(g);
    const int w = getWidth(), h = getHeight();
    drawNVImage(g, scaleSet, {0, 0, w, h});

    const double value = getValue();
    const auto n = static_cast<float>(proportionOf(*this, value));
    const auto zero = static_cast<float>(proportionOf(*this, 0.0));
    const juce::Point<float> centre(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
    // With the default angles, proportion 0 points to the lower left (135 degrees), 0.5 straight
    // up (270) and 1 to the lower right (405, the same as 45).
    const float angle = n * angleRange + startAngle;

    g.setColour(needleColour);
    g.drawLine(centre.x, centre.y, centre.x + std::cos(angle) * arcRadius, centre.y + std::sin(angle) * arcRadius,
               1.0f);

    if (!showValueArc)
        return;
    const float zeroAngle = zero * angleRange + startAngle;
    constexpr float halfDegree = 0.008726647f;
    // Values within about 0.1 of zero get no arc. Otherwise it runs between the zero mark and the
    // needle: for a range of -100 to 100 and a value of 50, from 270 to 337.5 degrees, plus the
    // half degree. Negative values swap the ends so the sweep still goes clockwise.
    if (value > 0.1)
    {
        g.setColour(arcColour);
        fillRing(g, centre, arcRadius, zeroAngle, angle + halfDegree);
    }
    else if (value < static_cast<double>(-0.1f))
    {
        g.setColour(needleColour);
        fillRing(g, centre, arcRadius, angle, zeroAngle);
    }
}

void KVVolumeKnob::mouseUp(const juce::MouseEvent& e)
{
    // Stored before the base class handles the release, so listeners told of the drag's end
    // already see the new time.
    lastReleaseTime = juce::Time::currentTimeMillis();
    NVVolumeKnob::mouseUp(e);
}

NVSlider::NVSlider(norvik::ControlTag controlTag) : NVSliderWithAttachment(controlTag)
{
    setSliderStyle(juce::Slider::LinearHorizontal);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setLookAndFeel(&sliderLookAndFeel);
}

NVSlider::~NVSlider()
{
    // The look is a member and is destroyed before the Component base, so it must be detached
    // first. A different look set in the meantime is left in place.
    if (&getLookAndFeel() == &sliderLookAndFeel)
        setLookAndFeel(nullptr);
    trackImage.reset();
    thumbImage.reset();
}

void NVSlider::setImages(juce::Point<int> position, std::shared_ptr<NVImage> track, std::shared_ptr<NVImage> thumb)
{
    trackImage = std::move(track);
    thumbImage = std::move(thumb);
    if (thumbImage != nullptr)
    {
        if (thumbImage->isDrawable == 0)
            thumbExtent = thumbImage->getSizeAtScale1().width;
        else if (auto* composite = dynamic_cast<juce::DrawableComposite*>(thumbImage->drawable.get()))
            thumbExtent = static_cast<int>(composite->getContentArea().getWidth());
        // Set before the track's setBounds below, because resizing makes the slider lay itself out
        // with this radius. Integer division gives 12 for a thumb 25 wide.
        sliderLookAndFeel.thumbRadius = thumbExtent / 2;
    }
    if (trackImage != nullptr)
    {
        if (trackImage->isDrawable == 0)
        {
            const auto size = trackImage->getSizeAtScale1();
            setBounds(position.x, position.y, size.width, size.height);
        }
        else if (auto* composite = dynamic_cast<juce::DrawableComposite*>(trackImage->drawable.get()))
        {
            const auto area = composite->getContentArea();
            setBounds(position.x, position.y, static_cast<int>(area.getWidth()), static_cast<int>(area.getHeight()));
        }
    }
}

juce::Point<int> NVSlider::getThumbPosition() const
{
    const double n = proportionOf(*this, getValue());
    switch (getSliderStyle())
    {
    case juce::Slider::LinearHorizontal:
    case juce::Slider::LinearBar:
    case juce::Slider::TwoValueHorizontal:
    case juce::Slider::ThreeValueHorizontal:
        // The thumb travels the width less its own extent: 200 wide with a 20 pixel thumb at half
        // range gives x = 90.
        return {juce::roundToInt((getWidth() - thumbExtent) * n), 0};
    default:
        // Screen y grows downwards, so the proportion is inverted and the maximum sits at 0. The
        // thumb's width stands in for its height here.
        return {0, juce::roundToInt((getHeight() - thumbExtent) * (1.0 - n))};
    }
}

void NVSlider::paint(juce::Graphics& g)
{
    if (trackImage == nullptr || thumbImage == nullptr)
        return;
    juce::Graphics::ScopedSaveState state(g);
    const bool dimmed = !isEnabled();
    // One layer holds track and thumb, so they fade as a single picture and the track does not
    // show through the thumb. It must be closed below, so no return may come in between.
    if (dimmed)
        g.beginTransparencyLayer(0.5f);

    if (trackImage->isDrawable != 0)
    {
        if (trackImage->drawable != nullptr)
            trackImage->drawable->draw(g, 1.0f);
    }
    else
    {
        drawNVImage(g, trackImage->scaleSet, getLocalBounds());
    }

    // An extent of 0 means no thumb size has been found, and just the track is drawn.
    if (thumbExtent != 0)
    {
        const auto at = getThumbPosition();
        if (thumbImage->isDrawable != 0)
        {
            if (thumbImage->drawable != nullptr)
                thumbImage->drawable->drawAt(g, static_cast<float>(at.x), static_cast<float>(at.y), 1.0f);
        }
        else
        {
            // The whole thumb picture, wherever the thumb stands.
            const auto size = thumbImage->getSizeAtScale1();
            drawNVImageFrame(g, thumbImage->scaleSet, {at.x, at.y, size.width, size.height},
                             {0, 0, size.width, size.height});
        }
    }

    if (dimmed)
        g.endTransparencyLayer();
}

#pragma once

#include "ui/MRImagesContainer.h"
#include "ui/NVControls.h"

// A rotary control that shows the frame of a vertical strip its value picks.
class NVKnob : public NVSliderWithTag
{
public:
    explicit NVKnob(norvik::ControlTag controlTag);

    // Sizes the knob to one frame of the set (not owned; the image store keeps it).
    virtual void setImage(juce::Point<int> position, NVScaleSet* set, int frames);
    void paint(juce::Graphics& g) override;

    // The frame the current value shows.
    int getFrameIndex() const;
    const NVScaleSet* getScaleSet() const { return scaleSet; }
    int getFrameCount() const { return frameCount; }

protected:
    NVScaleSet* scaleSet = nullptr;
    int frameCount = 1;
};

// A status picture: a knob the user cannot operate, one frame per state.
class NVMultiStateImage : public NVKnob
{
public:
    NVMultiStateImage();
};

// A dial picture with a needle and a value arc, and an optional label kept in
// step with the value. Its texts are the value truncated toward zero, signed
// when positive, followed by the unit ("+3 %").
class NVVolumeKnob : public NVKnob, public juce::Value::Listener
{
public:
    NVVolumeKnob(const juce::String& unit, norvik::ControlTag controlTag);
    ~NVVolumeKnob() override;

    void setImage(juce::Point<int> position, NVScaleSet* set, int frames) override;
    void paint(juce::Graphics& g) override;
    // The value's listener; the slider's own valueChanged stays as it is.
    using NVKnob::valueChanged;
    void valueChanged(juce::Value& value) override;

    // The label shows the value's text from now on; an editable one also sets the value.
    void assignValueLabel(juce::Label* label);
    void setNeedleColour(juce::Colour colour);
    void setValueArcVisible(bool visible);

    // The text rule: "+3 %", "0 %", "-2 %".
    static juce::String textForValue(double value, const juce::String& unit);
    // The parse rule: spaces dropped, the leading number read and clamped to the
    // range; nothing readable gives the current value and false.
    bool parseValue(const juce::String& text, double& result) const;

    juce::Colour getNeedleColour() const { return needleColour; }
    juce::Colour getArcColour() const { return arcColour; }
    bool isValueArcVisible() const { return showValueArc; }
    float getStartAngle() const { return startAngle; }
    float getAngleRange() const { return angleRange; }
    float getArcRadius() const { return arcRadius; }
    juce::Label* getValueLabel() const { return valueLabel.getComponent(); }

protected:
    juce::Colour needleColour{0xFA3C3C3Cu};
    juce::Colour arcColour{0xFAD9D9D9u};
    bool showValueArc = true;
    float startAngle = 2.3561945f;
    float angleRange = 4.712389f;
    float arcRadius = 61.0f;
    juce::Component::SafePointer<juce::Label> valueLabel;
};

// The meters panel's volume knob: remembers when the user last let go of it.
class KVVolumeKnob : public NVVolumeKnob
{
public:
    using NVVolumeKnob::NVVolumeKnob;

    void mouseUp(const juce::MouseEvent& e) override;

    // Wall-clock milliseconds since 1970 of the last release; 0 before the first.
    juce::int64 getLastReleaseTime() const { return lastReleaseTime; }

private:
    juce::int64 lastReleaseTime = 0;
};

class NVSliderWithAttachment : public NVSliderWithTag
{
public:
    using NVSliderWithTag::NVSliderWithTag;
};

// A linear slider drawn from a track picture and a thumb picture.
class NVSlider : public NVSliderWithAttachment
{
public:
    // Tells the slider how far the thumb reaches, so mouse positions map to values.
    class CustomNVSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        int getSliderThumbRadius(juce::Slider&) override { return thumbRadius; }

        int thumbRadius = 12;
    };

    explicit NVSlider(norvik::ControlTag controlTag);
    ~NVSlider() override;

    // The track sizes the slider and places it at position; the thumb's width is its extent.
    void setImages(juce::Point<int> position, std::shared_ptr<NVImage> track, std::shared_ptr<NVImage> thumb);
    void paint(juce::Graphics& g) override;

    // Top-left corner of the thumb for the current value.
    juce::Point<int> getThumbPosition() const;
    int getThumbExtent() const { return thumbExtent; }
    int getThumbRadius() const { return sliderLookAndFeel.thumbRadius; }

private:
    CustomNVSliderLookAndFeel sliderLookAndFeel;
    std::shared_ptr<NVImage> trackImage;
    std::shared_ptr<NVImage> thumbImage;
    int thumbExtent = 0;
};

#pragma once

#include "ui/MRImagesContainer.h"
#include "ui/NVControls.h"

#include <type_traits>

// A picture button: one frame of a vertical strip (frames of the button's
// height, the button as wide as the picture) with an optional caption on top.
// The two kinds differ only in how toggle and press pick the frame.
class NVButton : public NVTextButtonWithTag
{
public:
    NVButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames);

    // Places the button at position and sizes it to one frame of the picture
    // (an empty picture or a drawable that is not a composite keeps the bounds).
    void setImage(juce::Point<int> position, std::shared_ptr<NVImage> picture, int frames);
    // An empty second text means the first one in both looks.
    void setTexts(const juce::String& first, const juce::String& second = {});
    void setTextJustification(int justificationFlags);
    void setDisabledAlpha(float alpha);
    void setTextInsets(int left, int right, int top, int bottom);
    // r less the insets, each inset limited to what is left.
    juce::Rectangle<int> getTextArea(juce::Rectangle<int> r) const;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    virtual void paintButtonImage(juce::Graphics& g, bool highlighted, bool down) = 0;

    int getFrameLayout() const { return frameLayout; }
    int getFrameCount() const { return frameCount; }
    const std::shared_ptr<NVImage>& getImage() const { return image; }
    const juce::String& getOnText() const { return onText; }
    const juce::String& getOffText() const { return offText; }

protected:
    // What one paint shows: the frame, the caption and whether it takes the "on" colour.
    struct Look
    {
        int frame = 0;
        bool onCaption = false;
        bool onColour = false;
    };

    void paintLook(juce::Graphics& g, const Look& look);

    int frameLayout = -1;
    int frameCount = 0;
    std::shared_ptr<NVImage> image;
    juce::String onText;
    juce::String offText;
    int textJustification = juce::Justification::centred;
    struct
    {
        int left = 0, right = 0, top = 0, bottom = 0;
    } textInsets;
    float disabledAlpha = 1.0f;
};

// A toggle: each completed click flips its state; the "on" frames follow the state.
class NVOnOffButton : public NVButton
{
public:
    NVOnOffButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames);
    void paintButtonImage(juce::Graphics& g, bool highlighted, bool down) override;
};

// A momentary button: a press looks like the "on" state; it never toggles itself.
class NVKickButton : public NVButton
{
public:
    NVKickButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> picture, int frames);
    void paintButtonImage(juce::Graphics& g, bool highlighted, bool down) override;
};

// Lets only the left mouse button press, toggle or click the button T.
template <typename T>
class LeftClickOnly : public T
{
public:
    template <typename... Args>
    requires(!std::is_same_v<T, NVOnOffButton>) explicit LeftClickOnly(Args&&... args) : T(std::forward<Args>(args)...)
    {
    }

    // The toggle kind is always a two-frame off/on strip.
    LeftClickOnly(norvik::ControlTag controlTag,
                  std::shared_ptr<NVImage> picture) requires std::is_same_v<T, NVOnOffButton>
        : T(controlTag, std::move(picture), 2)
    {
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        if (e.mods.isLeftButtonDown())
            T::mouseDown(e);
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (e.mods.isLeftButtonDown())
            T::mouseDrag(e);
    }

    void mouseUp(const juce::MouseEvent& e) override
    {
        if (e.mods.isLeftButtonDown())
            T::mouseUp(e);
    }
};

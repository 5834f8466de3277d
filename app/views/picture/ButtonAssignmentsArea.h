#pragma once

#include "ui/NVButtons.h"
#include "ui/NVComboBox.h"
#include "views/picture/HeadphonePicture.h"

#include <array>
#include <cstdint>

// The "button assignments" block of the settings page: the headphone drawing
// with its press indicators, a reset button and the drop-downs that assign an
// action to a single or double press of the custom buttons A and B.
// Built in two steps: the owner fills, sizes and styles the boxes, then calls buildContent.
class ButtonAssignmentsArea : public juce::Component
{
public:
    static constexpr int firstBoxTag = norvik::asInt(norvik::ControlTag::assignmentASingle);
    static constexpr int boxCount = 8;
    static constexpr int pictureHeight = 412;

    explicit ButtonAssignmentsArea(MRImagesContainer* images);

    void buildContent();
    void resized() override;
    void layoutAssignments();
    void paint(juce::Graphics& g) override;

    // Safe from any thread (see ButtonPressesOverlay::showButtonPress).
    void showButtonPress(const int event[2]);

    // By tag, 30 to 37; another tag throws std::out_of_range.
    NVComboBox& getBox(int tag) { return assignmentBoxes.at(static_cast<size_t>(std::int64_t{tag} - firstBoxTag)); }

    LeftClickOnly<NVKickButton> resetButton;
    juce::Label singlePressCaption;
    juce::Label doublePressCaption;
    juce::Label spareCaption;
    juce::Label captionA;
    juce::Label captionB;
    juce::Label captionC;
    juce::Label captionD;
    std::array<NVComboBox, boxCount> assignmentBoxes;
    KX0imgsPartWrap picture;
    ButtonPressesOverlay pressOverlay;
    juce::Label lockTooltipArea;

private:
    juce::Point<int> gridOrigin;
};

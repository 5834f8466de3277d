/*
 * Lays out a picture with a press overlay on top and, below it, a grid of combo boxes that assign
 * single and double presses to two buttons. buildContent() creates the visible content and gives
 * the captions their sizes; layoutAssignments() then derives the grid from gridOrigin and the size
 * of captionA. resized() sets that origin and lays out again, so the grid comes out right
 * whichever of the two runs last. Button presses are passed straight on to the overlay.
 */
#include "views/picture/ButtonAssignmentsArea.h"

#include "ui/KalvostarLookAndFeel.h"

namespace
{
constexpr const char* resetTooltip = "Reset all button assignments to default";
constexpr const char* lockTooltip = "Long press on both custom buttons to enable/disable lock mode";
constexpr const char* assignTooltip = "Select feature to assign";
} // namespace

ButtonAssignmentsArea::ButtonAssignmentsArea(MRImagesContainer* images)
    : resetButton(norvik::ControlTag::buttonConfigReset, nullptr, 2),
      assignmentBoxes{NVComboBox{norvik::assignmentBox(0)}, NVComboBox{norvik::assignmentBox(1)},
                      NVComboBox{norvik::assignmentBox(2)}, NVComboBox{norvik::assignmentBox(3)},
                      NVComboBox{norvik::assignmentBox(4)}, NVComboBox{norvik::assignmentBox(5)},
                      NVComboBox{norvik::assignmentBox(6)}, NVComboBox{norvik::assignmentBox(7)}},
      picture(images), pressOverlay(images)
{
    resetButton.setWantsKeyboardFocus(false);
    // An opaque component gets nothing painted behind it by JUCE, so paint() has to fill the full
    // bounds.
    setOpaque(true);
}

void ButtonAssignmentsArea::buildContent()
{
    // Children added later lie on top, so the overlay covers the picture, and the reset button and
    // boxes stay above both.
    addAndMakeVisible(picture);
    addAndMakeVisible(pressOverlay);
    addAndMakeVisible(resetButton);
    resetButton.setTooltip(resetTooltip);

    for (auto& box : assignmentBoxes)
    {
        box.wheelSelectionEnabled = false;
        addAndMakeVisible(box);
        box.setTooltip(assignTooltip);
    }

    const auto boxSize = getBox(30).getBounds().getWidth();
    const auto boxHeight = getBox(30).getHeight();
    struct CaptionSetup
    {
        juce::Label& label;
        const char* text;
        juce::Justification justification;
    };
    const CaptionSetup captions[] = {
        {singlePressCaption, "Single press", juce::Justification::centredLeft},
        {doublePressCaption, "Double press", juce::Justification::centredLeft},
        {spareCaption, "", juce::Justification::centredBottom},
        {captionA, "A", juce::Justification::centredBottom},
        {captionB, "B", juce::Justification::centredBottom},
        {captionC, "C", juce::Justification::centredBottom},
        {captionD, "D", juce::Justification::centredBottom},
    };
    for (const auto& caption : captions)
    {
        // The box size is only a starting value. The press captions and those of A and B are
        // resized after the loop, so those calls must stay behind it.
        caption.label.setSize(boxSize, boxHeight);
        caption.label.setText(caption.text, juce::dontSendNotification);
        addAndMakeVisible(caption.label);
        caption.label.setJustificationType(caption.justification);
        caption.label.setFont(mainFont(12.0f));
    }
    singlePressCaption.setSize(80, boxHeight);
    doublePressCaption.setSize(80, boxHeight);
    for (auto* label : {&captionA, &captionB, &captionC, &captionD})
        label->setFont(mainFontBold(12.0f));
    // This height of 31 also sets the distance from the grid's origin to the box rows in
    // layoutAssignments().
    captionA.setSize(boxSize, 31);
    captionB.setSize(boxSize, 31);

    pressOverlay.loadImages();

    lockTooltipArea.setTooltip(lockTooltip);
    addAndMakeVisible(lockTooltipArea);

    picture.repaint();
    captionC.setVisible(false);
    captionD.setVisible(false);
    // Only the boxes of buttons A and B are shown.
    for (std::size_t i = 4; i < assignmentBoxes.size(); ++i)
        assignmentBoxes[i].setVisible(false);
    lockTooltipArea.setBounds(580, 182, 70, 50);
    // Needed here because an earlier resized() would have placed the grid before the captions had
    // their sizes.
    layoutAssignments();
}

void ButtonAssignmentsArea::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    picture.setBounds(0, 0, getWidth(), pictureHeight);
    pressOverlay.setBounds(0, 0, getWidth(), pictureHeight);
    resetButton.setTopLeftPosition(624, 15);
    gridOrigin = {0, 380};
    layoutAssignments();
}

// Two columns, 12 pixels apart, and two rows, 36 pixels apart. With the origin at (0, 380) and
// captionA 31 high, c is 411, so the single press row starts at y 443 and the double press row at
// 479. The second column starts at 133 plus the width of captionA.
void ButtonAssignmentsArea::layoutAssignments()
{
    const int ox = gridOrigin.x;
    const int oy = gridOrigin.y;
    const int w = captionA.getWidth();
    const int c = oy + captionA.getHeight();

    singlePressCaption.setTopLeftPosition(ox + 30, c + 32);
    doublePressCaption.setTopLeftPosition(ox + 30, c + 68);
    captionA.setTopLeftPosition(ox + 121, oy + 26);
    captionB.setTopLeftPosition(ox + 133 + w, oy + 26);
    getBox(30).setTopLeftPosition(ox + 121, c + 32);
    getBox(32).setTopLeftPosition(ox + 133 + w, c + 32);
    getBox(31).setTopLeftPosition(ox + 121, c + 68);
    getBox(33).setTopLeftPosition(ox + 133 + w, c + 68);
}

void ButtonAssignmentsArea::paint(juce::Graphics& g)
{
    g.setColour(viewColour(*this, NVColours::areaBackground));
    g.fillRect(0, 0, getWidth(), getHeight());
}

void ButtonAssignmentsArea::showButtonPress(const int event[2]) { pressOverlay.showButtonPress(event); }

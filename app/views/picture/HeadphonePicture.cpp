/*
 * Draws the headphone pictures with their legend and controls the press marks that lie above them.
 * A press report is first stored as an atomic flag per mark, and applyWantedStates later copies
 * the flags to the components on the message thread. The constructor only places the marks, still
 * hidden; loadImages has to follow to give them their pictures.
 */
#include "views/picture/HeadphonePicture.h"

#include "ui/KalvostarLookAndFeel.h"

// Asks only the look-and-feel, so a colour set on the component itself is ignored. The check comes
// first because findColour asserts in debug builds when the colour is missing.
juce::Colour viewColour(juce::Component& component, int colourId)
{
    auto& lookAndFeel = component.getLookAndFeel();
    return lookAndFeel.isColourSpecified(colourId) ? lookAndFeel.findColour(colourId) : juce::Colour(0xFF000000u);
}

namespace
{
struct LegendLine
{
    const char* text;
    juce::Point<int> topLeft;
    bool bold;
    int colourId;
};

constexpr LegendLine legend[] = {
    {"Long press: ON/OFF", {55, 312}, false, NVColours::mainText},
    {"Double press: Bluetooth pairing", {55, 330}, false, NVColours::highlightText},
    {"A", {576, 176}, true, NVColours::mainText},
    {"B", {576, 223}, true, NVColours::mainText},
    {"Volume", {605, 264}, false, NVColours::mainText},
    {"2 sec", {629, 200}, false, NVColours::mainText},
    {"Long press: switch between", {554, 301}, false, NVColours::mainText},
    {"Velvetair/Bluetooth", {554, 319}, false, NVColours::mainText},
    {"Bluetooth control", {554, 339}, true, NVColours::highlightText},
    {"Single press: Play/Pause", {554, 357}, false, NVColours::highlightText},
    {"Double press: Next song", {554, 375}, false, NVColours::highlightText},
    {"Triple press: Previous song", {554, 393}, false, NVColours::highlightText},
};

struct PlacedPicture
{
    const char* name;
    juce::Point<int> topLeft;
};

constexpr PlacedPicture pictures[] = {
    {"K40L_png", {50, 2}},
    {"K40R_png", {391, 5}},
    {"LockButtons_png", {596, 184}},
};
} // namespace

KX0imgsPartWrap::KX0imgsPartWrap(MRImagesContainer* imageStore) : images(imageStore) {}

void KX0imgsPartWrap::paint(juce::Graphics& g)
{
    if (images != nullptr)
    {
        for (const auto& picture : pictures)
        {
            const auto image = images->getImage(picture.name);
            // A picture that is missing or marked as drawable is left out, and the others are
            // still drawn.
            if (image == nullptr || image->isDrawable != 0)
                continue;
            const auto size = image->getSizeAtScale1();
            // The whole picture at its place (drawNVImage would take the source at the same offset).
            drawNVImageFrame(g, image->scaleSet, {picture.topLeft.x, picture.topLeft.y, size.width, size.height},
                             {0, 0, size.width, size.height});
        }
    }

    for (const auto& line : legend)
    {
        g.setFont(line.bold ? mainFontBold(12.0f) : mainFont(12.0f));
        g.setColour(viewColour(*this, line.colourId));
        g.drawText(line.text, juce::Rectangle<int>(line.topLeft.x, line.topLeft.y, 180, 18),
                   juce::Justification::centredLeft, true);
    }
}

// The position in this table is also the index into indicators and wantedVisible, so the three
// have to stay in step.
const std::array<ButtonPressesOverlay::Indicator, ButtonPressesOverlay::indicatorCount>
    ButtonPressesOverlay::indicatorTable{{
        {{222, 170}, "btn_press_ab_svg", 136},
        {{222, 217}, "btn_press_ab_svg", 135},
        {{222, 259}, "btn_press_power_svg", 24},
        {{506, 170}, "btn_press_ab_svg", 137},
        {{506, 217}, "btn_press_ab_svg", 138},
        {{506, 259}, "btn_press_media_svg", 139},
    }};

ButtonPressesOverlay::ButtonPressesOverlay(MRImagesContainer* imageStore) : images(imageStore)
{
    for (size_t i = 0; i < indicators.size(); ++i)
    {
        auto& indicator = indicators[i];
        indicator.setTopLeftPosition(indicatorTable[i].topLeft);
        // Added without being made visible: a mark appears only after a press report.
        addChildComponent(indicator);
    }
}

// Drops an update that is still queued, so that it cannot reach indicators that are already
// destroyed.
ButtonPressesOverlay::~ButtonPressesOverlay() { cancelPendingUpdate(); }

void ButtonPressesOverlay::loadImages()
{
    if (images == nullptr)
        return;
    for (size_t i = 0; i < indicators.size(); ++i)
        indicators[i].setBackgroundImage(images->getImage(indicatorTable[i].imageName));
}

// Example: {135, 4} sets the flag at index 1 because 4 > 3, and {135, 3} clears it again. An id
// that is not in the table changes nothing and posts nothing.
void ButtonPressesOverlay::showButtonPress(const int event[2])
{
    bool known = false;
    for (size_t i = 0; i < indicatorTable.size(); ++i)
    {
        if (indicatorTable[i].eventId == event[0])
        {
            // Stored before the update is triggered, so the callback finds this value or a newer
            // one.
            wantedVisible[i].store(event[1] > 3);
            known = true;
        }
    }
    if (!known)
        return;

    // Posted updates merge: several presses before the message thread gets to run may lead to a
    // single callback, which then applies the latest flags.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyWantedStates();
    else
        triggerAsyncUpdate();
}

void ButtonPressesOverlay::handleAsyncUpdate() { applyWantedStates(); }

// Goes through all the marks, not just the one that changed, because one merged update can stand
// for several buttons.
void ButtonPressesOverlay::applyWantedStates()
{
    for (size_t i = 0; i < indicators.size(); ++i)
        indicators[i].setVisible(wantedVisible[i].load());
}

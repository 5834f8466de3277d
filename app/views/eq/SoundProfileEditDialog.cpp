/*
 * Builds and paints the panel that edits one sound profile, and passes profiles between its owner
 * and the curve. initContent lays out the children from the current bounds, and setProfile copies
 * a profile into the panel, the band buttons and the curve. Edits go the other way: the curve
 * holds a reference to this panel's profile and writes each reported band into it, so getProfile
 * returns the edited state. Button clicks go to the listener given to initContent and are not
 * handled here.
 */
#include "views/eq/SoundProfileEditDialog.h"

#include "ui/KalvostarLookAndFeel.h"

namespace IIR = norvik::kalvostar::IIRComputations;

SoundProfileEditDialog::SoundProfileEditDialog() : profile(IIR::parseBandList(IIR::defaultSoundProfileText)) {}

SoundProfileEditDialog::~SoundProfileEditDialog()
{
    // The curve writes into profile: it must not outlive it, whoever else holds it.
    if (curve != nullptr)
    {
        // If someone else holds the pointer, reset leaves the curve alive, so it is first taken
        // off the panel and stripped of the owner's handler.
        removeChildComponent(curve.get());
        curve->onBandChanged = nullptr;
    }
    curve.reset();
}

void SoundProfileEditDialog::initContent(NVControlsListener* listener, MRImagesContainer& images)
{
    const int w = getWidth();
    const int h = getHeight();
    auto listen = [listener](juce::Button& button)
    {
        if (listener != nullptr)
            button.addListener(listener);
    };

    // Takes the keyboard when shown, so that Escape reaches it.
    setWantsKeyboardFocus(true);

    closeButton.setImage({660, 43}, images.getImage("close_win_png"), 1);
    closeButton.setCentrePosition(w - 16, 14);
    addAndMakeVisible(closeButton);
    listen(closeButton);

    resetButton.setImage({660, 43}, images.getImage("Button_M_png"), 2);
    resetButton.setTexts("Reset", {});
    addAndMakeVisible(resetButton);
    listen(resetButton);
    resetButton.setTooltip("Reset all frequency bands");

    const juce::String bandNames[] = {"Low-shelf", "Band 1", "Band 2", "Band 3", "High-shelf"};
    for (int i = 0; i < IIR::bandCount; ++i)
    {
        auto button = std::make_shared<NVOnOffButton>(norvik::bandSwitch(i), images.getImage("Button_M_png"), 2);
        // addAndMakeVisible takes no ownership; this array keeps the button alive. The index i
        // also gives the tag, the name and the x position, from 60 for band 0 to 660 for band 4.
        bandButtons[(size_t)i] = button;
        button->setTexts(bandNames[i], {});
        button->setTopLeftPosition(60 + 150 * i, 361);
        listen(*button);
        addAndMakeVisible(*button);
        button->setTooltip("Activate/deactivate frequency band");
    }

    curve = std::make_shared<SoundProfileResponseCurve>(
        profile, 20.0f, 20000.0f, -20.0f, 20.0f,
        [](FrequencyResponseGraph::Curve& c, const SoundProfileResponseCurve::Parameters& p)
        { SoundProfileResponseCurve::computeCurve(c, p.profile, p.sampleRate); },
        1.5f, false, true);
    curve->setColours(findColour(0x05000013), findColour(0x05000014), findColour(0x05000002), findColour(0x05000018),
                      findColour(0x05000016), findColour(0x05000015));
    // Must come before addScaleLabels, which reads the curve's height and frequencyToX. The label
    // offsets there repeat this left edge, w / 2 - 325, and this top, h / 2 - 135, so they have to
    // change together.
    curve->setBounds(w / 2 - 325, h / 2 - 135, 650, 230);
    curve->setTooltip(SoundProfileResponseCurve::pointTooltip);
    addAndMakeVisible(*curve);

    addScaleLabels(w, h);

    titleLabel.setBounds(25, 47, 110, 20);
    titleLabel.setColour(juce::Label::textColourId, findColour(0x05000000));
    titleLabel.setFont(mainFontBold(14.0f));
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(titleLabel);

    tooltipArea.setBounds(4, h - 24, std::max(w - 8, 0), 20);
    addAndMakeVisible(tooltipArea);
    // The tooltip line's own label is its only child; its font is the owner's to set.
    for (auto* child : tooltipArea.getChildren())
        if (auto* tipLabel = dynamic_cast<juce::Label*>(child))
            tipLabel->setFont(mainFont(12.0f));
}

// The frequency and level scales around the curve.
void SoundProfileEditDialog::addScaleLabels(int w, int h)
{
    const auto scaleColour = findColour(0x05000014);
    auto makeScaleLabel = [&](const juce::String& text, juce::Justification justification)
    {
        auto label = std::make_shared<juce::Label>(text, text);
        label->setFont(mainFont(10.0f));
        label->setColour(juce::Label::textColourId, scaleColour);
        label->setJustificationType(justification);
        return label;
    };

    const std::pair<float, const char*> frequencies[] = {{20.0f, "20 Hz"},    {100.0f, "100 Hz"}, {200.0f, "200 Hz"},
                                                         {1000.0f, "1 kHz"},  {2000.0f, "2 kHz"}, {10000.0f, "10 kHz"},
                                                         {20000.0f, "20 kHz"}};
    for (const auto& [frequency, text] : frequencies)
    {
        auto label = makeScaleLabel(text, juce::Justification::centred);
        // The label is 50 wide and starts 25 to the left of the curve's own edge, which puts its
        // centre exactly at the frequency's x.
        label->setBounds(w / 2 - 350 + curve->frequencyToX(frequency), h / 2 + 101, 50, 18);
        addAndMakeVisible(*label);
        frequencyLabels.push_back(label);
    }

    const int curveHeight = curve->getHeight();
    for (int level : {-20, -10, 0, 10, 20})
    {
        auto label = makeScaleLabel(juce::String(level) + " dB", juce::Justification::centredRight);
        // Measured down from the curve's top: 10 dB at a height of 230 gives 230 - 230 * 30 / 40 =
        // 57.5, cut to 57. The 9 taken off below centres the 18 pixel label on that level.
        const int y = (int)((float)curveHeight - (float)curveHeight * (float)(level + 20) / 40.0f);
        label->setBounds(w / 2 - 375, h / 2 - 135 - 9 + y, 50, 18);
        addAndMakeVisible(*label);
        dbLabels.push_back(label);
    }
}

void SoundProfileEditDialog::setProfile(const IIR::SoundProfile& newProfile, int profileIndex)
{
    profile = newProfile;
    // Set without notification, so showing a profile does not reach the listener as a click.
    // Before initContent there are no buttons and no curve, and only the stored profile and the
    // title change.
    for (int i = 0; i < IIR::bandCount; ++i)
        if (auto& button = bandButtons[(size_t)i])
            button->setToggleState(profile[i].enabled, juce::dontSendNotification);
    if (curve != nullptr)
        curve->setProfile(profile);
    titleLabel.setText("Custom profile " + juce::String(profileIndex < 3 ? profileIndex + 1 : profileIndex - 2),
                       juce::dontSendNotification);
}

bool SoundProfileEditDialog::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    // Going through the button gives the listener the same click as the mouse does. It is
    // delivered later by the message loop, not inside this call.
    closeButton.triggerClick();
    return true;
}

void SoundProfileEditDialog::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const float innerW = (float)std::max(w - 2, 0);
    const float innerH = (float)std::max(h - 2, 0);
    const juce::Rectangle<float> frame(1.0f, 1.0f, innerW, innerH);

    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(frame, 8.0f);

    g.setColour(findColour(0x05000005));
    // The strip is 48 high although only its top 24 pixels stay visible: the gradient then covers
    // its rounded lower corners.
    g.fillRoundedRectangle(1.0f, 1.0f, innerW, 48.0f, 8.0f);

    {
        // The top 24 pixels keep the title strip's colour, the bottom 25 stay black.
        juce::Graphics::ScopedSaveState state(g);
        g.excludeClipRegion(juce::Rectangle<int>(1, h - 26, (int)innerW, 25));
        g.excludeClipRegion(juce::Rectangle<int>(1, 1, (int)innerW, 24));
        juce::ColourGradient gradient(findColour(0x0500000D), 1.0f, 1.0f, findColour(0x0500000E), (float)(w - 1),
                                      (float)(h + 23), false);
        // Holds the first colour over the first 19 percent of the diagonal; the blend to the
        // second starts there.
        gradient.addColour(0.19, findColour(0x0500000D));
        g.setGradientFill(gradient);
        g.fillRoundedRectangle(frame, 8.0f);
    }

    // The clip region is restored by now, so the outline runs round the whole frame, including the
    // two bands kept out of the gradient.
    g.setColour(findColour(0x0500000F));
    g.drawRoundedRectangle(frame, 8.0f, 1.0f);
}

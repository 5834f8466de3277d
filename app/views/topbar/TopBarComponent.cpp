/*
 * Builds the top strip of the main view and turns the values pushed into it into icons, texts and
 * visibility. In initContent the controls come before the status icons, because the status row is
 * placed relative to the device menu. The battery, signal and Bluetooth icons share one
 * right-aligned row, so the methods that show or hide them lay the row out again. Signal and
 * battery values become strip frames through static functions that hold no state. The error icons
 * time themselves with a timer, the alert dot and the spinner with their animation frame counter.
 */
#include "views/topbar/TopBarComponent.h"

#include "ui/KalvostarLookAndFeel.h"
#include "ui/tables/CodeTexts.h"

#include <cmath>

namespace
{
constexpr int whiteTextColourId = 0x0500000C;
constexpr int greenColourId = 0x05000002;

// A palette colour of the component's look-and-feel; black where it has none.
juce::Colour paletteColour(juce::Component& c, int id)
{
    // findColour asserts in debug builds for an id the look-and-feel doesn't know, so the id is
    // tested first.
    auto& lf = c.getLookAndFeel();
    return lf.isColourSpecified(id) ? lf.findColour(id) : juce::Colours::black;
}

juce::Point<int> sizeOf(const std::shared_ptr<NVImage>& image)
{
    // A missing image counts as 0 x 0, which leaves a control sized from it without any area.
    if (image == nullptr)
        return {};
    return {juce::roundToInt(image->getWidth()), juce::roundToInt(image->getHeight())};
}

// The status strips show fractions of their range; the kit's default step of 1
// would leave only the first and the last frame.
void makeStrip(NVMultiStateImage& strip) { strip.setRange(0.0, 1.0, 0.0); }

void styleLabel(juce::Label& label, juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    label.setJustificationType(justification);
    label.setFont(font);
    label.setColour(juce::Label::textColourId, colour);
}
} // namespace

TopBarComponent::CommErrorIcon::CommErrorIcon() { setTooltip("Communication error occured in last tick."); }

// Shows the icon with the text of the result and starts its 1500 ms anew: a second error 1000 ms
// after the first keeps it up until 2500 ms. A result of 0 leaves an icon that is already showing,
// and its timer, as they are.
void TopBarComponent::CommErrorIcon::showError(int result)
{
    if (result == 0)
        return;
    setTooltip("Communication error occured in last tick - " + juce::String(resultCodeText(result)));
    setVisible(true);
    // Until the timer has fired, moving the pointer off the icon must not hide it.
    hideOnExit = false;
    stopTimer();
    startTimer(1500);
}

void TopBarComponent::CommErrorIcon::mouseExit(const juce::MouseEvent&)
{
    if (hideOnExit)
        setVisible(false);
}

void TopBarComponent::CommErrorIcon::timerCallback()
{
    // A juce::Timer repeats until stopped, and one shot is wanted here. If the pointer is on the
    // icon now, hiding is left to mouseExit, which hideOnExit allows from here on.
    stopTimer();
    hideOnExit = true;
    if (!isMouseOver(false))
        setVisible(false);
}

TopBarComponent::AlertDot::AlertDot()
{
    // Opaque means the parent isn't painted behind the dot, so paint has to fill the whole bounds
    // itself.
    setOpaque(true);
    setFramesPerSecond(50);
}

void TopBarComponent::AlertDot::setVisible(bool shouldBeVisible)
{
    // Taken before the base call so that the first paint already counts from the new start.
    // Showing a dot that is still visible therefore begins its pulses again.
    startFrame = getFrameCounter();
    NVAnimatedComponent::setVisible(shouldBeVisible);
}

// The absolute value turns one sine period of 50 frames into two pulses, with zeros at frames 0,
// 25 and 50. Frame 5 gives 255 x sin 36° = 149.9, rounded to 150, and frame 30 gives the same.
int TopBarComponent::AlertDot::alphaForFrame(int framesSinceStart)
{
    const float a =
        255.0f *
        std::abs(std::sin(2.0f * juce::MathConstants<float>::pi * static_cast<float>(framesSinceStart) / 50.0f));
    return juce::roundToInt(juce::jlimit(0.0f, 255.0f, a));
}

void TopBarComponent::AlertDot::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
    const int d = getFrameCounter() - startFrame;
    g.setColour(juce::Colour(juce::uint8(0x96), juce::uint8(0xBE), juce::uint8(0x0D),
                             static_cast<juce::uint8>(alphaForFrame(d))));
    g.fillEllipse(getLocalBounds().toFloat());
    // The dot ends its own run from paint: at 50 frames per second, frame 51 comes just over a
    // second after the start.
    if (d > 50)
        setVisible(false);
}

TopBarComponent::LoadingSpinner::LoadingSpinner()
{
    setOpaque(true);
    setFramesPerSecond(50);
}

void TopBarComponent::LoadingSpinner::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
    g.setColour(juce::Colour(0xFFD9D9D9u));
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // At 0.08 radians a frame, a full turn takes about 79 frames, or 1.6 seconds at 50 frames per
    // second. The angle depends on the frame counter alone, so paint keeps no state.
    const float turn = 0.08f * static_cast<float>(getFrameCounter());
    juce::Path arc;
    // Twenty points 0.24 radians apart span 19 x 0.24 = 4.56 radians, about 261 degrees, which
    // leaves the gap that makes the turning visible. With a radius of 8 and a 2-pixel stroke the
    // arc reaches 9 pixels from the centre, inside the 24-pixel square.
    for (int i = 0; i < 20; ++i)
    {
        const float a = 0.24f * static_cast<float>(i) + turn;
        const juce::Point<float> p(w / 2.0f + 8.0f * std::sin(a), h / 2.0f + 8.0f * std::cos(a));
        if (i == 0)
            arc.startNewSubPath(p);
        else
            arc.lineTo(p);
    }
    g.strokePath(arc, juce::PathStrokeType(2.0f));
}

TopBarComponent::TopBarComponent(MRImagesContainer& imageStore, NVControlsListener* controlsListener,
                                 TooltipLookup tooltips)
    : images(imageStore), listener(controlsListener), tooltipText(std::move(tooltips))
{
    feedbackButton.setWantsKeyboardFocus(false);
    refreshButton.setWantsKeyboardFocus(false);
}

// The menu merely points at menuLook, so the link is cut while both members still exist.
TopBarComponent::~TopBarComponent() { devicesMenu.setLookAndFeel(nullptr); }

void TopBarComponent::initContent()
{
    // Palette colours are read here once and copied into the labels, so the look-and-feel, own or
    // inherited from a parent, must be in place before this call; a later change doesn't reach
    // them.
    const auto white = paletteColour(*this, whiteTextColourId);
    addTitles(white);
    addControls();
    addStatusIcons(white);
    addServiceItems(white);
    setTooltips();
}

void TopBarComponent::addTitles(juce::Colour white)
{
    logo.setImage({12, 6}, images.getImage("NORVIK_logo_png"), 1);
    logo.addListener(listener);
    addAndMakeVisible(logo);

    separator.setImage({207, 9}, images.findScaleSet("Line_99_png"), 1);
    addAndMakeVisible(separator);

    title.setBounds(110, 7, 150, 18);
    styleLabel(title, juce::Justification::centredLeft, mainFont(12.0f), white);
    addAndMakeVisible(title);
    title.setText("Headphones", juce::dontSendNotification);

    modelName.setBounds(210, 7, 250, 18);
    styleLabel(modelName, juce::Justification::centredLeft, mainFont(12.0f), paletteColour(*this, greenColourId));
    addAndMakeVisible(modelName);
    modelName.setText("NVH Wireless Studio Headphones", juce::dontSendNotification);
}

void TopBarComponent::addControls()
{
    feedbackButton.setImage({1062, 2}, images.getImage("CLEARHALL_feedback_png"), 2);
    feedbackButton.addListener(listener);
    addAndMakeVisible(feedbackButton);
    refreshButton.setImage({1030, 2}, images.getImage("sync_btn_png"), 2);
    refreshButton.addListener(listener);
    addAndMakeVisible(refreshButton);

    const auto menuImage = images.getImage("menu_L_png");
    const auto menuSize = sizeOf(menuImage);
    devicesMenu.addListener(listener);
    devicesMenu.setBounds(782, 2, menuSize.x, menuSize.y);
    devicesMenu.setImage(menuImage);
    devicesMenu.setJustificationType(juce::Justification::centred);
    devicesMenu.setLookAndFeel(&menuLook);
    // Scrolling over the menu must not switch to another unit.
    devicesMenu.wheelSelectionEnabled = false;
    // The icons are made while the items are built, so the strip has to be set before the first
    // updateDevices.
    devicesMenu.setConnectTypeImage(images.getImage("connect_type_png"));
    addAndMakeVisible(devicesMenu);
}

// The battery, signal and Bluetooth icons, the spinner and the alert dot; the
// icons start hidden until a unit reports.
void TopBarComponent::addStatusIcons(juce::Colour white)
{
    makeStrip(signalImage);
    // The shared position is provisional: layoutStatusIcons places the visible icons side by side.
    // The frame counts 5 and 8 match the steps of 0.25 and 1/7 in which the values are set later.
    signalImage.setImage({718, 2}, images.findScaleSet("UWB_strength_png"), 5);
    addAndMakeVisible(signalImage);
    makeStrip(batteryImage);
    batteryImage.setImage({718, 2}, images.findScaleSet("battery_png"), 8);
    addAndMakeVisible(batteryImage);
    bluetoothErrorIcon.setTopLeftPosition(718, 2);
    bluetoothErrorIcon.setBackgroundImage(images.getImage("bt_error_svg"));
    addAndMakeVisible(bluetoothErrorIcon);

    batteryLabel.setSize(65, 14);
    styleLabel(batteryLabel, juce::Justification::bottomRight, mainFont(10.0f), white);
    addAndMakeVisible(batteryLabel);
    batteryLabel.setText("100%", juce::dontSendNotification);

    signalValue.setSize(40, 16);
    styleLabel(signalValue, juce::Justification::bottomRight, mainFont(10.0f), white);
    // The plain number stays out of the icon row at a fixed position and appears together with the
    // debug switch.
    addChildComponent(signalValue);
    signalValue.setText("0", juce::dontSendNotification);
    signalValue.setTopLeftPosition(732, -2);

    layoutStatusIcons();

    spinner.setBounds(752, 4, 24, 24);
    addChildComponent(spinner);
    alertDot.setBounds(772, 13, 7, 7);
    // addAndMakeVisible goes through the overridden setVisible, so the dot pulses once at the
    // start and then hides itself.
    addAndMakeVisible(alertDot);

    // Cleared so that the first setBatteryLevel shows the icon and its label; the "100%" above is
    // a placeholder until then.
    batteryShown = false;
    batteryImage.setVisible(false);
    batteryLabel.setVisible(false);
    layoutStatusIcons();
    signalImage.setVisible(false);
    layoutStatusIcons();
    bluetoothErrorIcon.setVisible(false);
    layoutStatusIcons();
}

// The debug switch and the communication error icons, hidden until the service toggle.
void TopBarComponent::addServiceItems(juce::Colour white)
{
    debugLabel.setText("Debug", juce::dontSendNotification);
    styleLabel(debugLabel, juce::Justification::left, interFont(12.0f), white);
    debugLabel.setBounds(510, 6, 50, 20);
    debugSwitch.setImage({560, 8}, images.getImage("CLEARHALL_ONOFF_png"), 2);
    debugSwitch.addListener(listener);
    addChildComponent(debugLabel);
    addChildComponent(debugSwitch);

    headphonesErrorIcon.setTopLeftPosition(420, 8);
    headphonesErrorIcon.setBackgroundImage(images.getImage("comm_error_hp_svg"));
    transmitterErrorIcon.setTopLeftPosition(460, 8);
    transmitterErrorIcon.setBackgroundImage(images.getImage("comm_error_tx_svg"));
    addChildComponent(headphonesErrorIcon);
    addChildComponent(transmitterErrorIcon);
}

void TopBarComponent::setTooltips()
{
    signalImage.setTooltip("Velvetair signal strength");
    batteryImage.setTooltip(tooltip(9));
    batteryLabel.setTooltip(tooltip(9));
    bluetoothErrorIcon.setTooltip(tooltip(13));
    devicesMenu.setTooltip(tooltip(10));
    feedbackButton.setTooltip(tooltip(11));
    refreshButton.setTooltip(tooltip(12));
}

// Packs the visible status icons against the right end of a 150-pixel row, in the order battery
// label, battery, signal, Bluetooth. Hidden ones are left out, so the others close the gap. It
// must run again after a change to the visibility of an icon or of the spinner.
void TopBarComponent::layoutStatusIcons()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.justifyContent = juce::FlexBox::JustifyContent::flexEnd;
    box.alignItems = juce::FlexBox::AlignItems::flexEnd;

    const auto add = [&box](juce::Component& c, float right, float bottom)
    {
        if (!c.isVisible())
            return;
        // Grow 0 and shrink 1 keep the items at their own size unless the row is too narrow. The
        // bottom margin lifts an item off the row's lower edge, and the -1 of the Bluetooth icon
        // lowers it by a pixel.
        box.items.add(juce::FlexItem(c)
                          .withWidth(static_cast<float>(c.getWidth()))
                          .withHeight(static_cast<float>(c.getHeight()))
                          .withFlex(0.0f, 1.0f)
                          .withMargin(juce::FlexItem::Margin(0.0f, right, bottom, 0.0f)));
    };
    add(batteryLabel, 1.0f, 2.0f);
    add(batteryImage, 8.0f, 2.0f);
    add(signalImage, 8.0f, 2.0f);
    add(bluetoothErrorIcon, 8.0f, -1.0f);

    // The spinner sits over the last 20 pixels of the row; while it turns the
    // icons move left of it instead of hiding under it.
    const int right = spinner.isVisible() ? spinner.getX() + 6 : devicesMenu.getX() - 2;
    box.performLayout(juce::Rectangle<int>(right - 150, 5, 150, 20));
}

void TopBarComponent::toggleDebugControls()
{
    // The switch's own visibility is the service state: the three items follow it, and the two
    // error methods below consult it.
    const bool show = !debugSwitch.isVisible();
    debugSwitch.setVisible(show);
    debugLabel.setVisible(show);
    signalValue.setVisible(show);
}

void TopBarComponent::showHeadphonesCommError(int result)
{
    // Errors that arrive while the service items are hidden are dropped, not kept for later.
    if (debugSwitch.isVisible())
        headphonesErrorIcon.showError(result);
}

void TopBarComponent::showTransmitterCommError(int result)
{
    if (debugSwitch.isVisible())
        transmitterErrorIcon.showError(result);
}

void TopBarComponent::pulseAlertDot() { alertDot.setVisible(true); }

void TopBarComponent::setSpinnerVisible(bool visible)
{
    if (spinner.isVisible() == visible)
        return;
    spinner.setVisible(visible);
    // The right end of the icon row depends on the spinner, so the icons have to move with it.
    layoutStatusIcons();
}

// Hiding also clears batteryShown, so a later call with true reveals nothing by itself; the
// battery returns with the next setBatteryLevel and thus with a fresh value. While the battery is
// shown, true leaves it visible.
void TopBarComponent::setBatteryVisible(bool visible)
{
    if (!visible)
        batteryShown = false;
    batteryImage.setVisible(batteryShown);
    batteryLabel.setVisible(batteryShown);
    layoutStatusIcons();
}

void TopBarComponent::setBluetoothAvailable(bool available)
{
    bluetoothErrorIcon.setVisible(!available);
    layoutStatusIcons();
}

void TopBarComponent::setSignalVisible(bool visible)
{
    signalImage.setVisible(visible);
    layoutStatusIcons();
}

// The lower bounds are inclusive: 70 gives frame 1 and 69 gives frame 2. Below 40 the result
// equals that of a missing link.
int TopBarComponent::signalFrame(int value, bool linked)
{
    if (!linked)
        return 4;
    if (value >= 90)
        return 0;
    if (value >= 70)
        return 1;
    if (value >= 50)
        return 2;
    if (value >= 40)
        return 3;
    return 4;
}

void TopBarComponent::setSignalStrength(int value, bool linked)
{
    signalValue.setText(juce::String(value), juce::dontSendNotification);
    // Frames 0 to 4 map onto 0.0 to 1.0: a linked value of 75 is frame 1 and sets 0.25. The number
    // beside it shows the raw value even without a link.
    signalImage.setValue(signalFrame(value, linked) * 0.25, juce::sendNotificationAsync);
}

int TopBarComponent::batteryFrame(int percent, bool charging)
{
    // Charging wins over the level, so the percentage matters to the icon just on battery power.
    if (charging)
        return 7;
    if (percent >= 95)
        return 0;
    if (percent >= 80)
        return 1;
    if (percent >= 60)
        return 2;
    if (percent >= 40)
        return 3;
    if (percent >= 20)
        return 4;
    if (percent >= 10)
        return 5;
    return 6;
}

juce::String TopBarComponent::batteryText(int percent, bool charging)
{
    // 9 reads "Low battery" on battery power but "9%" while charging; 10 reads "10%" either way.
    if (percent < 10 && !charging)
        return "Low battery";
    return juce::String(percent) + "%";
}

juce::Colour TopBarComponent::batteryTextColour(int percent, bool charging)
{
    // The warning colour starts earlier than the warning text: from 19 down to 10 the percentage
    // itself is red.
    return percent < 20 && !charging ? juce::Colour(0xFFFF7676u) : juce::Colour(0xFFD9D9D9u);
}

void TopBarComponent::setBatteryLevel(int percent, bool charging)
{
    // Just the call that brings the battery back needs a new layout; later ones change the text,
    // colour and frame in place.
    if (!batteryShown)
    {
        batteryImage.setVisible(true);
        batteryLabel.setVisible(true);
        batteryShown = true;
        layoutStatusIcons();
    }
    batteryLabel.setText(batteryText(percent, charging), juce::dontSendNotification);
    batteryLabel.setColour(juce::Label::textColourId, batteryTextColour(percent, charging));
    // Dividing by 7.0 keeps the fraction: 85 percent on battery power is frame 1 and sets about
    // 0.143, and charging, frame 7, sets 1.0.
    batteryImage.setValue(batteryFrame(percent, charging) / 7.0, juce::sendNotificationAsync);
}

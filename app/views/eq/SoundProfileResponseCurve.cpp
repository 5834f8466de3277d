/*
 * Lets the user shape a sound profile by dragging points on a response graph or typing into the
 * tip beside each point. A ControlPoint and its ControlPointInfoTip hold pointers to the same band
 * in the curve's profile, change it in place and then call the point's onBandChanged. That handler
 * copies the band to the owner's profile, tells the owner and marks the curve stale. computeCurve
 * turns a profile into 256 levels in dB. A profile set from outside goes through setProfile, which
 * moves the points without reporting a change.
 */
#include "views/eq/SoundProfileResponseCurve.h"

#include "ui/KalvostarLookAndFeel.h"

#include <cmath>

using norvik::kalvostar::IIRComputations::BiquadCoefficients;
using norvik::kalvostar::IIRComputations::FilterDesc;
using norvik::kalvostar::IIRComputations::SoundProfile;
namespace IIR = norvik::kalvostar::IIRComputations;

namespace
{
constexpr int lightGreyId = 0x05000000;
constexpr int greenId = 0x05000002;
constexpr int greyId = 0x05000011;
constexpr int darkGreyId = 0x05000013;
constexpr int nearBlackId = 0x05000017;

// The number at the start of the text (after blanks), read as the string class reads
// decimals; nothing when the text does not start with a finite number.
std::optional<double> readTypedNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    // A text without a number would read as 0 and look like a typed zero, so the start is checked
    // by hand: "1000 Hz" gives 1000, "-.5" gives -0.5, while "Hz" and "-" give nothing.
    const bool startsWithDigits = p.isDigit() || (*p == '.' && juce::CharacterFunctions::isDigit(p[1]));
    if (!startsWithDigits)
        return std::nullopt;
    const double value = text.getDoubleValue();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

//==============================================================================
void ComponentBoundsConstrainer::setInsets(int left, int top, int right, int bottom)
{
    leftInset = left;
    topInset = top;
    rightInset = right;
    bottomInset = bottom;
}

void ComponentBoundsConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                             const juce::Rectangle<int>& limits, bool isStretchingTop,
                                             bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    const int right = limits.getRight() - rightInset;
    const int bottom = limits.getBottom() - bottomInset;
    // When the insets are larger than the area, left and top stop at right and bottom, so the
    // limits become empty but never turn inside out.
    const int left = std::min(limits.getX() + leftInset, right);
    const int top = std::min(limits.getY() + topInset, bottom);
    juce::ComponentBoundsConstrainer::checkBounds(
        bounds, previousBounds, juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom), isStretchingTop,
        isStretchingLeft, isStretchingBottom, isStretchingRight);
}

//==============================================================================
ControlPointInfoTip::ControlPointInfoTip(ControlPoint& ownerPoint, FilterDesc& editedBand)
    : point(&ownerPoint), enabledFrameColour(findColour(greenId)), disabledFrameColour(findColour(greyId)),
      innerColour(findColour(darkGreyId)), band(&editedBand)
{
    for (auto* editor : {&frequencyEditor, &gainEditor, &qEditor})
        setUpEditor(*editor);
}

ControlPointInfoTip::~ControlPointInfoTip() { stopTimer(); }

void ControlPointInfoTip::setUpEditor(juce::TextEditor& editor)
{
    addAndMakeVisible(editor);
    editor.setFont(mainFont(12.0f));
    editor.setColour(juce::TextEditor::textColourId, findColour(greenId));
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::CaretComponent::caretColourId, findColour(lightGreyId));
    editor.setJustification(juce::Justification::centredLeft);
    editor.setIndents(0, 4);
    editor.setPopupMenuEnabled(false);
    editor.setSelectAllWhenFocused(true);
    editor.onFocusLost = [&editor] { editor.setHighlightedRegion({}); };
    // Return applies all three fields before the focus goes. Losing the focus in another way
    // applies nothing, and the next show overwrites what was typed.
    editor.onReturnKey = [this, &editor]
    {
        applyEditedValues();
        editor.giveAwayKeyboardFocus();
    };
}

// Refreshes the texts from the band, places the tip and raises it without taking the focus. With
// false a running timer is left alone, so a tip that merely follows its point is not kept open
// longer.
void ControlPointInfoTip::show(bool restartTimer)
{
    frequencyEditor.setText(juce::String(juce::roundToInt(band->frequency)) + " Hz", false);
    gainEditor.setText(juce::String((double)band->gain, 1) + " dB", false);
    qEditor.setText(juce::String((double)band->q, 2) + " Q", false);

    if (auto* parent = getParentComponent())
    {
        // Beside the point, on the side with room, and never over the point's
        // name, which is wider than the point.
        const auto p = point->getBounds();
        const auto name = point->getLabelBounds();
        const int y = p.getBottom() + height > parent->getHeight() ? p.getY() - height : p.getBottom();
        juce::Rectangle<int> right(p.getRight(), y, width, height);
        if (right.intersects(name))
            right.setX(name.getRight());
        juce::Rectangle<int> left(p.getX() - width, y, width, height);
        if (left.intersects(name))
            left.setX(name.getX() - width);
        // The right side is used when the tip fits there, and also when the left side would start
        // below 0, so in a parent too narrow for either the tip stays on the right.
        setBounds(right.getRight() <= parent->getWidth() || left.getX() < 0 ? right : left);
    }
    else
    {
        setSize(width, height);
    }

    setVisible(true);
    toFront(false);
    if (restartTimer)
        startTimer(hideDelayMs);
}

void ControlPointInfoTip::hide()
{
    // Unlike timerCallback, this hides at once, even a pinned or focused tip. Clearing pinned lets
    // the timer hide the tip again after a later show.
    pinned = false;
    releaseEditors();
    stopTimer();
    setVisible(false);
}

void ControlPointInfoTip::releaseEditors()
{
    for (auto* editor : {&frequencyEditor, &gainEditor, &qEditor})
    {
        if (editor->hasKeyboardFocus(true))
            editor->giveAwayKeyboardFocus();
        editor->setHighlightedRegion({});
    }
}

void ControlPointInfoTip::applyEditedValues()
{
    // A zero counts as no entry for frequency and q but is a valid gain. Other numbers are
    // clamped: 30000 becomes 20000 and -5 becomes 20. Text without a number leaves the value as it
    // was.
    if (auto f = readTypedNumber(frequencyEditor.getText()); f && *f != 0.0)
        band->frequency = (float)juce::jlimit(20.0, 20000.0, *f);

    if (auto gain = readTypedNumber(gainEditor.getText()))
        band->gain = (float)juce::jlimit(-20.0, 20.0, *gain);

    // The upper limit follows the band's type here, while ControlPoint takes its maxQ from the
    // band's index. The two agree as long as the first and last bands are shelves and the others
    // peaking.
    if (auto q = readTypedNumber(qEditor.getText()); q && *q != 0.0)
        band->q = (float)juce::jlimit(0.1, band->type == FilterDesc::peaking ? 10.0 : 2.0, *q);

    // updatePosition also refreshes a visible tip, so the fields show the clamped values. The
    // report comes last, when the band is complete.
    point->updatePosition();
    point->repaint();
    if (point->onBandChanged)
        point->onBandChanged(point->getIndex());
}

void ControlPointInfoTip::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour(band->enabled ? enabledFrameColour : disabledFrameColour);
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(innerColour);
    // Filling a smaller box over the full one leaves a frame 1.5 pixels wide. The inner radius is
    // the outer 4 less that width, which keeps the frame even round the corners.
    g.fillRoundedRectangle(1.5f, 1.5f, std::max(area.getWidth() - 3.0f, 0.0f), std::max(area.getHeight() - 3.0f, 0.0f),
                           2.5f);
}

void ControlPointInfoTip::resized()
{
    const int rowWidth = std::max(getWidth() - 6, 0);
    const int h = std::max(getHeight() - 2, 0);
    // For a height of 62, h is 60 and the rows start at 1, 21 and 41. Pixels left over by the
    // division stay empty at the bottom.
    const int rowHeight = h / 3;
    int y = 1;
    for (auto* editor : {&frequencyEditor, &gainEditor, &qEditor})
    {
        const int rowH = std::min(h - (y - 1), rowHeight);
        editor->setBounds(5, y, rowWidth, rowH);
        y += rowH;
    }
}

void ControlPointInfoTip::mouseEnter(const juce::MouseEvent&) { startTimer(hideDelayMs); }

void ControlPointInfoTip::focusOfChildComponentChanged(FocusChangeType)
{
    if (hasKeyboardFocus(true))
        toFront(false);
}

void ControlPointInfoTip::timerCallback()
{
    // The timer keeps running while the tip is in use, so the question is asked again at each tick
    // and the tip goes at the first one that finds it idle.
    if (pinned || isMouseOver(true) || hasKeyboardFocus(true))
        return;
    releaseEditors();
    setVisible(false);
    stopTimer();
}

//==============================================================================
ControlPoint::ControlPoint(FilterDesc& editedBand, juce::Label& bandLabel, float minLogFrequencyValue,
                           float maxLogFrequencyValue, float minDbValue, float maxDbValue, int bandIndex)
    : band(&editedBand), label(&bandLabel), minLogFrequency(minLogFrequencyValue),
      maxLogFrequency(maxLogFrequencyValue), minDb(minDbValue), maxDb(maxDbValue),
      maxQ(bandIndex == 0 || bandIndex == IIR::bandCount - 1 ? 2.0f : 10.0f), index(bandIndex)
{
}

void ControlPoint::updatePosition()
{
    const auto* parent = getParentComponent();
    const float w = parent != nullptr ? (float)parent->getWidth() : 0.0f;
    const float h = parent != nullptr ? (float)parent->getHeight() : 0.0f;
    // The frequency must be above 0 for the logarithm. In a parent of 650 by 230 showing 20 Hz to
    // 20 kHz and -20 to 20 dB, 1000 Hz lands at x = 1.699 / 3 * 650, about 368, and 0 dB at y =
    // 115.
    const float x = (std::log10(band->frequency) - minLogFrequency) / (maxLogFrequency - minLogFrequency) * w;
    const float y = h - (band->gain - minDb) / (maxDb - minDb) * h;

    setBounds(juce::roundToInt(x) - size / 2, juce::roundToInt(y) - size / 2, size, size);
    repaint();

    // Comes after setBounds because show places the tip from the point's bounds.
    if (infoTip != nullptr && infoTip->isVisible())
        infoTip->show(false);

    placeLabel((int)x, (int)y);
}

void ControlPoint::placeLabel(int centreX, int centreY)
{
    // The name sits above the point unless it would leave the top: with a label height of 16 it
    // goes below for a centreY under 26.
    if (centreY - label->getHeight() - 10 < 0)
        label->setCentrePosition(centreX, centreY + 10);
    else
        label->setCentrePosition(centreX, centreY - 10);
}

// Shared by the wheel and the Ctrl drag: clamps to this band's range, reports the change and keeps
// the tip open.
void ControlPoint::setQ(float value)
{
    band->q = juce::jlimit(minQ, maxQ, value);
    updatePosition();
    repaint();
    reportBand();
    if (infoTip != nullptr)
        infoTip->show(true);
}

void ControlPoint::reportBand()
{
    if (onBandChanged)
        onBandChanged(index);
}

void ControlPoint::resized()
{
    // updatePosition sets the bounds, so the first call changes the size and comes back here once.
    // The second finds the same fixed size, and the recursion ends.
    updatePosition();
    updateConstrainer();
}

void ControlPoint::parentSizeChanged() { updateConstrainer(); }

// The centre may reach every edge of the curve but not rise above maxDragGain.
void ControlPoint::updateConstrainer()
{
    constrainer.setMinimumOnscreenAmounts(getHeight() / 2, getWidth() / 2, getHeight() / 2, getWidth() / 2);
    const float h = getParentComponent() != nullptr ? (float)getParentHeight() : 0.0f;
    // The inset is the distance in pixels from the top edge to the maxDragGain level, and 0 if
    // that equals maxDb. It depends on the parent's height, which is why parentSizeChanged works
    // it out again.
    constrainer.setInsets(0, juce::roundToInt(h - (maxDragGain - minDb) / (maxDb - minDb) * h), 0, 0);
}

void ControlPoint::mouseEnter(const juce::MouseEvent&)
{
    if (infoTip != nullptr)
    {
        infoTip->show(true);
        // While pinned, the tip ignores its timer, so it stays as long as the mouse rests on the
        // point.
        infoTip->pinned = true;
    }
    if (onTipShown)
        onTipShown(index);
}

void ControlPoint::mouseExit(const juce::MouseEvent&)
{
    if (infoTip != nullptr)
    {
        infoTip->show(true);
        // show has just restarted the timer, so the tip remains for a while after the mouse
        // leaves; entering the tip itself restarts the timer again.
        infoTip->pinned = false;
    }
}

void ControlPoint::mouseDown(const juce::MouseEvent& e)
{
    if (infoTip != nullptr)
    {
        infoTip->show(true);
        infoTip->releaseEditors();
    }
    grabPosition = {};

    if (e.mods.isCtrlDown())
    {
        qAtDragStart = band->q;
        qDragging = true;
        return;
    }

    dragger.startDraggingComponent(this, e);
    dragging = true;
    reportBand();
    repaint();
}

void ControlPoint::mouseDrag(const juce::MouseEvent& e)
{
    const int dy = e.getDistanceFromDragStartY();
    const bool ctrl = e.mods.isCtrlDown();

    if (qDragging)
    {
        if (ctrl)
        {
            // Upward distances are negative, so dragging up raises q: 10 pixels add 10 *
            // qDragStep. The value is counted from the start of the drag, so distance dragged past
            // a limit has to be dragged back before q moves again.
            setQ(qAtDragStart - (float)(dy - qDragStartY) * qDragStep);
        }
        else
        {
            // Ctrl released: go on moving from here, without a jump.
            dragging = true;
            qDragging = false;
            grabPosition = e.getEventRelativeTo(getParentComponent()).getPosition().toFloat();
            dragger.startDraggingComponent(this, e);
        }
        return;
    }

    if (!dragging)
        return;

    if (ctrl)
    {
        // Ctrl pressed during a move: the point stays where it is, and q counts from the distance
        // already covered, so it does not jump.
        dragging = false;
        qDragging = true;
        grabPosition = {};
        qAtDragStart = band->q;
        qDragStartY = dy;
        return;
    }

    moveTo(e);
}

void ControlPoint::moveTo(const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;
    const int w = parent->getWidth();
    const int h = parent->getHeight();

    // A grabPosition at the origin marks an ordinary drag, which the dragger measures from the
    // mouse-down point. After a q drag the mouse has travelled without the point, so the point
    // follows the mouse step by step instead.
    if (grabPosition.isOrigin())
    {
        dragger.dragComponent(this, e, &constrainer);
    }
    else
    {
        const auto mouse = e.getEventRelativeTo(parent).getPosition().toFloat();
        const auto centre = getBounds().getCentre().toFloat() + (mouse - grabPosition);
        grabPosition = mouse;
        if (centre.x >= 0.0f && centre.x <= (float)w && centre.y >= 0.0f && centre.y <= (float)h)
            setCentrePosition((int)centre.x, (int)centre.y);
    }

    // The reverse of updatePosition, read from the centre after any limiting. Halfway across a 20
    // Hz to 20 kHz curve is the geometric mean, about 632 Hz; halfway down a -20 to 20 dB one is 0
    // dB.
    const auto centre = getBounds().getCentre();
    band->frequency =
        std::pow(10.0f, (float)centre.x / (float)w * (maxLogFrequency - minLogFrequency) + minLogFrequency);
    band->gain = (float)(h - centre.y) / (float)h * (maxDb - minDb) + minDb;
    reportBand();
    placeLabel(centre.x, centre.y);
    if (infoTip != nullptr)
        infoTip->show(true);
}

void ControlPoint::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    qDragging = false;
    // mouseDown does not set this, so it must go back to 0 here for the next Ctrl drag to count
    // from its own start.
    qDragStartY = 0;
    grabPosition = {};
    updatePosition();
    repaint();
}

void ControlPoint::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        return;
    // The frequency is kept, so the point moves only vertically.
    band->gain = resetGain;
    band->q = 1.0f;
    updatePosition();
    repaint();
    reportBand();
    if (infoTip != nullptr)
        infoTip->show(true);
}

void ControlPoint::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        return;
    // The editors give up the focus first, because the show inside setQ overwrites their text.
    if (infoTip != nullptr)
        infoTip->releaseEditors();
    setQ(band->q + wheelQStep * wheel.deltaY * (wheel.isReversed ? -1.0f : 1.0f));
}

void ControlPoint::paint(juce::Graphics& g)
{
    // The bounds reach 8 pixels beyond the circle on each side, so the outline is not clipped at
    // the component's edge.
    const auto circle = getLocalBounds().toFloat().reduced(8.0f);
    g.setColour(findColour(nearBlackId));
    g.fillEllipse(circle);

    if (band->enabled)
    {
        g.setColour(findColour(greenId));
        if (dragging || qDragging)
            g.fillEllipse(circle);
        else
            g.drawEllipse(circle, 1.5f);
    }
    else
    {
        g.setColour(findColour(greyId));
        g.drawEllipse(circle, 1.5f);
    }
}

//==============================================================================
SoundProfileResponseCurve::SoundProfileResponseCurve(SoundProfile& ownerProfile, float minFrequency, float maxFrequency,
                                                     float minDb, float maxDb, ComputeCurveFunction function,
                                                     float lineThickness, bool fillBackgroundFlag, bool drawGridFlag)
    : FrequencyResponseGraph(
          minFrequency, maxFrequency, minDb, maxDb,
          [this](Curve& c, void* p)
          {
              if (computeCurveFunction && p != nullptr)
                  computeCurveFunction(c, *static_cast<const Parameters*>(p));
          },
          lineThickness, fillBackgroundFlag, drawGridFlag),
      profile(ownerProfile),
      computeCurveFunction(std::move(function)), parameters{IIR::parseBandList(IIR::defaultSoundProfileText), 48000.0}
{
    for (int i = 0; i < IIR::bandCount; ++i)
    {
        // The point keeps the address of this band, so a new profile has to be assigned into the
        // same object, as setProfile does, and never replace it.
        auto* point = controlPoints.add(new ControlPoint(profile[i], bandLabels[(size_t)i], curve.minLogFrequency,
                                                         curve.maxLogFrequency, curve.minDb, curve.maxDb, i));
        addAndMakeVisible(point);
        point->setTooltip(pointTooltip);
    }

    for (int i = 0; i < IIR::bandCount; ++i)
        controlPoints[i]->setInfoTip(infoTips.add(new ControlPointInfoTip(*controlPoints[i], profile[i])));

    for (auto* point : controlPoints)
    {
        point->onBandChanged = [this, &ownerProfile](int i)
        {
            // Copied before the owner's handler runs, so that handler already finds the new band
            // in its own profile. The captured reference means that profile must outlive these
            // callbacks.
            ownerProfile[i] = profile[i];
            if (onBandChanged)
                onBandChanged(i);
            for (int j = 0; j < infoTips.size(); ++j)
                if (j != i)
                    infoTips[j]->releaseEditors();
            markCurveStale();
        };
        point->onTipShown = [this](int i)
        {
            for (int j = 0; j < infoTips.size(); ++j)
                if (j != i)
                    infoTips[j]->hide();
        };
    }

    static constexpr const char* names[] = {"LSF", "B1", "B2", "B3", "HSF"};
    for (int i = 0; i < IIR::bandCount; ++i)
    {
        auto& label = bandLabels[(size_t)i];
        label.setSize(30, 16);
        label.setInterceptsMouseClicks(false, false);
        label.setJustificationType(juce::Justification::centred);
        label.setText(names[i], juce::dontSendNotification);
        label.setFont(mainFont(12.0f));
        label.setColour(juce::Label::textColourId, findColour(lightGreyId));
        addAndMakeVisible(label);
    }

    // Added last so that they lie above the points and names, and left hidden until a point shows
    // them.
    for (auto* tip : infoTips)
        addChildComponent(tip);
}

SoundProfileResponseCurve::~SoundProfileResponseCurve() = default;

bool SoundProfileResponseCurve::computeCurve(FrequencyResponseGraph::Curve& target, const SoundProfile& source,
                                             double sampleRate)
{
    constexpr int pointCount = 256;
    std::array<double, pointCount> frequencies;
    double exponent = 1.0;
    for (auto& f : frequencies)
    {
        // The exponent runs from 1 to 1 + 255 / 85 = 4, so the 256 points go from 20 Hz to 20000
        // Hz, evenly spaced on a logarithmic axis.
        f = 2.0 * std::pow(10.0, exponent);
        exponent += 1.0 / 85.0;
    }

    std::array<BiquadCoefficients, IIR::bandCount> filters;
    IIR::computeBandCoefficients(source, filters, sampleRate);

    std::array<double, pointCount> sums{};
    for (const auto& c : filters)
    {
        // The formula for d expects the denominator 1 + a1 z^-1 + a2 z^-2, so the turned feedback
        // signs are turned back.
        const double a1 = -c.feedback1;
        const double a2 = -c.feedback2;
        for (int i = 0; i < pointCount; ++i)
        {
            const double s = std::sin(juce::MathConstants<double>::pi * frequencies[(size_t)i] / sampleRate);
            const double phi = s * s;
            // n and d are the squared magnitudes of numerator and denominator, written in the
            // squared sine of half the angle to avoid complex numbers. A switched-off band has b0
            // = 1 and the rest 0, so both are 1 and it adds 0 dB.
            const double n = (c.b0 + c.b1 + c.b2) * (c.b0 + c.b1 + c.b2) -
                             4.0 * (c.b0 * c.b1 + 4.0 * c.b0 * c.b2 + c.b1 * c.b2) * phi +
                             16.0 * c.b0 * c.b2 * phi * phi;
            const double d =
                (1.0 + a1 + a2) * (1.0 + a1 + a2) - 4.0 * (a1 + 4.0 * a2 + a1 * a2) * phi + 16.0 * a2 * phi * phi;
            // Filters in series multiply their gains, so their decibels add up. The factor is 10
            // and not 20 because n and d are already squares.
            sums[(size_t)i] += 10.0 * std::log10(n) - 10.0 * std::log10(d);
        }
    }

    std::vector<juce::Point<double>> points;
    points.reserve(pointCount);
    bool finite = true;
    for (int i = 0; i < pointCount; ++i)
    {
        points.emplace_back(std::log10(frequencies[(size_t)i]), sums[(size_t)i]);
        finite = finite && std::isfinite(sums[(size_t)i]);
    }
    // The points are stored even when a level is not finite; only the return value tells the
    // caller.
    target.points = std::move(points);
    return finite;
}

void* SoundProfileResponseCurve::getParameters()
{
    // Copies the current profile into a member and returns its address, so the next call
    // overwrites the result. The function passed to the base class casts its pointer back to
    // Parameters, so the type must stay the same.
    parameters.profile = profile;
    parameters.sampleRate = 48000.0;
    return &parameters;
}

void SoundProfileResponseCurve::setProfile(const SoundProfile& newProfile)
{
    // Assigned in place, which keeps the band pointers of points and tips valid. Neither the
    // owner's profile nor its handler is touched here.
    profile = newProfile;
    for (auto* point : controlPoints)
        point->updatePosition();
    markCurveStale();
}

void SoundProfileResponseCurve::hideInfoTips()
{
    for (auto* tip : infoTips)
        tip->hide();
}

void SoundProfileResponseCurve::resized()
{
    FrequencyResponseGraph::resized();
    // Pixel positions depend on the curve's size, so each point, its name and a visible tip are
    // placed again from the unchanged band values.
    for (auto* point : controlPoints)
        point->updatePosition();
}

void SoundProfileResponseCurve::mouseDown(const juce::MouseEvent&)
{
    // A press on the empty graph ends typing in every tip without applying the text; the tips
    // themselves are left to their timers.
    for (auto* tip : infoTips)
        tip->releaseEditors();
}

/*
 * Shows a choice list as a picture with a text label, and opens a popup menu drawn in the same
 * style. The box owns the look-and-feel that makes its label, paints its picture and paints the
 * menu rows, so that look must be detached before the box goes. A choice comes back asynchronously
 * from the popup, or directly from the wheel, and both end in setSelectedId with an asynchronous
 * notification. Untickable items take another path: their callback reports the id to the listener
 * and leaves the selection alone.
 */
#include "ui/NVComboBox.h"

#include "resources/EmbeddedResources.h"
#include "ui/NVPanels.h"

namespace
{
// Only ever makes a font smaller. The lower limit of 0.1 keeps the height positive when a row has
// no height at all.
juce::Font shrunkTo(juce::Font font, float maxHeight)
{
    if (font.getHeight() > maxHeight)
        font.setHeight(juce::jlimit(0.1f, 10000.0f, maxHeight));
    return font;
}
} // namespace

UntickableItemCustomCallback::UntickableItemCustomCallback(NVComboBox& box, int itemId) : owner(&box), id(itemId) {}

bool UntickableItemCustomCallback::menuItemTriggered()
{
    // The menu can outlive the box; the pointer is then null, the cast gives null and nothing is
    // reported.
    if (auto* box = dynamic_cast<NVComboBox*>(owner.getComponent()))
        box->untickableItemChosen(id);
    // The menu then closes without a result: the selection stays.
    return false;
}

void NVComboBox::CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // With drawText off the label keeps its text but paints nothing.
    if (drawText)
        juce::LookAndFeel_V4::drawLabel(g, label);
}

NVComboBox::CustomComboBoxLabel::CustomComboBoxLabel(const juce::String& name, const juce::String& text,
                                                     std::shared_ptr<CustomComboBoxLabelLookAndFeel> labelLook)
    : juce::Label(name, text), labelLookAndFeel(std::move(labelLook))
{
    // The label only refers to the look here; its shared pointer is what keeps the look alive for
    // as long as the label needs it.
    setLookAndFeel(labelLookAndFeel.get());
}

// Members are destroyed before the juce::Label base, so the reference is dropped while the look
// still exists.
NVComboBox::CustomComboBoxLabel::~CustomComboBoxLabel() { setLookAndFeel(nullptr); }

struct NVComboBox::NVComboBoxLookAndFeel::SharedTypeface
{
    // The program's one Inter typeface: making another costs a font parse at start-up.
    juce::Typeface::Ptr typeface = getEmbeddedTypeface("InterRegular_ttf");
};

NVComboBox::NVComboBoxLookAndFeel::~NVComboBoxLookAndFeel() = default;

NVComboBox::NVComboBoxLookAndFeel::NVComboBoxLookAndFeel()
{
    // An alpha just below opaque makes JUCE open the menu window as non-opaque, which lets the
    // corners outside the rounded background stay clear. The visible fill comes from
    // drawPopupMenuBackground, not from this colour.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFC161616u));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xFF383838u));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xFFD9D9D9u));
    setColour(juce::ComboBox::textColourId, juce::Colour(0xFFD9D9D9u));
    setColour(juce::Label::textColourId, juce::Colour(0xFFD9D9D9u));
    setColour(tickedItemTextColourId, juce::Colour(0xFF96BE0Du));
    setDefaultSansSerifTypeface(sharedTypeface->typeface);
}

juce::Typeface::Ptr NVComboBox::NVComboBoxLookAndFeel::getCustomTypeface() { return sharedTypeface->typeface; }

// The requested name and style are ignored: a bold font asked of this look also comes out in the
// one shared typeface.
juce::Typeface::Ptr NVComboBox::NVComboBoxLookAndFeel::getTypefaceForFont(const juce::Font&)
{
    return getCustomTypeface();
}

juce::Font NVComboBox::NVComboBoxLookAndFeel::getComboBoxFont(juce::ComboBox&) { return juce::Font(15.0f); }

// The box takes ownership of the returned label. An NVComboBox shares its own label look, so text
// hidden there stays hidden when the label is made again; other boxes get a fresh look that draws
// text.
juce::Label* NVComboBox::NVComboBoxLookAndFeel::createComboBoxTextBox(juce::ComboBox& box)
{
    auto labelLook = std::make_shared<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel>(true);
    if (auto* nvBox = dynamic_cast<NVComboBox*>(&box); nvBox != nullptr && nvBox->getLabelLookAndFeel() != nullptr)
        labelLook = nvBox->getLabelLookAndFeel();
    return new CustomComboBoxLabel({}, {}, labelLook);
}

void NVComboBox::NVComboBoxLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // One pixel is left free on each side and no room is kept for an arrow. The limits stop a box
    // narrower than 2 pixels from giving a negative size.
    label.setBounds(1, 1, std::max(0, box.getWidth() - 2), std::max(0, box.getHeight() - 2));
    label.setFont(getComboBoxFont(box));
}

void NVComboBox::NVComboBoxLookAndFeel::drawComboBox(juce::Graphics& g, int, int, bool, int, int, int, int,
                                                     juce::ComboBox& box)
{
    auto* nvBox = dynamic_cast<NVComboBox*>(&box);
    if (nvBox == nullptr || nvBox->getImage() == nullptr)
        return;
    // The second frame shows only in frame mode 1, while the popup is open or the mouse is held
    // down. In a box 24 high it starts 24 pixels down the picture.
    const int frame = nvBox->getFrameMode() == 1 && (box.isPopupActive() || box.isMouseButtonDown()) ? 1 : 0;
    const int w = box.getWidth(), h = box.getHeight();
    const auto& picture = *nvBox->getImage();
    if (picture.isDrawable != 0)
    {
        if (picture.drawable != nullptr)
            picture.drawable->draw(g, 1.0f, juce::AffineTransform::translation(0.0f, -static_cast<float>(frame * h)));
        return;
    }
    drawNVImageFrame(g, picture.scaleSet, {0, 0, w, h}, {0, frame * h, w, h});
}

void NVComboBox::NVComboBoxLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(juce::Colour(0xFF222222u));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 5.0f);
    g.setColour(juce::Colour(0xFF7C7C7Cu));
    g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), 5.0f, 1.0f);
}

// Text rows are 20 high whatever the standard height, which only limits the font used for
// measuring: 26 allows a font of 26 / 1.3 = 20. A separator takes a fifth of the standard height,
// or 10 if there is none.
void NVComboBox::NVComboBoxLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                                  int standardMenuItemHeight, int& idealWidth,
                                                                  int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 5 : 10;
        return;
    }
    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0)
        font = shrunkTo(font, static_cast<float>(standardMenuItemHeight) / 1.3f);
    idealHeight = 20;
    idealWidth = static_cast<int>(std::ceil(font.getStringWidthFloat(text))) + 20;
}

void NVComboBox::NVComboBoxLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                          bool isSeparator, bool isActive, bool isHighlighted,
                                                          bool isTicked, bool hasSubMenu, const juce::String& text,
                                                          const juce::String& shortcutKeyText,
                                                          const juce::Drawable* icon,
                                                          const juce::Colour* textColourToUse)
{
    drawMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, icon,
                 textColourToUse, true);
}

// Lays a row out from left to right, with left and width tracking the space still free; each part
// is limited to the remaining width, so narrow rows never reach a negative one. For a row of 200
// by 20 without an icon, the margin is 5, width starts at 188 and the gap is 7, so the text begins
// 13 pixels in.
void NVComboBox::NVComboBoxLookAndFeel::drawMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                     bool hasSubMenu, const juce::String& text,
                                                     const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                     const juce::Colour* textColourToUse, bool shrinkFontToRow)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (isSeparator)
    {
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillRect(x + 10, y + std::max(h, 0) / 2, std::max(w - 20, 0), 1);
        return;
    }

    // Later choices win: an item's own colour is replaced by the highlight colour, and a tick
    // further down replaces both.
    auto colour = textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle(juce::Rectangle<int>(x + 5, y + 1, std::max(w - 10, 0), std::max(h - 2, 0)).toFloat(),
                               4.0f);
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        // Inactive rows come here even under the mouse, so they get no highlight bar.
        colour = colour.withMultipliedAlpha(isActive ? 1.0f : 0.5f);
    }

    // Rows narrower than 100 pixels get a smaller margin: 60 wide gives 3.
    const int margin = std::min(5, w / 20);
    int left = x + margin;
    const int top = y + 1;
    int width = std::max(0, std::max(w - 2, 0) - 2 * margin);
    const int height = std::max(h - 2, 0);

    const float maxFontHeight = static_cast<float>(height) / 1.3f;
    auto font = getPopupMenuFont();
    if (shrinkFontToRow)
        font = shrunkTo(font, maxFontHeight);
    g.setFont(font);

    if (icon != nullptr)
    {
        // The icon column is as wide as the largest font that fits the row, 14 pixels at height
        // 20, and larger icons are only scaled down.
        const int iconWidth = std::min(width, juce::roundToInt(maxFontHeight));
        icon->drawWithin(g, juce::Rectangle<int>(left + 1, top, iconWidth, height).toFloat(),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        left += 1 + iconWidth;
        width -= iconWidth;
    }
    else
    {
        left += 1;
    }
    const int gap = std::min(width, juce::roundToInt(maxFontHeight * 0.5f));
    left += gap;
    width -= gap;

    // This also replaces the half alpha of an inactive row, so a ticked row has the full tick
    // colour.
    if (isTicked)
        colour = findColour(tickedItemTextColourId);
    g.setColour(colour);

    if (hasSubMenu)
    {
        // The arrow is sized from the unshrunk menu font. Its column is taken off width, so the
        // text ends before it.
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const int a = std::min(width, static_cast<int>(arrowHeight));
        const float ax = static_cast<float>(left + width - a) - 2.0f;
        width -= a;
        const float centre = static_cast<float>(y + 1) + static_cast<float>(std::max(h - 2, 0)) / 2.0f;
        const float half = arrowHeight * 0.5f;
        juce::Path arrow;
        arrow.startNewSubPath(ax, centre - half);
        arrow.lineTo(ax + half, centre);
        arrow.lineTo(ax, centre + half);
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }

    width -= std::min(width, 3);
    // A single line: text that is too long is squeezed and then cut short with an ellipsis.
    g.drawFittedText(text, left, top, width, height, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares the text's rectangle but is aligned right, at three quarters of the
        // row's font height.
        auto small = font;
        small.setHeight(juce::jlimit(0.1f, 10000.0f, font.getHeight() * 0.75f));
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, left, top, width, height, juce::Justification::centredRight, true);
    }
}

NVComboBox::NVComboBox(norvik::ControlTag controlTag)
    : NVComboBoxWithTag(controlTag),
      labelLookAndFeel(std::make_shared<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel>(true))
{
    // Setting the look makes the base class ask for a new label at once, so labelLookAndFeel has
    // to be ready in the initialiser list before this runs.
    setLookAndFeel(&comboLookAndFeel);
}

NVComboBox::NVComboBox(norvik::ControlTag controlTag, NVControlsListener* listener, std::shared_ptr<NVImage> picture)
    : NVComboBox(controlTag)
{
    // The listener is both registered with the box and kept here, because untickable choices are
    // reported by a direct call.
    controlsListener = listener;
    if (listener != nullptr)
        addListener(listener);
    image = std::move(picture);
    // The picture is taken as two frames, one above the other: 120 by 48 gives a box of 120 by 24.
    if (image != nullptr)
        setBounds(0, 0, static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()) / 2);
}

NVComboBox::~NVComboBox() { detachLookAndFeel(); }

// The bounds stay as they are, and frame mode 0 shows the top frame until another mode is set.
void NVComboBox::setImage(std::shared_ptr<NVImage> picture)
{
    frameMode = 0;
    image = std::move(picture);
    repaint();
}

// The id must not be 0, which marks entries that cannot be chosen. The item holds a counted
// reference to its callback, which frees it along with the menu.
void NVComboBox::addUntickableItem(const juce::String& text, int itemId)
{
    juce::PopupMenu::Item item(text);
    item.itemID = itemId;
    item.customCallback = new UntickableItemCustomCallback(*this, itemId);
    getRootMenu()->addItem(item);
}

void NVComboBox::detachLookAndFeel()
{
    // An open popup window still refers to the box's look-and-feel: let it go first.
    if (isPopupActive())
        juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel(nullptr);
}

void NVComboBox::showPopup()
{
    if (!isEnabled())
        return;

    // Ticks and the placeholder row go into a copy, so the stored menu never carries them. The
    // iterators also descend into submenus.
    juce::PopupMenu menu(*getRootMenu());
    bool hasItem = false;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        hasItem = hasItem || !it.getItem().isSeparator;
    if (hasItem)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (auto& item = it.getItem(); item.itemID != 0)
                item.isTicked = item.itemID == getSelectedId();
    }
    else
    {
        // A menu that is empty or holds only separators shows one disabled row, whose id 1 can
        // therefore never come back as a result.
        menu.addItem(1, getTextWhenNoChoicesAvailable(), false, false);
    }
    menu.setLookAndFeel(&getLookAndFeel());

    // The menu is at least as wide as the box, and a long list scrolls instead of spreading over
    // several columns.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(this)
                             .withInitiallySelectedItem(getSelectedId())
                             .withMinimumWidth(getWidth())
                             .withMaximumNumColumns(1);
    menu.showMenuAsync(options,
                       [safe = juce::Component::SafePointer<juce::Component>(this)](int result)
                       {
                           if (auto* box = dynamic_cast<NVComboBox*>(safe.getComponent()))
                               box->popupResult(result);
                       });
}

// Runs for each way the menu can close. A result of 0 means nothing was chosen, or an untickable
// item was, and keeps the selection. Since the change notification is asynchronous, onPopupClosed
// runs before listeners hear of the change, though getSelectedId already gives the new id.
void NVComboBox::popupResult(int itemId)
{
    juce::PopupMenu::dismissAllActiveMenus();
    repaint();
    hidePopup();
    if (itemId != 0)
        setSelectedId(itemId, juce::sendNotificationAsync);
    if (onPopupClosed)
        onPopupClosed();
}

bool NVComboBox::moveSelection(int step)
{
    // A step of 0 would test the same index forever if that item cannot be selected.
    if (step == 0)
        return false;
    // The unsigned cast ends the loop at both ends, as a negative index becomes huge. With item 0
    // selected and item 1 disabled, a step of 1 goes on to 2; with nothing selected the index is
    // -1, so a step of 1 starts at 0.
    for (int index = getSelectedItemIndex() + step; static_cast<unsigned>(index) < static_cast<unsigned>(getNumItems());
         index += step)
        if (selectIndexIfSelectable(index))
            return true;
    return false;
}

bool NVComboBox::selectIndexIfSelectable(int index)
{
    auto* item = getItemForIndex(index);
    // Untickable items are actions rather than values, so stepping passes over them like disabled
    // ones.
    if (item == nullptr || !item->isEnabled ||
        dynamic_cast<UntickableItemCustomCallback*>(item->customCallback.get()) != nullptr)
        return false;
    setSelectedId(item->itemID, juce::sendNotificationAsync);
    return true;
}

// Counts only entries with an id, including those in submenus, to match the indices of
// juce::ComboBox: in A, separator, B, index 1 is B. The pointer refers into the stored menu and is
// good only until that menu changes.
juce::PopupMenu::Item* NVComboBox::getItemForIndex(int index)
{
    int n = 0;
    for (juce::PopupMenu::MenuItemIterator it(*getRootMenu(), true); it.next();)
    {
        auto& item = it.getItem();
        if (item.itemID == 0)
            continue;
        if (n++ == index)
            return &item;
    }
    return nullptr;
}

void NVComboBox::untickableItemChosen(int itemId)
{
    // Stored first, so that the listener can read the id during the event.
    untickableChosenId = itemId;
    if (controlsListener != nullptr)
        controlsListener->controlEvent(this, NVControlsListener::untickableItemChosenEvent);
}

void NVComboBox::mouseEnter(const juce::MouseEvent&) { repaint(); }
void NVComboBox::mouseExit(const juce::MouseEvent&) { repaint(); }

void NVComboBox::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Events passed up from child components do not change the selection.
    if (!isPopupActive() && wheelSelectionEnabled && e.eventComponent == this &&
        !juce::approximatelyEqual(wheel.deltaY, 0.0f))
    {
        if (!wheel.isSmooth)
        {
            // A notched wheel moves one item per event, whatever the delta; rolling up goes to the
            // previous item.
            moveSelection(wheel.deltaY > 0 ? -1 : 1);
            return;
        }
        // Smooth devices send many small deltas, so they are summed and the remainder is kept for
        // the next event: 0.3 adds 1.5, which moves one item and leaves 0.5.
        wheelAccumulator += wheel.deltaY * 5.0f;
        while (wheelAccumulator > 1.0f)
        {
            wheelAccumulator -= 1.0f;
            moveSelection(-1);
        }
        while (wheelAccumulator < -1.0f)
        {
            wheelAccumulator += 1.0f;
            moveSelection(1);
        }
        // The event counts as used even at the end of the list, so a surrounding view does not
        // start to scroll.
        return;
    }
    // The base class hands the event to the parent, which lets a surrounding view scroll.
    juce::Component::mouseWheelMove(e, wheel);
}

/*
 * Lays out and paints a scrolling settings list from nested blocks: rows go into a category's
 * content, which sits below the category's title. Height travels upwards: the content wrap sums
 * its visible items and resizes itself, and the category takes that height when setFirstInPage
 * runs. Width travels down through resized, which lays out each level again. Item lists hold plain
 * pointers that nothing here deletes, so an item must outlive its container's use of it. After
 * showing or hiding an item, layoutItems has to run again, as no visibility change is watched.
 */
#include "ui/SettingsBlocks.h"

// The overlay starts hidden; enablementChanged shows it while the wrap is disabled.
CategoryContentWrap::CategoryContentWrap() { addChildComponent(disabledOverlay); }

void CategoryContentWrap::addItem(juce::Component* item)
{
    items.add(item);
    addAndMakeVisible(item);
    layoutItems();
}

void CategoryContentWrap::setColours(juce::uint32 background, juce::uint32 outline)
{
    backgroundColour = background;
    outlineColour = outline;
    repaint();
}

void CategoryContentWrap::layoutItems()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    int sum = 0;
    SettingsRow* lastRow = nullptr;
    for (auto* item : items)
    {
        if (!item->isVisible())
            continue;
        box.items.add(juce::FlexItem(*item)
                          .withMinHeight(static_cast<float>(item->getHeight()))
                          .withMargin(juce::FlexItem::Margin(0.0f, 14.0f, 0.0f, 14.0f)));
        sum += item->getHeight();
        if (auto* row = dynamic_cast<SettingsRow*>(item))
        {
            // Visible rows first get their line back, then the last one loses it below, so the
            // result stays right when rows are added, shown or hidden.
            row->drawBottomLine = true;
            row->repaint();
            lastRow = row;
        }
    }
    if (lastRow != nullptr)
    {
        lastRow->drawBottomLine = false;
        lastRow->repaint();
    }

    // Two rows of 41 pixels give 82 + 4 = 86 and fill 2 to 84, which leaves 2 pixels free at both
    // ends. A changed size calls resized and so this method again; the nested pass finds the same
    // sum, and the recursion ends there.
    setSize(getWidth(), sum + 4);
    box.performLayout(juce::Rectangle<int>(0, 2, getWidth(), getHeight()));

    disabledOverlay.setBounds(getLocalBounds());
    // Items added later would lie above the overlay and still get the mouse. False keeps the
    // keyboard focus where it is.
    disabledOverlay.toFront(false);
}

void CategoryContentWrap::resized() { layoutItems(); }

juce::Rectangle<float> CategoryContentWrap::frameArea() const
{
    // The half pixel inset puts the 1 pixel outline on whole pixels: at width 100 its centre runs
    // from 0.5 to 99.5.
    return {0.5f, 0.5f, static_cast<float>(std::max(0, getWidth() - 1)),
            static_cast<float>(std::max(0, getHeight() - 1))};
}

void CategoryContentWrap::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(backgroundColour));
    g.fillRoundedRectangle(frameArea(), 4.0f);
    g.setColour(juce::Colour(outlineColour));
    g.drawRoundedRectangle(frameArea(), 4.0f, 1.0f);
}

void CategoryContentWrap::paintOverChildren(juce::Graphics& g)
{
    if (isEnabled())
        return;
    // Alpha 0x99 is 153 of 255, so the children show through at 40 percent.
    g.setColour(juce::Colour(backgroundColour).withAlpha(static_cast<juce::uint8>(0x99)));
    g.fillRoundedRectangle(frameArea(), 4.0f);
}

void CategoryContentWrap::enablementChanged() { disabledOverlay.setVisible(!isEnabled()); }

void CategoryContentWrap::setTooltip(const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip(text);
    // While disabled, the overlay is what lies under the mouse, so it needs the same text.
    disabledOverlay.setTooltip(text);
}

CategoryComponent::CategoryComponent(const juce::String& titleText)
{
    setBounds(0, 0, 50, 50);
    title.setText(titleText, juce::dontSendNotification);
    title.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(title);
    addAndMakeVisible(content);
}

void CategoryComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    // For the first block the shift is 2: the title starts at -2 and the content at 34. A block
    // 120 high then leaves the content 120 - 34 = 86.
    const int shift = 2 * firstInPage;
    title.setBounds(2, -shift, std::max(0, w - 4), titleHeight);
    content.setBounds(0, titleHeight - shift, w, std::max(0, h - (titleHeight - shift)));
}

// Only the content grows here; the block itself takes the new height at the next setFirstInPage.
void CategoryComponent::addItem(juce::Component* item) { content.addItem(item); }

void CategoryComponent::setStyle(const juce::String& text, juce::uint32 background, juce::uint32 outline,
                                 const juce::Font& font)
{
    title.setText(text, juce::dontSendNotification);
    title.setFont(font);
    content.setColours(background, outline);
    content.repaint();
}

void CategoryComponent::setContentEnabled(bool enabled) { content.setEnabled(enabled); }

void CategoryComponent::setFirstInPage(int first)
{
    firstInPage = first;
    // The content must settle its height first, because the block's own height is computed from
    // it: 86 + 36 - 2 = 120 for a first block.
    content.layoutItems();
    setBounds(getX(), getY(), getWidth(), content.getHeight() + titleHeight - 2 * firstInPage);
}

void CategoryComponent::setTooltip(const juce::String& text)
{
    juce::SettableTooltipClient::setTooltip(text);
    content.setTooltip(text);
}

SettingsRow::SettingsRow(const juce::String& caption)
{
    label.setText(caption, juce::dontSendNotification);
    // This already runs resized, which fills rowArea. During construction the call reaches this
    // class's layoutItems, not an override.
    setSize(100, 41);
    addAndMakeVisible(label);
}

void SettingsRow::addItem(juce::Component* item)
{
    items.add(item);
    addAndMakeVisible(item);
    layoutItems();
}

void SettingsRow::addItemNextToLabel(juce::Component* item)
{
    itemsNextToLabel.add(item);
    addAndMakeVisible(item);
}

void SettingsRow::setLabelText(const juce::String& text) { label.setText(text, juce::dontSendNotification); }

// Components next to the caption keep their place until the next layoutItems, since their x
// depends on the text and font set here.
void SettingsRow::setStyle(const juce::String& text, juce::uint32 background, juce::uint32 line, const juce::Font& font)
{
    label.setText(text, juce::dontSendNotification);
    backgroundColour = background;
    lineColour = line;
    label.setFont(font);
}

void SettingsRow::setJustification(int justifyContent)
{
    justification = justifyContent;
    layoutItems();
}

void SettingsRow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(backgroundColour));
    if (drawBottomLine)
    {
        g.setColour(juce::Colour(lineColour));
        g.fillRect(2, getHeight() - 1, std::max(0, getWidth() - 4), 1);
    }
}

void SettingsRow::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const int top = h > 2 ? 1 : 0;
    // A row 41 high gets an area from 1 to 39, clear of the bottom line at y 40. Heights of 2 or
    // less give an empty area instead of a negative one.
    const int height = h > 2 ? h - 3 : 0;
    label.setBounds(5, top, std::max(0, w - 10), height);
    rowArea = {5, top, std::max(0, w - 14), height};
    layoutItems();
}

void SettingsRow::layoutItems()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.justifyContent = static_cast<juce::FlexBox::JustifyContent>(justification);

    int tallest = 0;
    for (auto* item : items)
    {
        if (!item->isVisible())
            continue;
        // Testing the box, not the index, gives the 5 pixel margin to the first visible control
        // even when hidden ones come before it.
        const float leftMargin = box.items.isEmpty() ? 5.0f : static_cast<float>(itemGap);
        box.items.add(juce::FlexItem(*item)
                          .withMinWidth(static_cast<float>(item->getWidth()))
                          .withHeight(static_cast<float>(item->getHeight()))
                          .withMargin(juce::FlexItem::Margin(0.0f, 0.0f, 0.0f, leftMargin)));
        tallest = std::max(tallest, item->getHeight());
    }
    // The strip is as high as the tallest control and centred in the row: with an area from 1, 38
    // high, and a tallest control of 24, it starts at 1 + 19 - 12 = 8.
    box.performLayout(juce::Rectangle<int>(rowArea.getX(), rowArea.getY() + rowArea.getHeight() / 2 - tallest / 2,
                                           rowArea.getWidth(), tallest));

    if (itemsNextToLabel.isEmpty())
        return;
    // Starts 10 pixels after the measured text: label x 5 and text 80 wide give 95, and a
    // component 20 wide puts the next at 125. Their y is left as the caller set it, and hidden
    // ones take up room too.
    int x = label.getX() + juce::roundToInt(label.getFont().getStringWidthFloat(label.getText())) + 10;
    for (auto* item : itemsNextToLabel)
    {
        item->setTopLeftPosition(x, item->getY());
        x += item->getWidth() + 10;
    }
}

// Added before any item, the highlight stays behind them.
SelectableItemsContainer::SelectableItemsContainer() { addAndMakeVisible(highlight); }

void SelectableItemsContainer::addItem(juce::Component* item)
{
    item->setWantsKeyboardFocus(false);
    items.add(item);
    addAndMakeVisible(item);
    layoutItems();
}

void SelectableItemsContainer::select(int index)
{
    if (index < 0 || index >= items.size())
        return;
    // Copies the item's position at this moment, so the items must be laid out before the call.
    highlight.setTopLeftPosition(items[index]->getPosition());
    selectedIndex = index;
}

void SelectableItemsContainer::layoutItems()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto* item : items)
        if (item->isVisible())
            box.items.add(juce::FlexItem(*item)
                              .withHeight(static_cast<float>(item->getHeight()))
                              .withMargin(juce::FlexItem::Margin(0.0f, 0.0f, static_cast<float>(itemGap), 0.0f)));
    box.performLayout(getLocalBounds());
}

void SelectableItemsContainer::resized() { layoutItems(); }

void SelectableItemsContainer::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

// Drops the callback and whatever it captured before the viewport base is torn down.
SettingsViewPort::~SettingsViewPort() { onScrolled = nullptr; }

void SettingsViewPort::visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea)
{
    // The callback is optional. It can repeat an offset, since a change of the area's size also
    // arrives here.
    if (onScrolled)
        onScrolled(newVisibleArea.getY());
}

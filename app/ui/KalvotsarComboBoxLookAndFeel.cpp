/*
 * Sets the text, row size and placement of the drop-down lists. getPopupMenuFont is the one source
 * of the font: the closed box uses it and the row measurement starts from it.
 * getOptionsForComboBoxPopupMenu passes the label's height as the standard row height, which JUCE
 * hands back to getIdealPopupMenuItemSize when it lays out the list.
 */
#include "ui/KalvotsarComboBoxLookAndFeel.h"

#include "resources/EmbeddedResources.h"

KalvotsarComboBoxLookAndFeel::KalvotsarComboBoxLookAndFeel()
    : regularTypeface(getEmbeddedTypeface("HelveticaNowTextRegular_ttf"))
{
}

void KalvotsarComboBoxLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                     bool hasSubMenu, const juce::String& text,
                                                     const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                     const juce::Colour* textColourToUse)
{
    // The list keeps its 12-point font whatever the row height.
    drawMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, icon,
                 textColourToUse, false);
}

juce::Font KalvotsarComboBoxLookAndFeel::getPopupMenuFont()
{
    // Without the embedded typeface, JUCE's default font stands in at the same point size.
    return regularTypeface != nullptr ? juce::Font(regularTypeface).withPointHeight(12.0f)
                                      : juce::Font(12.0f).withPointHeight(12.0f);
}

juce::Font KalvotsarComboBoxLookAndFeel::getComboBoxFont(juce::ComboBox&) { return getPopupMenuFont(); }

void KalvotsarComboBoxLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                             int standardMenuItemHeight, int& idealWidth,
                                                             int& idealHeight)
{
    // A separator takes half a row, or 10 pixels when no standard height is given.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }
    auto font = getPopupMenuFont();
    // A standard height of 13 limits the font height to 10; the row then becomes 18 high and the
    // text gets 18 pixels on each side. A height of 0 sets no limit.
    const float limit = static_cast<float>(standardMenuItemHeight) / 1.3f;
    if (standardMenuItemHeight > 0 && font.getHeight() > limit)
        font.setHeight(juce::jlimit(0.1f, 10000.0f, limit));
    idealHeight = juce::roundToInt(font.getHeight() * 1.8f);
    idealWidth = juce::roundToInt(font.getStringWidthFloat(text)) + 2 * idealHeight;
}

juce::PopupMenu::Options KalvotsarComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box,
                                                                                      juce::Label& label)
{
    // The list opens at the selected item, in one column at least as wide as the box.
    return juce::PopupMenu::Options()
        .withTargetComponent(&box)
        .withInitiallySelectedItem(box.getSelectedId())
        .withMinimumWidth(box.getWidth())
        .withMaximumNumColumns(1)
        .withStandardItemHeight(label.getHeight());
}

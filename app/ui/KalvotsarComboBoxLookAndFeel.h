#pragma once

#include "ui/NVComboBox.h"

// The settings page's, the top bar's and the debug panel's drop-downs: the combo
// box look with the main typeface at 12 points in the list and the box.
class KalvotsarComboBoxLookAndFeel : public NVComboBox::NVComboBoxLookAndFeel
{
public:
    KalvotsarComboBoxLookAndFeel();

    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColourToUse) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override;

private:
    juce::Typeface::Ptr regularTypeface;
};

#pragma once

#include "ui/NVPanels.h"

#include <functional>

// Building blocks of the settings page's scrolling list. They lay out and paint
// only; the components they hold are owned by the page that builds them.

// Stacks a category's children in a rounded frame, 14 pixels in from each side;
// disabled, it dims its content and catches the mouse with an overlay.
class CategoryContentWrap : public juce::Component, public juce::SettableTooltipClient
{
public:
    CategoryContentWrap();

    void addItem(juce::Component* item);
    void setColours(juce::uint32 background, juce::uint32 outline);
    // Stacks the visible children and takes their height plus 4.
    void layoutItems();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void enablementChanged() override;
    void setTooltip(const juce::String& text) override;

    const juce::Array<juce::Component*>& getItems() const { return items; }
    NVComponentWithBackgroundClr& getDisabledOverlay() { return disabledOverlay; }

private:
    juce::Rectangle<float> frameArea() const;

    juce::Array<juce::Component*> items;
    juce::uint32 backgroundColour = 0;
    juce::uint32 outlineColour = 0;
    NVComponentWithBackgroundClr disabledOverlay;
};

// A titled block of the settings page: the title line above its content.
class CategoryComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit CategoryComponent(const juce::String& titleText);

    void resized() override;
    void addItem(juce::Component* item);
    void setStyle(const juce::String& text, juce::uint32 background, juce::uint32 outline, const juce::Font& font);
    void setContentEnabled(bool enabled);
    // 1 for the first block of a page, which sits 2 pixels higher and is 2 pixels shorter.
    void setFirstInPage(int first);
    void setTooltip(const juce::String& text) override;

    CategoryContentWrap& getContent() { return content; }
    juce::Label& getTitle() { return title; }
    int getFirstInPage() const { return firstInPage; }

private:
    static constexpr int titleHeight = 36;

    CategoryContentWrap content;
    int firstInPage = 0;
    juce::Label title;
};

// One line of the settings page: a caption on the left, controls on the right
// (and optionally right after the caption text).
class SettingsRow : public juce::Component
{
public:
    explicit SettingsRow(const juce::String& caption);

    void addItem(juce::Component* item);
    // Placed right after the caption text by the next layout.
    void addItemNextToLabel(juce::Component* item);
    void setLabelText(const juce::String& text);
    void setStyle(const juce::String& text, juce::uint32 background, juce::uint32 line, const juce::Font& font);
    // A juce::FlexBox::JustifyContent value for the controls.
    void setJustification(int justifyContent);

    void paint(juce::Graphics& g) override;
    void resized() override;
    virtual void layoutItems();

    juce::Label& getLabel() { return label; }
    juce::Rectangle<int> getRowArea() const { return rowArea; }
    bool getDrawBottomLine() const { return drawBottomLine; }

    // Managed by the content wrap that holds the row: its last row has no line.
    bool drawBottomLine = true;

protected:
    juce::Label label;
    juce::Array<juce::Component*> items;
    juce::Array<juce::Component*> itemsNextToLabel;
    juce::Rectangle<int> rowArea;
    juce::uint32 backgroundColour = 0;
    juce::uint32 lineColour = 0;
    int itemGap = 16;
    int justification = static_cast<int>(juce::FlexBox::JustifyContent::flexEnd);
};

// Stacks items 5 pixels apart and moves a highlight picture onto the selected one.
class SelectableItemsContainer : public juce::Component
{
public:
    SelectableItemsContainer();

    void addItem(juce::Component* item);
    // Out-of-range indexes change nothing.
    void select(int index);
    void layoutItems();

    void resized() override;
    // Swallowed, so the page behind does not scroll.
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    NVComponentWithBackgroundImg& getHighlight() { return highlight; }
    int getSelectedIndex() const { return selectedIndex; }

private:
    NVComponentWithBackgroundImg highlight;
    juce::Array<juce::Component*> items;
    int selectedIndex = 0;
    int itemGap = 5;
};

// The settings page's scrolling frame; reports the vertical scroll offset.
class SettingsViewPort : public juce::Viewport
{
public:
    ~SettingsViewPort() override;

    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override;

    std::function<void(int)> onScrolled;
};

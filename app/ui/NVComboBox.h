#pragma once

#include "ui/MRImagesContainer.h"
#include "ui/NVControls.h"

class NVComboBox;

namespace UntickableItem
{
// Told when a list item that cannot be ticked is chosen.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void untickableItemChosen(int itemId) = 0;
};
} // namespace UntickableItem

// Marks a popup item as untickable: choosing it tells the box (which reports
// event code 3) and leaves the selection as it is.
class UntickableItemCustomCallback : public juce::PopupMenu::CustomCallback
{
public:
    UntickableItemCustomCallback(NVComboBox& box, int itemId);
    bool menuItemTriggered() override;

private:
    juce::Component::SafePointer<juce::Component> owner;
    int id;
};

// The widget kit's drop-down: one frame of a picture with its text on top, a
// dark rounded popup, and items that can be marked as not selectable.
class NVComboBox : public NVComboBoxWithTag, public UntickableItem::Listener
{
public:
    class CustomComboBoxLabel : public juce::Label
    {
    public:
        class CustomComboBoxLabelLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            explicit CustomComboBoxLabelLookAndFeel(bool shouldDrawText) : drawText(shouldDrawText) {}
            void drawLabel(juce::Graphics& g, juce::Label& label) override;

            bool drawText;
        };

        CustomComboBoxLabel(const juce::String& name, const juce::String& text,
                            std::shared_ptr<CustomComboBoxLabelLookAndFeel> labelLook);
        ~CustomComboBoxLabel() override;

    private:
        std::shared_ptr<CustomComboBoxLabelLookAndFeel> labelLookAndFeel;
    };

    class NVComboBoxLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        enum ColourIds
        {
            tickedItemTextColourId = 0x0AA00000,
        };

        NVComboBoxLookAndFeel();
        ~NVComboBoxLookAndFeel() override;

        juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
        void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                          int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont(juce::ComboBox& box) override;
        juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
        void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
        void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                               const juce::String& shortcutKeyText, const juce::Drawable* icon,
                               const juce::Colour* textColourToUse) override;
        void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                       int& idealWidth, int& idealHeight) override;

        virtual juce::Typeface::Ptr getCustomTypeface();

    protected:
        // The item drawing, with the popup font either shrunk to the row (row height / 1.3) or kept.
        void drawMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                          bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                          const juce::String& shortcutKeyText, const juce::Drawable* icon,
                          const juce::Colour* textColourToUse, bool shrinkFontToRow);

        // One Inter typeface for every box alive: each one made from the
        // embedded font copies it into the font engine's list for good.
        struct SharedTypeface;
        juce::SharedResourcePointer<SharedTypeface> sharedTypeface;
    };

    explicit NVComboBox(norvik::ControlTag controlTag);
    NVComboBox(norvik::ControlTag controlTag, NVControlsListener* listener, std::shared_ptr<NVImage> picture);
    ~NVComboBox() override;

    // Shows frame 0 of the picture from now on; the size stays.
    void setImage(std::shared_ptr<NVImage> picture);
    // Adds an item that can be chosen in the popup but never becomes the selection.
    void addUntickableItem(const juce::String& text, int itemId);

    void showPopup() override;
    virtual void detachLookAndFeel();
    virtual void popupResult(int itemId);
    virtual bool moveSelection(int step);
    virtual bool selectIndexIfSelectable(int index);
    virtual juce::PopupMenu::Item* getItemForIndex(int index);

    void untickableItemChosen(int itemId) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    const std::shared_ptr<NVImage>& getImage() const { return image; }
    int getFrameMode() const { return frameMode; }
    int getUntickableChosenId() const { return untickableChosenId; }
    float getWheelAccumulator() const { return wheelAccumulator; }
    std::shared_ptr<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel> getLabelLookAndFeel() const
    {
        return labelLookAndFeel;
    }

    std::function<void()> onPopupClosed;
    bool wheelSelectionEnabled = true;

private:
    NVComboBoxLookAndFeel comboLookAndFeel;
    float wheelAccumulator = 0.0f;
    std::shared_ptr<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel> labelLookAndFeel;
    int untickableChosenId = -1;
    int frameMode = 1;
    std::shared_ptr<NVImage> image;
    NVControlsListener* controlsListener = nullptr;
};

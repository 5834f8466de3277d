#pragma once

#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVPanels.h"

#include <functional>
#include <memory>
#include <vector>

// The two-picture progress bar of the dialogs: the background picture, and over it
// the left part of the fill picture, as wide as the value (0 to 1) says.
class ProgressIndicator : public juce::Component
{
public:
    ProgressIndicator(std::shared_ptr<NVImage> fillImage, std::shared_ptr<NVImage> backgroundImage);

    void setValue(float newValue);
    float getValue() const { return value; }

    void paint(juce::Graphics& g) override;

    // Where the fill picture goes and which part of it: the fill is centred in the
    // background and cut at value of the inner width.
    struct FillParts
    {
        juce::Rectangle<int> destination;
        juce::Rectangle<int> source;
    };
    static FillParts fillParts(juce::Rectangle<int> bounds, juce::Rectangle<int> fillSize,
                               juce::Rectangle<int> backgroundSize, float value);

private:
    float value = 0.0f;
    std::shared_ptr<NVImage> background;
    std::shared_ptr<NVImage> fill;
};

// The base of the product's dialogs: a title line, a message, a row of picture
// buttons and an optional progress bar, shown in a modal window titled
// "NORVIK HEADPHONES" by showModalDialog. Message thread only.
class KVDlgBase : public NVComponentWithBackgroundClr, public juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 608;
    static constexpr int defaultHeight = 230;
    static constexpr int defaultButtonGap = 46;
    static constexpr int gradientDarkId = 0x0500000D;
    static constexpr int gradientLightId = 0x0500000E;

    explicit KVDlgBase(MRImagesContainer& imageStore);
    ~KVDlgBase() override;

    // Shows the dialog in a modal window centred on the screen. When the window
    // finishes, for whatever reason, a dialog that still exists gets dialogClosed
    // and is hidden; with windowOwnsDialog the window deletes the dialog. A
    // dialog that is up already only comes to the front: one window each.
    static void showModalDialog(KVDlgBase* dialog, bool windowOwnsDialog);

    // Ends the modal state of the dialog window that holds this dialog; nothing outside one.
    void closeDialog();

    // True while this dialog is shown in its modal window.
    bool isUp() const;
    // True while any dialog is shown in its modal window.
    static bool isAnyDialogUp();

    // Deletes now every dialog drawn from imageStore, with its window: the
    // store's owner calls it before the store goes. A window left for the
    // toolkit's shutdown would be deleted after its timers are gone.
    static void deleteDialogsOver(const MRImagesContainer& imageStore);

    // Every dialog alive now, oldest first; message thread only.
    static const std::vector<KVDlgBase*>& getLiveDialogs() { return liveDialogs(); }

    // Button_M_png with two frames, the text, this dialog as listener; made visible.
    void addButton(NVButton& button, const juce::String& text);
    // False, with nothing changed, when a progress-bar picture is missing.
    bool addProgressIndicator();
    void setProgress(float value);
    ProgressIndicator* getProgressIndicator() const { return progressIndicator.get(); }

    void setMessageText(const juce::String& text);
    void setTitleText(const juce::String& text);
    juce::Label& getTitleLabel() { return titleLabel; }
    juce::Label& getMessageLabel() { return messageLabel; }

    // Puts the dialog back to its first step before it is shown.
    virtual void resetDialog() = 0;
    // The dialog's modal window has finished.
    virtual void dialogClosed() = 0;

    void resized() override;
    void paint(juce::Graphics& g) override;
    // The palette colours come from the look-and-feel in use: lay out again when it changes.
    void lookAndFeelChanged() override;

    // The window that holds the dialog, or null.
    juce::DialogWindow* findDialogWindow() const;

    int getButtonRowY() const { return buttonRowY; }
    int getButtonGap() const { return buttonGap; }

    // Set by the owner; only the update splash calls it.
    std::function<bool(int)> onResult;

private:
    static std::vector<KVDlgBase*>& liveDialogs();

protected:
    // Places a button with its centre at (centreX, rowY).
    static void centreButton(juce::Component& button, int centreX, int rowY);

    juce::Label titleLabel;
    juce::Label messageLabel;
    MRImagesContainer& images;
    std::unique_ptr<ProgressIndicator> progressIndicator;
    int buttonRowY = 0;
    int buttonGap = defaultButtonGap;
    juce::ColourGradient backgroundGradient;
    bool useBackgroundGradient = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(KVDlgBase)
    JUCE_DECLARE_NON_COPYABLE(KVDlgBase)
};

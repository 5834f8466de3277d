#pragma once

// Stand-ins for the dialog base and the small dialogs, the link-pairing and
// factory-reset dialogs and the service panel, which are built apart. Each
// keeps only what the main view calls, under the names the main view uses.
// When the real classes land, this file becomes the includes of their headers.

#include "connection/CommunicationMiddleware.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

// A dialog shown in a modal window titled "NORVIK HEADPHONES".
class KVDlgBase : public juce::Component
{
public:
    // Told the button that closed the dialog; true closes it.
    std::function<bool(int button)> onResult;

    virtual void resetDialog() {}

    // windowOwnsDialog false: the caller keeps the dialog; the window only shows it.
    static void showModalDialog(KVDlgBase* dialog, bool windowOwnsDialog)
    {
        if (dialog == nullptr)
            return;
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "NORVIK HEADPHONES";
        options.content.set(dialog, windowOwnsDialog);
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.launchAsync();
    }

    // Closes the modal window that shows this dialog, if any.
    void closeDialog()
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    }
};

class NVSmallModalDialog : public KVDlgBase
{
public:
    NVSmallModalDialog(const juce::String& titleText, const juce::String& messageText)
    {
        title.setText(titleText, juce::dontSendNotification);
        title.setFont(mainFontBold(18.0f));
        message.setText(messageText, juce::dontSendNotification);
        message.setJustificationType(juce::Justification::topLeft);
        for (auto* label : {&title, &message})
        {
            label->setColour(juce::Label::textColourId, juce::Colours::white);
            addAndMakeVisible(label);
        }
        setSize(420, 180);
    }

    // Mask 1 "Close", 2 "OK". The dialog belongs to its window; the result is
    // null once the window has closed.
    static NVSmallModalDialog* showMessage(MRImagesContainer&, const juce::String& titleText,
                                           const juce::String& messageText, int buttonMask,
                                           std::function<void(int)> callback = {}, juce::Point<int> size = {420, 180})
    {
        auto* dialog = new NVSmallModalDialog(titleText, messageText);
        dialog->setSize(size.x, size.y);
        dialog->buttonMask = buttonMask;
        dialog->resultCallback = std::move(callback);
        showModalDialog(dialog, true);
        return dialog;
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff1c1c1c)); }
    void resized() override
    {
        title.setBounds(20, 16, getWidth() - 40, 26);
        message.setBounds(20, 50, getWidth() - 40, getHeight() - 66);
    }

    juce::String getTitleText() const { return title.getText(); }
    juce::String getMessageText() const { return message.getText(); }

    int buttonMask = 1;
    std::function<void(int)> resultCallback;

private:
    juce::Label title, message;
};

// Covers the window below the top bar while no headphones are connected.
class ConnectOverlay : public juce::Component
{
public:
    ConnectOverlay(std::shared_ptr<NVImage> backgroundImage, std::shared_ptr<NVImage> closeImage)
        : background(std::move(backgroundImage)), close(std::move(closeImage))
    {
    }

    void layout() {}
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xe0141414));
        g.setColour(juce::Colours::white);
        g.setFont(mainFontBold(22.0f));
        g.drawText("Connect your NVH headphones", getLocalBounds().withTrimmedBottom(40), juce::Justification::centred);
        g.setFont(mainFont(14.0f));
        g.drawText("Turn them on, or plug them in over USB", getLocalBounds().withTrimmedTop(40),
                   juce::Justification::centred);
    }

private:
    std::shared_ptr<NVImage> background, close;
};

// Covers the whole view while a firmware (or the software) must be updated first.
class ForceUpdateSplash : public KVDlgBase
{
public:
    explicit ForceUpdateSplash(MRImagesContainer&) { setInterceptsMouseClicks(true, true); }

    void setTexts(const juce::String& titleText, const juce::String& messageText)
    {
        title = titleText;
        message = messageText;
        repaint();
    }
    void setHeadphonesRequired(bool required) { headphonesRequired = required; }
    void setTransmitterRequired(bool required) { transmitterRequired = required; }
    bool isHeadphonesRequired() const { return headphonesRequired; }
    bool isTransmitterRequired() const { return transmitterRequired; }
    // Shown exactly while a flag is set, brought to the front without focus.
    void updateVisibility()
    {
        setVisible(headphonesRequired || transmitterRequired);
        if (isVisible())
            toFront(false);
    }
    juce::String getTitleText() const { return title; }
    juce::String getMessageText() const { return message; }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xf0141414));
        g.setColour(juce::Colours::white);
        g.setFont(mainFontBold(24.0f));
        g.drawText(title, getLocalBounds().withTrimmedBottom(50), juce::Justification::centred);
        g.setFont(mainFont(15.0f));
        g.drawText(message, getLocalBounds().withTrimmedTop(30), juce::Justification::centred);
    }

private:
    juce::String title, message;
    std::atomic<bool> headphonesRequired{false}, transmitterRequired{false};
};

// The progress window of a file fetched from the headphones.
class ProgressBackgroundThread
{
public:
    ProgressBackgroundThread(juce::Component*, const juce::String&, const juce::String&, const juce::String&) {}
    void launch() { launched = true; }
    void setProgress(float value) { progress = value; }
    void setFailed() { failed = true; }
    void setFailedFlag(bool value) { failed = value; }
    void finish(float rate) { finishedRate = rate, finished = true; }

    bool launched = false, failed = false, finished = false;
    float progress = 0.0f, finishedRate = 0.0f;
};

class ForceNewUWBLinkDlg : public KVDlgBase
{
public:
    ForceNewUWBLinkDlg(MRImagesContainer&, CommunicationMiddleware&, CommunicationMiddleware&) { setSize(400, 200); }
};

class FactoryResetDlg : public KVDlgBase
{
public:
    FactoryResetDlg(MRImagesContainer&, CommunicationMiddleware&, CommunicationMiddleware&) { setSize(400, 200); }
};

// The hidden service panel.
class DebugComponent : public juce::Component
{
public:
    DebugComponent(MRImagesContainer&, NVControlsListener* listener)
    {
        fwUpdateCheckSwitch.setClickingTogglesState(true);
        fwUpdateCheckSwitch.setToggleState(true, juce::dontSendNotification);
        fwUpdateCheckSwitch.addListener(listener);
    }

    void initContent(std::shared_ptr<NVImage>) {}
    // From any thread: to the device-text log while the "gap log" switch is on.
    void writeGapLog(const std::string&) {}
    bool isGapLogOn() const { return gapLogOn; }
    juce::Button& getFwUpdateCheckSwitch() { return fwUpdateCheckSwitch; }

    std::atomic<bool> gapLogOn{false};

private:
    NVTextButtonWithTag fwUpdateCheckSwitch{26};
};

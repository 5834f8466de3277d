/*
 * Opens dialogs in modal windows, closes them again and draws their common background and progress
 * bar. The constructor and destructor keep a shared list of live dialogs, which isAnyDialogUp and
 * deleteDialogsOver walk. No dialog stores its window: it is looked up through the parents each
 * time it is needed. showModalDialog returns while the dialog is still up, and the end of the
 * modal state, for instance through closeDialog, later runs dialogClosed and hides the dialog.
 */
#include "views/dialogs/KVDlgBase.h"

#include <algorithm>
#include <vector>

#include "ui/KalvostarLookAndFeel.h"

namespace
{
// A null image gives an empty rectangle, which drawPart treats as nothing to draw.
juce::Rectangle<int> sizeOf(const std::shared_ptr<NVImage>& image)
{
    if (image == nullptr)
        return {};
    if (image->isDrawable != 0)
        return {0, 0, juce::roundToInt(image->getWidth()), juce::roundToInt(image->getHeight())};
    const auto size = image->getSizeAtScale1();
    return {0, 0, size.width, size.height};
}

void drawPart(juce::Graphics& g, const std::shared_ptr<NVImage>& image, juce::Rectangle<int> destination,
              juce::Rectangle<int> source)
{
    // The empty-source test also keeps the two divisions below from dividing by zero.
    if (image == nullptr || destination.isEmpty() || source.isEmpty())
        return;
    if (image->isDrawable == 0)
    {
        drawNVImageFrame(g, image->scaleSet, destination, source);
        return;
    }
    if (image->drawable == nullptr)
        return;
    // A drawing has no pixels to cut: clip to the part and stretch the whole picture.
    const juce::Graphics::ScopedSaveState state(g);
    // Example: the left 50 of a 100 wide drawing go to a destination 100 wide at x 10. Then sx is
    // 2, the whole picture is laid out from x 10 with a width of 200, and the clip keeps only 10
    // to 110.
    const auto full = sizeOf(image);
    const float sx = static_cast<float>(destination.getWidth()) / static_cast<float>(source.getWidth());
    const float sy = static_cast<float>(destination.getHeight()) / static_cast<float>(source.getHeight());
    g.reduceClipRegion(destination);
    const auto whole =
        juce::Rectangle<float>(static_cast<float>(destination.getX()) - static_cast<float>(source.getX()) * sx,
                               static_cast<float>(destination.getY()) - static_cast<float>(source.getY()) * sy,
                               static_cast<float>(full.getWidth()) * sx, static_cast<float>(full.getHeight()) * sy);
    image->drawable->drawWithin(g, whole, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace

//==============================================================================
ProgressIndicator::ProgressIndicator(std::shared_ptr<NVImage> fillImage, std::shared_ptr<NVImage> backgroundImage)
    : background(std::move(backgroundImage)), fill(std::move(fillImage))
{
    // The bar is as large as the background picture, or as the fill when there is no background.
    const auto size = background != nullptr ? sizeOf(background) : sizeOf(fill);
    setSize(size.getWidth(), size.getHeight());
    setInterceptsMouseClicks(false, false);
}

void ProgressIndicator::setValue(float newValue)
{
    value = newValue;
    repaint();
}

void ProgressIndicator::paint(juce::Graphics& g)
{
    if (background != nullptr)
        drawPart(g, background, getLocalBounds(), sizeOf(background));
    if (fill == nullptr)
        return;

    const auto fillSize = sizeOf(fill);
    // Without a background the fill's own size stands in for it, which makes both margins 0.
    const auto parts =
        fillParts(getLocalBounds(), fillSize, background != nullptr ? sizeOf(background) : fillSize, value);
    drawPart(g, fill, parts.destination, parts.source);
}

// Example: bounds and background 300 by 20 at the origin, fill 280 by 10, value 0.5. The margins
// are 10 and 5, inner is 280 wide and edge is 140, so the destination starts at x 10 and is 130
// wide, while the source is 140 wide. As long as edge has not passed marginX, the destination
// width is 0 and drawPart draws nothing.
ProgressIndicator::FillParts ProgressIndicator::fillParts(juce::Rectangle<int> bounds, juce::Rectangle<int> fillSize,
                                                          juce::Rectangle<int> backSize, float value)
{
    const int marginX = static_cast<int>(static_cast<float>(backSize.getWidth() - fillSize.getWidth()) / 2.0f);
    const int marginY = static_cast<int>(static_cast<float>(backSize.getHeight() - fillSize.getHeight()) / 2.0f);
    const juce::Rectangle<int> inner(bounds.getX() + marginX, bounds.getY() + marginY,
                                     juce::jmax(0, bounds.getWidth() - 2 * marginX),
                                     juce::jmax(0, bounds.getHeight() - 2 * marginY));
    const int edge = static_cast<int>(static_cast<float>(inner.getWidth()) * value);
    FillParts parts;
    parts.destination = inner.withX(juce::jmin(marginX, edge)).withWidth(juce::jmax(0, edge - marginX));
    parts.source = {0, 0, juce::jmax(0, static_cast<int>(static_cast<float>(fillSize.getWidth()) * value)),
                    fillSize.getHeight()};
    return parts;
}

//==============================================================================
std::vector<KVDlgBase*>& KVDlgBase::liveDialogs()
{
    // Created on first use, so the list exists whenever the first dialog registers.
    static std::vector<KVDlgBase*> dialogs;
    return dialogs;
}

KVDlgBase::KVDlgBase(MRImagesContainer& imageStore) : images(imageStore)
{
    // Appending keeps the list in order of creation, as getLiveDialogs promises.
    liveDialogs().push_back(this);
    titleLabel.setFont(mainFontBold(20.0f));
    titleLabel.setJustificationType(juce::Justification::centred);
    messageLabel.setFont(mainFont(14.0f));
    messageLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(messageLabel);
}

KVDlgBase::~KVDlgBase()
{
    auto& dialogs = liveDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
    // From here on weak references give null, so the callback in showModalDialog skips a dialog
    // that is gone.
    masterReference.clear();
}

void KVDlgBase::deleteDialogsOver(const MRImagesContainer& imageStore)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    // Windows are collected first and deleted afterwards, because a dialog's destructor erases it
    // from the list this loop walks. The safe pointers cover a window that goes along with an
    // earlier one: getComponent then gives null, and deleting null does nothing. A dialog outside
    // a window is left alone.
    for (auto* dialog : liveDialogs())
        if (&dialog->images == &imageStore)
            if (auto* window = dialog->findDialogWindow())
                windows.emplace_back(window);
    // A window deletes a dialog it owns and lets go of one it does not; the
    // modal manager lets go of a window deleted under it.
    for (auto& window : windows)
        delete window.getComponent();
}

void KVDlgBase::showModalDialog(KVDlgBase* dialog, bool windowOwnsDialog)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dialog == nullptr)
        return;
    if (dialog->isUp())
    {
        // A second window would take the dialog out of the first one.
        dialog->findDialogWindow()->toFront(true);
        return;
    }
    // The caller must size the dialog before this call: these numbers become the window's size at
    // the end.
    const int width = dialog->getWidth();
    const int height = dialog->getHeight();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String("NORVIK") + " " + juce::String("Headphones").toUpperCase();
    options.dialogBackgroundColour = juce::Colour(0xffd3d3d3);
    if (windowOwnsDialog)
        options.content.setOwned(dialog);
    else
        options.content.setNonOwned(dialog);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Returns at once with the window already modal, which is what lets the callback below be
    // attached to it.
    auto* window = options.launchAsync();

    // Held weakly because the dialog can be deleted before the callback runs.
    juce::WeakReference<KVDlgBase> weak(dialog);
    juce::ModalComponentManager::getInstance()->attachCallback(window, juce::ModalCallbackFunction::create(
                                                                           [weak](int)
                                                                           {
                                                                               if (auto* d = weak.get())
                                                                               {
                                                                                   // dialogClosed must not delete the dialog, since d
                                                                                   // is used again right after it.
                                                                                   d->dialogClosed();
                                                                                   d->setVisible(false);
                                                                               }
                                                                           }));
    // Keeps the position the launch chose and changes only the size.
    window->setBounds(window->getX(), window->getY(), width, height);
}

juce::DialogWindow* KVDlgBase::findDialogWindow() const
{
    // Starts at the parent, so the nearest enclosing dialog window wins.
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* window = dynamic_cast<juce::DialogWindow*>(c))
            return window;
    return nullptr;
}

bool KVDlgBase::isUp() const
{
    const auto* window = findDialogWindow();
    // With false, a window that lies under another modal one still counts as up. A window whose
    // modal state has ended does not, even while it still holds the dialog.
    return window != nullptr && window->isCurrentlyModal(false);
}

bool KVDlgBase::isAnyDialogUp()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& dialogs = liveDialogs();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const KVDlgBase* dialog) { return dialog->isUp(); });
}

void KVDlgBase::closeDialog()
{
    // This only ends the modal state; dialogClosed and the hiding follow from the callback
    // attached in showModalDialog.
    if (auto* window = findDialogWindow())
        window->exitModalState(0);
}

// The dialog does not take ownership, so the button must be a member or otherwise outlive its use
// here. Clicks arrive in the subclass's buttonClicked, and placing the button is left to the
// subclass's resized.
void KVDlgBase::addButton(NVButton& button, const juce::String& text)
{
    button.setImage(button.getPosition(), images.getImage("Button_M_png"), 2);
    addAndMakeVisible(button);
    button.addListener(this);
    button.setTexts(text, {});
}

bool KVDlgBase::addProgressIndicator()
{
    auto background = images.getImage("ProgressBar_B_png");
    auto fill = images.getImage("ProgressBar_F_png");
    // Tested before the old bar is touched, so a failed call leaves that bar in place.
    if (background == nullptr || fill == nullptr)
        return false;
    // A second call replaces the bar. The new one starts at value 0 in the top left corner, so the
    // caller has to place it and set its progress again.
    if (progressIndicator != nullptr)
        removeChildComponent(progressIndicator.get());
    progressIndicator = std::make_unique<ProgressIndicator>(std::move(fill), std::move(background));
    addAndMakeVisible(*progressIndicator);
    return true;
}

void KVDlgBase::setProgress(float value)
{
    if (progressIndicator != nullptr)
        progressIndicator->setValue(value);
}

void KVDlgBase::setMessageText(const juce::String& text) { messageLabel.setText(text, juce::dontSendNotification); }

void KVDlgBase::setTitleText(const juce::String& text) { titleLabel.setText(text, juce::dontSendNotification); }

void KVDlgBase::resized()
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // Runs from the top left to the bottom right corner, so it depends on the size and is rebuilt
    // on each layout. The extra stop at 0.24 repeats the dark colour, which keeps the first 24
    // percent flat before the blend begins.
    backgroundGradient =
        juce::ColourGradient(findColour(gradientDarkId), 0.0f, 0.0f, findColour(gradientLightId), w, h, false);
    backgroundGradient.addColour(0.24, findColour(gradientDarkId));
    useBackgroundGradient = true;

    titleLabel.setBounds(0, 27, getWidth(), 30);
    // At the default height of 230 the message is 70 high, from 60 to 130, and the buttons are
    // centred on 192.
    messageLabel.setBounds(10, 60, juce::jmax(0, getWidth() - 20), juce::jmax(0, getHeight() - 160));
    buttonRowY = getHeight() - 38;
    buttonGap = defaultButtonGap;
}

void KVDlgBase::lookAndFeelChanged()
{
    // The call is virtual, so a subclass's own layout and colours are redone too.
    resized();
    repaint();
}

void KVDlgBase::paint(juce::Graphics& g)
{
    // A plain colour wins over the gradient, although the base's resized always turns the gradient
    // on.
    if (useBackgroundColour)
        g.fillAll(backgroundColour);
    else if (useBackgroundGradient)
    {
        g.setGradientFill(backgroundGradient);
        g.fillAll();
    }
}

void KVDlgBase::centreButton(juce::Component& button, int centreX, int rowY)
{
    button.setCentrePosition(centreX, rowY);
}

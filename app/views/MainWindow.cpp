#include "views/MainWindow.h"

#include "views/shell/WindowSystem.h"

bool NorvikKeyListener::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::F4Key)
        return false;
    const auto mods = key.getModifiers();
    if (mods.isAltDown())
    {
        if (onKey)
            onKey(0);
        return true;
    }
    if (mods.isCtrlDown())
    {
        if (onKey)
            onKey(1);
        return true;
    }
    return false;
}

namespace
{
// The native frame can become known without the window moving or changing
// size, so no moved() or resized() follows: the fixed size is taken again at
// each check.
class FrameAwareConstrainer : public KalvoStarConstrainer
{
public:
    std::function<void()> beforeCheck;

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override
    {
        if (beforeCheck)
            beforeCheck();
        KalvoStarConstrainer::checkBounds(bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                          isStretchingBottom, isStretchingRight);
    }
};
} // namespace

MainWindow::MainWindow(const juce::String& name) : MainWindow(name, KalvostarMainView::Parts{}) {}

MainWindow::MainWindow(const juce::String& name, KalvostarMainView::Parts parts)
    : NorvikAppWindow(name, juce::Colour(0xff000000), juce::DocumentWindow::closeButton, false)
{
    setAccessible(false);
    auto* content = new MainComponent(std::move(parts));
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    setContentOwned(content, true);
    centreWithSize(getWidth(), getHeight());

    auto frameAware = std::make_shared<FrameAwareConstrainer>();
    frameAware->beforeCheck = [this] { updateFixedSize(); };
    constrainer = frameAware;
    updateFixedSize();
    setConstrainer(constrainer.get());

    // The native window is made only now, at its final size: made earlier at
    // the toolkit's default 128x128, the fixed-size hints the X11 side gives
    // the window manager could still name that size after the resize, and the
    // window manager then shrank the window back to it.
    addToDesktop();
    setVisible(true);

    tray = std::make_shared<NorvikTray>(this);
    if (const auto image = trayIconImage(); image.isValid())
        tray->setIconImage(image, image);
    tray->setIconTooltip(name);

    keyListener.onKey = [this](int action)
    {
        if (action == 0)
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }
        else if (action == 1)
            closeButtonPressed();
    };
    content->addKeyListener(&keyListener);

    setVisibleAndKeyFocuesd();
}

MainWindow::~MainWindow()
{
    tray.reset();
    setConstrainer(nullptr);
    constrainer.reset();
    keyListener.onKey = nullptr;
    if (auto* content = getContentComponent())
        content->removeKeyListener(&keyListener);
}

void MainWindow::updateFixedSize()
{
    if (constrainer == nullptr)
        return;
    // Some systems name the native frame only once the window is mapped: until
    // then the fixed size is the content's, and it grows by the frame later.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    constrainer->fixedWidth = frame.getLeftAndRight() + MainComponent::width;
    constrainer->fixedHeight = frame.getTopAndBottom() + MainComponent::height;
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    updateFixedSize();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    updateFixedSize();
}

KalvostarMainView* MainWindow::getMainView()
{
    auto* content = getMainComponent();
    return content != nullptr ? &content->getMainView() : nullptr;
}

void MainWindow::setVisibleAndKeyFocuesd()
{
    hiddenFlag = false;
    if (!isOnDesktop())
    {
        // A window manager places a new window by its frame: asked for the
        // client's old place, it would move the window by the frame at every
        // show. Ask for the frame's old place instead.
        setTopLeftPosition(frameTopLeftWhenHidden);
        addToDesktop();
    }
    if (isMinimised())
        setMinimised(false);
    setVisible(true);
    toFront(true);
    if (auto* view = getMainView())
        view->setWindowHidden(false);
    focusContentLater.startTimer(300);
}

void MainWindow::FocusContentLater::timerCallback()
{
    stopTimer();
    if (auto* content = window.getContentComponent(); content != nullptr && content->isShowing())
        content->grabKeyboardFocus();
}

void MainWindow::closeButtonPressed()
{
    if (auto* view = getMainView())
        view->setWindowHidden(true);
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::hideToTray()
{
    if (auto* view = getMainView())
        view->setWindowHidden(true);
    hiddenFlag = true;
    if (auto* peer = getPeer())
    {
        const auto frame = peer->getFrameSizeIfPresent();
        frameTopLeftWhenHidden =
            getPosition() - (frame ? juce::Point<int>(frame->getLeft(), frame->getTop()) : juce::Point<int>());
    }
    setVisible(false);
    // The native window goes too: its frame timer would otherwise wake the
    // program at the display's rate while nobody sees it.
    removeFromDesktop();
    flushWindowSystem();
}

void MainWindow::handleTrayMenuResult(int result, MainWindow* window) { NorvikTray::handleMenuResult(result, window); }

void MainWindow::ViewSleepWake::systemGoingToSleep()
{
    if (auto* view = window.getMainView())
        view->systemGoingToSleep();
}

void MainWindow::ViewSleepWake::systemWokeUpFromSleep()
{
    if (auto* view = window.getMainView())
        view->systemWokeUpFromSleep();
}

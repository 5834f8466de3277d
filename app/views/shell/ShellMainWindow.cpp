/*
 * Builds the main window around a scrolling page with the button assignments and the connections
 * graph. ShellContent lays everything out once, from fixed sizes, and resized() only fits the
 * viewport. ShellMainWindow shows itself first, then reads its frame to fix its outer size, then
 * makes the tray icon that points back to it. Closing the window asks the application to quit;
 * hiding it leaves the program running.
 */
#include "views/shell/ShellMainWindow.h"

#include "ui/KalvostarLookAndFeel.h"
#include "ui/tables/OptionTables.h"
#include "views/shell/WindowSystem.h"

namespace
{
// Wider than the settings page's 650: the legend's right column (from x 554)
// and the phone and second computer (from x 649) reach to about x 740.
constexpr int pageWidth = 760;
constexpr int assignmentsHeight = 520;
constexpr int graphHeight = 320;
constexpr int titleHeight = 36;
constexpr int gap = 16;
} // namespace

ShellContent::ShellContent() : assignments(&images)
{
    images.loadPendingImages();

    // What the settings page does before building the block: size, picture,
    // items, look of each drop-down.
    for (auto& box : assignments.assignmentBoxes)
    {
        const auto picture = images.getImage("menu_L_png");
        // Without the picture the box keeps the size it had; the other settings still apply.
        if (picture != nullptr)
        {
            const auto size = picture->getSizeAtScale1();
            box.setSize(size.width, size.height);
        }
        box.setImage(picture);
        box.setJustificationType(juce::Justification::centred);
        // A component keeps only a pointer to its look-and-feel; boxLookAndFeel is declared before
        // assignments and so outlives the boxes.
        box.setLookAndFeel(&boxLookAndFeel);
        // Ids start at 1 because JUCE keeps 0 for "nothing selected"; id 1 is therefore the first
        // option.
        int id = 1;
        for (const auto& option : ButtonActionOptions)
            box.addItem(option.label, id++);
        box.setSelectedId(1, juce::dontSendNotification);
        box.wheelSelectionEnabled = false;
    }
    assignments.resetButton.setImage({0, 0}, images.getImage("sync_btn_png"), 2);

    // Centres the column: (1096 - 760) / 2 = 168.
    const int x = (width - pageWidth) / 2;
    assignments.setBounds(x, titleHeight, pageWidth, assignmentsHeight);
    assignments.buildContent();
    // The block ends at 36 + 520 = 556; a gap of 16 and a title of 36 put the graph at 608. It
    // ends at 928, so the page is 944 high and scrolls in the 632 of the view.
    graph.setBounds(x, assignments.getBottom() + gap + titleHeight, pageWidth, graphHeight);
    graph.buildContent(&images);
    graph.setTooltip("Overview of active/inactive audio and data connections. Green: active - grey: inactive.");

    page.addAndMakeVisible(assignments);
    page.addAndMakeVisible(graph);
    page.setSize(width, graph.getBottom() + gap);
    // False leaves ownership here: page is a member, and the viewport must not delete it.
    viewport.setViewedComponent(&page, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);
    setSize(width, height);
}

void ShellContent::resized() { viewport.setBounds(getLocalBounds()); }

void ShellContent::paint(juce::Graphics& g) { g.fillAll(viewColour(*this, NVColours::areaBackground)); }

void ShellContent::Page::paint(juce::Graphics& g)
{
    g.fillAll(viewColour(*this, NVColours::areaBackground));
    g.setColour(viewColour(*this, NVColours::mainText));
    g.setFont(mainFontBold(16.0f));
    const int x = (getWidth() - pageWidth) / 2;
    g.drawText("Button assignments", x, 0, pageWidth, titleHeight, juce::Justification::centredLeft, true);
    // Starts at 36 + 520 + 16 = 572 and ends at 608, where the constructor places the graph; both
    // sums must change together.
    g.drawText("Connections overview", x, titleHeight + assignmentsHeight + gap, pageWidth, titleHeight,
               juce::Justification::centredLeft, true);
}

ShellMainWindow::ShellMainWindow(const juce::String& name)
    : NorvikAppWindow(name, juce::Colours::black, juce::DocumentWindow::closeButton)
{
    setAccessible(false);
    setUsingNativeTitleBar(true);
    // The window deletes the content, and true makes it take the content's size.
    setContentOwned(new ShellContent(), true);
    centreWithSize(getWidth(), getHeight());
    setResizable(false, false);
    setVisible(true);

    // On Linux the frame may not be known yet right after the window appears.
    juce::BorderSize<int> frame;
    // When the frame is not known, the borders stay 0 and the fixed size is that of the content
    // alone.
    if (auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    constrainer.fixedWidth = getContentComponent()->getWidth() + frame.getLeftAndRight();
    constrainer.fixedHeight = getContentComponent()->getHeight() + frame.getTopAndBottom();
    setConstrainer(&constrainer);

    tray = std::make_shared<NorvikTray>(this);
    const auto icon = trayIconImage();
    tray->setIconImage(icon, icon);
    tray->setIconTooltip(name);

    setVisibleAndKeyFocuesd();
}

ShellMainWindow::~ShellMainWindow()
{
    // The tray holds a plain pointer to this window, so it goes while the window is still whole.
    tray.reset();
    // The constrainer is a member and dies before the base class, which must not keep a pointer to
    // it.
    setConstrainer(nullptr);
}

void ShellMainWindow::setVisibleAndKeyFocuesd()
{
    hiddenFlag = false;
    if (isMinimised())
        setMinimised(false);
    setVisible(true);
    toFront(true);
    // The window may be deleted or hidden again within the 300 ms: the safe pointer then turns
    // null, or isShowing() is false, and no focus is taken.
    juce::Timer::callAfterDelay(300,
                                [content = juce::Component::SafePointer<juce::Component>(getContentComponent())]
                                {
                                    if (content != nullptr && content->isShowing())
                                        content->grabKeyboardFocus();
                                });
}

void ShellMainWindow::hideToTray()
{
    hiddenFlag = true;
    setVisible(false);
    flushWindowSystem();
}

SleepWakeListener* ShellMainWindow::getSleepWakeListener()
{
    // ShellContent is no SleepWakeListener, so the cast gives null while it is the content.
    return dynamic_cast<SleepWakeListener*>(getContentComponent());
}

void ShellMainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

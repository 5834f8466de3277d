/*
 * Opens a real main window with its tray icon and checks showing, hiding, minimising, the tray
 * menu, the fixed size and the scrolling page. ShellMainWindow holds a ShellContent, a size
 * constrainer and a NorvikTray, and the Window fixture builds a new one for each test. Some tests
 * call the tray's handlers directly and see the effect at once; others depend on the X server or
 * window manager and run the message loop in short steps until the state changes or a limit is
 * reached.
 */
#include "ui/KalvostarLookAndFeel.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/tables/OptionTables.h"
#include "views/picture/ButtonAssignmentsArea.h"
#include "views/picture/ConnectionsOverviewGraph.h"
#include "views/shell/KalvoStarConstrainer.h"
#include "views/shell/NorvikAppWindow.h"
#include "views/shell/NorvikTray.h"
#include "views/shell/WindowSystem.h"

#include <gtest/gtest.h>

// These open real windows: run under an X server with a window manager.
namespace
{
// Nothing is dispatched while a test body runs, so timers and window events get their turn only in
// here.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The window's content for these tests: the button-assignment block and the
// connections overview on a scrolling page, at the main view's size.
class ShellContent : public juce::Component
{
public:
    static constexpr int width = 1096;
    static constexpr int height = 632;
    // Wider than the settings page's 650: the legend's right column (from x 554)
    // and the phone and second computer (from x 649) reach to about x 740.
    static constexpr int pageWidth = 760;
    static constexpr int assignmentsHeight = 520;
    static constexpr int graphHeight = 320;
    static constexpr int titleHeight = 36;
    static constexpr int gap = 16;

    // Builds from the inside out: boxes filled, both blocks placed and built, then put on the
    // page, and the page into the viewport. The final setSize calls resized, which gives the
    // viewport its bounds.
    ShellContent() : assignments(&images)
    {
        images.loadPendingImages();

        // What the settings page does before building the block: size, picture,
        // items, look of each drop-down.
        for (auto& box : assignments.assignmentBoxes)
        {
            // A missing picture leaves the box at its present size, and the box is still filled
            // below.
            const auto picture = images.getImage("menu_L_png");
            if (picture != nullptr)
            {
                const auto size = picture->getSizeAtScale1();
                box.setSize(size.width, size.height);
            }
            box.setImage(picture);
            box.setJustificationType(juce::Justification::centred);
            box.setLookAndFeel(&boxLookAndFeel);
            // Ids start at 1 because a JUCE ComboBox uses 0 for no selection.
            int id = 1;
            for (const auto& option : ButtonActionOptions)
                box.addItem(option.label, id++);
            box.setSelectedId(1, juce::dontSendNotification);
            box.wheelSelectionEnabled = false;
        }
        assignments.resetButton.setImage({0, 0}, images.getImage("sync_btn_png"), 2);

        // The blocks are centred at x = (1096 - 760) / 2 = 168. The assignments span y 36 to 556,
        // the graph starts at 556 + 16 + 36 = 608 and ends at 928, and the page becomes 944 high,
        // more than the 632 that are visible.
        const int x = (width - pageWidth) / 2;
        assignments.setBounds(x, titleHeight, pageWidth, assignmentsHeight);
        assignments.buildContent();
        graph.setBounds(x, assignments.getBottom() + gap + titleHeight, pageWidth, graphHeight);
        graph.buildContent(&images);
        graph.setTooltip("Overview of active/inactive audio and data connections. Green: active - grey: inactive.");

        page.addAndMakeVisible(assignments);
        page.addAndMakeVisible(graph);
        page.setSize(width, graph.getBottom() + gap);
        // False keeps ownership here: page is a member, and the viewport must not delete it.
        viewport.setViewedComponent(&page, false);
        viewport.setScrollBarsShown(true, false);
        addAndMakeVisible(viewport);
        setSize(width, height);
    }

    void paint(juce::Graphics& g) override { g.fillAll(viewColour(*this, NVColours::areaBackground)); }
    void resized() override { viewport.setBounds(getLocalBounds()); }

    ButtonAssignmentsArea& getAssignments() { return assignments; }
    ConnectionsOverviewGraph& getGraph() { return graph; }
    juce::Viewport& getViewport() { return viewport; }

private:
    class Page : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override
        {
            g.fillAll(viewColour(*this, NVColours::areaBackground));
            g.setColour(viewColour(*this, NVColours::mainText));
            g.setFont(mainFontBold(16.0f));
            // The titles fill the bands the constructor left free. The second one starts at 36 +
            // 520 + 16 = 572 and ends at 608, where the graph begins, so a change to the layout
            // there has to be made here too.
            const int x = (getWidth() - pageWidth) / 2;
            g.drawText("Button assignments", x, 0, pageWidth, titleHeight, juce::Justification::centredLeft, true);
            g.drawText("Connections overview", x, titleHeight + assignmentsHeight + gap, pageWidth, titleHeight,
                       juce::Justification::centredLeft, true);
        }
    };

    // The order of these members matters. images comes before assignments, which receives its
    // address on construction, and boxLookAndFeel before the boxes that point to it. Destruction
    // runs backwards, so the viewport goes before the page it shows, and the page before its
    // children.
    MRImagesContainer images;
    KalvotsarComboBoxLookAndFeel boxLookAndFeel;
    ButtonAssignmentsArea assignments;
    ConnectionsOverviewGraph graph;
    Page page;
    juce::Viewport viewport;
};

// A main window as the application makes one, without the main view: black, a
// close button only, the native title bar, one fixed size, the tray icon.
class ShellMainWindow : public NorvikAppWindow
{
public:
    // The content goes in first because it sets the window's size, and the window is shown before
    // its frame is asked for, since only a window on the desktop has one. The tray comes last,
    // when the window it is given is set up.
    explicit ShellMainWindow(const juce::String& name)
        : NorvikAppWindow(name, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setAccessible(false);
        setUsingNativeTitleBar(true);
        // The window takes ownership of the content and, through the second argument, resizes
        // itself to fit it.
        setContentOwned(new ShellContent(), true);
        centreWithSize(getWidth(), getHeight());
        setResizable(false, false);
        setVisible(true);

        // On Linux the frame may not be known yet right after the window appears.
        juce::BorderSize<int> frame;
        // Without a peer or a known frame the border stays zero, and the fixed size is then the
        // bare content's 1096 by 632.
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

    ~ShellMainWindow() override
    {
        // The tray was given a pointer to this window, and the window points to the constrainer
        // member. Both ties are cut here, because members are destroyed before the base class
        // destructor runs.
        tray.reset();
        setConstrainer(nullptr);
    }

    // A minimised window is restored before it is brought to the front. Clearing hiddenFlag here
    // and setting it in hideToTray keeps the flag in step with the visibility, and the tests check
    // both.
    void setVisibleAndKeyFocuesd() override
    {
        hiddenFlag = false;
        if (isMinimised())
            setMinimised(false);
        setVisible(true);
        toFront(true);
    }

    void hideToTray() override
    {
        hiddenFlag = true;
        setVisible(false);
        flushWindowSystem();
    }

    SleepWakeListener* getSleepWakeListener() override { return nullptr; }

    void closeButtonPressed() override {}

    NorvikTray* getTray() { return tray.get(); }
    KalvoStarConstrainer& getSizeConstrainer() { return constrainer; }

private:
    KalvoStarConstrainer constrainer;
    std::shared_ptr<NorvikTray> tray;
};

// The parts of a menu item that the tests compare. The defaulted equality lets whole menus be
// compared as vectors, order included.
struct MenuItemSeen
{
    int id;
    juce::String text;
    bool separator;
    bool operator==(const MenuItemSeen&) const = default;
};

// Checks on the way that each item is enabled and not ticked, so the expected lists need not carry
// those. A failure there counts against the calling test.
std::vector<MenuItemSeen> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItemSeen> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back({item.itemID, item.text, item.isSeparator});
        EXPECT_TRUE(item.isEnabled);
        EXPECT_FALSE(item.isTicked);
    }
    return items;
}

// The ids are written out as numbers, so renumbering the tray's items fails the comparison. A
// separator has id 0 and no text.
const std::vector<MenuItemSeen> menuWhileShown{
    {4, "Hide window", false}, {0, "", true}, {1, "Quit application", false}};
const std::vector<MenuItemSeen> menuWhileHidden{
    {2, "Show window", false}, {0, "", true}, {1, "Quit application", false}};

// Owns the window and the look and feel it is drawn with. The look becomes the default before the
// window is built and stays so until the window is gone.
class Window : public testing::Test
{
protected:
    Window()
    {
        // As in the program: an X error on a window being restored must not end the run.
        forgiveWindowSystemErrors();
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        window = std::make_unique<ShellMainWindow>("NORVIK HEADPHONES");
    }
    ~Window() override
    {
        // Menus close before the window their choices act on. The short pump lets messages left
        // over from both run while the look and feel is still in place; it is a member and is
        // destroyed only after this body.
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        pump(20);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // Builds a single press at a fixed spot on the tray, to be passed straight to mouseDown
    // without the X server. The window must have its tray, which is dereferenced unchecked.
    juce::MouseEvent trayPress(juce::ModifierKeys mods)
    {
        auto& tray = *window->getTray();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, mods, 0.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &tray, &tray, juce::Time::getCurrentTime(), {5.0f, 5.0f},
                                juce::Time::getCurrentTime(), 1, false);
    }

    KalvostarLookAndFeel lookAndFeel;
    std::unique_ptr<ShellMainWindow> window;
};
} // namespace

TEST_F(Window, OpensAtTheMainViewSizeWithItsTray)
{
    EXPECT_EQ(window->getName(), "NORVIK HEADPHONES");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->hiddenFlag);
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(window->isResizable());
    // The content's size is compared, not the window's, since the frame may add to the latter.
    EXPECT_EQ(window->getContentComponent()->getWidth(), 1096);
    EXPECT_EQ(window->getContentComponent()->getHeight(), 632);
    EXPECT_EQ(window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);

    auto* tray = window->getTray();
    ASSERT_NE(tray, nullptr);
    // Docking is an exchange with another program, so it can only be waited for: at most 500
    // rounds of 10 ms, about five seconds. The loop ends early on success, and the expectation
    // after it reports a timeout.
    for (int i = 0; i < 500 && !tray->isShownInTray(); ++i)
        pump(10);
    EXPECT_TRUE(tray->isShownInTray()) << "the window manager's tray took the icon in";
    ASSERT_NE(tray->getX11Icon(), nullptr);
    EXPECT_FALSE(tray->isOnDesktop()) << "no desktop window, and no frame timer, of JUCE's for the icon";
    EXPECT_FALSE(tray->isAccessible());
    EXPECT_TRUE(trayIconImage().isValid());
    EXPECT_EQ(trayIconImage().getWidth(), 128);
    EXPECT_EQ(window->getSleepWakeListener(), nullptr) << "nothing handles sleep before the main view is in";
}

TEST_F(Window, HideWindowHidesAndShowWindowBringsItBack)
{
    EXPECT_EQ(itemsOf(window->getTray()->buildMenu()), menuWhileShown);

    // Hands over the result a chosen item would give, so no menu has to open. The effect is
    // immediate and needs no pump.
    NorvikTray::handleMenuResult(NorvikTray::hideItem, window.get());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->hiddenFlag);
    EXPECT_EQ(itemsOf(window->getTray()->buildMenu()), menuWhileHidden);

    NorvikTray::handleMenuResult(NorvikTray::showItem, window.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->hiddenFlag);
    EXPECT_EQ(itemsOf(window->getTray()->buildMenu()), menuWhileShown);
}

TEST_F(Window, AMinimisedWindowIsOfferedToBeShownAndComesBack)
{
    window->setMinimised(true);
    // The window manager carries out minimising in its own time, so the state is polled here and
    // again after restoring.
    for (int i = 0; i < 500 && !window->isMinimised(); ++i)
        pump(10);
    ASSERT_TRUE(window->isMinimised());
    // hiddenFlag was never set on this path, yet the menu must be the one for a hidden window: the
    // tray has to look at the minimised state as well.
    EXPECT_EQ(itemsOf(window->getTray()->buildMenu()), menuWhileHidden);

    NorvikTray::handleMenuResult(NorvikTray::showItem, window.get());
    for (int i = 0; i < 500 && window->isMinimised(); ++i)
        pump(10);
    EXPECT_FALSE(window->isMinimised());
    EXPECT_EQ(itemsOf(window->getTray()->buildMenu()), menuWhileShown);
}

TEST_F(Window, ALeftClickOnTheTrayBringsTheHiddenWindowBack)
{
    window->hideToTray();
    window->getTray()->mouseDown(trayPress(juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->hiddenFlag);
    // A left press must not start the delayed menu that a right press does.
    EXPECT_FALSE(window->getTray()->isMenuPending());
}

TEST_F(Window, ARightClickOpensOneMenuShortlyAfter)
{
    // A menu closes itself while another program has the focus: wait until ours has it.
    for (int i = 0; i < 500 && !juce::Process::isForegroundProcess(); ++i)
        pump(10);
    ASSERT_TRUE(juce::Process::isForegroundProcess());

    auto* tray = window->getTray();
    // The second press arrives while the first one's menu is still pending and must neither open
    // it early nor cancel it.
    tray->mouseDown(trayPress(juce::ModifierKeys::rightButtonModifier));
    tray->mouseDown(trayPress(juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(tray->isMenuPending());
    // dismissAllActiveMenus returns true if it found a menu to close, so it serves as the probe
    // for an open menu here and at the end.
    EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), false) << "no menu before the delay";

    // Steps of 1 ms end the wait soon after the delay runs out, so the menu is looked for while it
    // is still open.
    for (int i = 0; i < 1000 && tray->isMenuPending(); ++i)
        pump(1);
    EXPECT_FALSE(tray->isMenuPending());
    EXPECT_TRUE(window->isVisible()) << "a right click does not show or hide";
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "the menu opened";
}

TEST_F(Window, PressesOnTheIconInTheTrayReachTheTray)
{
    auto* tray = window->getTray();
    for (int i = 0; i < 500 && !tray->isShownInTray(); ++i)
        pump(10);
    ASSERT_TRUE(tray->isShownInTray());
    // Hidden first, so that the left press further down has a visible effect to wait for.
    window->hideToTray();

    // A press as the X server delivers it, sent to the icon's window.
    auto press = [&](int button)
    {
        juce::ChildProcess xdotool;
        // A failed assertion in a lambda leaves only the lambda. The test then goes on, and its
        // later expectations fail as well.
        ASSERT_TRUE(xdotool.start(juce::StringArray{
            "xdotool", "click", "--window", juce::String(tray->getX11Icon()->getWindowId()), juce::String(button)}));
        EXPECT_TRUE(xdotool.waitForProcessToFinish(5000));
    };

    // X button 3 is the right one and 1 the left.
    press(3);
    for (int i = 0; i < 200 && !tray->isMenuPending(); ++i)
        pump(5);
    EXPECT_TRUE(tray->isMenuPending()) << "a right press opens the menu after the delay";
    EXPECT_FALSE(window->isVisible());
    // The pending menu is left to open and is then dismissed, so it is out of the way before the
    // left press is sent.
    for (int i = 0; i < 1000 && tray->isMenuPending(); ++i)
        pump(1);
    juce::PopupMenu::dismissAllActiveMenus();

    press(1);
    for (int i = 0; i < 200 && !window->isVisible(); ++i)
        pump(5);
    EXPECT_TRUE(window->isVisible()) << "a left press shows the window";
    EXPECT_FALSE(window->hiddenFlag);
}

TEST_F(Window, MenuResultsWithoutAWindowOrWithoutAChoiceDoNothing)
{
    NorvikTray::handleMenuResult(NorvikTray::hideItem, nullptr);
    NorvikTray::handleMenuResult(NorvikTray::quitItem, nullptr);
    // A JUCE menu closed without a choice gives 0, and 3 is an id that neither expected menu
    // contains. Both must leave the window as it is.
    NorvikTray::handleMenuResult(0, window.get());
    NorvikTray::handleMenuResult(3, window.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->hiddenFlag);
}

TEST_F(Window, KeepsItsSizeWhateverIsDragged)
{
    auto& constrainer = window->getSizeConstrainer();
    // At least, not exactly: the frame adds to the content's size when it is known.
    EXPECT_GE(constrainer.fixedWidth, 1096);
    EXPECT_GE(constrainer.fixedHeight, 632);

    // The last two flags stand for a drag of the bottom right corner. The proposed 300 by 2000,
    // too narrow and too high, must become the fixed size, while the corner at 40, 50 stays where
    // it is.
    juce::Rectangle<int> proposed(40, 50, 300, 2000);
    constrainer.checkBounds(proposed, window->getBounds(), {0, 0, 4000, 4000}, false, false, true, true);
    EXPECT_EQ(proposed, juce::Rectangle<int>(40, 50, constrainer.fixedWidth, constrainer.fixedHeight));
}

TEST_F(Window, ShowsTheButtonAssignmentsAndTheOverviewOnAScrollingPage)
{
    auto* content = dynamic_cast<ShellContent*>(window->getContentComponent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getAssignments().getWidth(), 760) << "room for the legend's right column";
    EXPECT_EQ(content->getGraph().getWidth(), 760) << "room for the phone and the second computer";
    EXPECT_EQ(content->getAssignments().getHeight(), 520);
    EXPECT_EQ(content->getGraph().getHeight(), 320);
    // ShellContent fills the boxes from ButtonActionOptions, so this number changes with the
    // length of that table.
    EXPECT_EQ(content->getAssignments().getBox(30).getNumItems(), 18);
    // The graph's bottom at 928 plus the gap of 16 gives 944.
    EXPECT_EQ(content->getViewport().getViewedComponent()->getHeight(), content->getGraph().getBottom() + 16);
    EXPECT_GT(content->getViewport().getViewedComponent()->getHeight(), 632) << "the page scrolls";
}

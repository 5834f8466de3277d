#include "ui/KalvostarLookAndFeel.h"
#include "views/shell/ShellMainWindow.h"
#include "views/shell/WindowSystem.h"

#include <gtest/gtest.h>

// These open real windows: run under an X server with a window manager.
namespace
{
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct MenuItemSeen
{
    int id;
    juce::String text;
    bool separator;
    bool operator==(const MenuItemSeen&) const = default;
};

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

const std::vector<MenuItemSeen> menuWhileShown{
    {4, "Hide window", false}, {0, "", true}, {1, "Quit application", false}};
const std::vector<MenuItemSeen> menuWhileHidden{
    {2, "Show window", false}, {0, "", true}, {1, "Quit application", false}};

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
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        pump(20);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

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
    EXPECT_EQ(window->getContentComponent()->getWidth(), 1096);
    EXPECT_EQ(window->getContentComponent()->getHeight(), 632);
    EXPECT_EQ(window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);

    auto* tray = window->getTray();
    ASSERT_NE(tray, nullptr);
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
    for (int i = 0; i < 500 && !window->isMinimised(); ++i)
        pump(10);
    ASSERT_TRUE(window->isMinimised());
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
    EXPECT_FALSE(window->getTray()->isMenuPending());
}

TEST_F(Window, ARightClickOpensOneMenuShortlyAfter)
{
    // A menu closes itself while another program has the focus: wait until ours has it.
    for (int i = 0; i < 500 && !juce::Process::isForegroundProcess(); ++i)
        pump(10);
    ASSERT_TRUE(juce::Process::isForegroundProcess());

    auto* tray = window->getTray();
    tray->mouseDown(trayPress(juce::ModifierKeys::rightButtonModifier));
    tray->mouseDown(trayPress(juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(tray->isMenuPending());
    EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), false) << "no menu before the delay";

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
    window->hideToTray();

    // A press as the X server delivers it, sent to the icon's window.
    auto press = [&](int button)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE(xdotool.start(juce::StringArray{
            "xdotool", "click", "--window", juce::String(tray->getX11Icon()->getWindowId()), juce::String(button)}));
        EXPECT_TRUE(xdotool.waitForProcessToFinish(5000));
    };

    press(3);
    for (int i = 0; i < 200 && !tray->isMenuPending(); ++i)
        pump(5);
    EXPECT_TRUE(tray->isMenuPending()) << "a right press opens the menu after the delay";
    EXPECT_FALSE(window->isVisible());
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
    NorvikTray::handleMenuResult(0, window.get());
    NorvikTray::handleMenuResult(3, window.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->hiddenFlag);
}

TEST_F(Window, KeepsItsSizeWhateverIsDragged)
{
    auto& constrainer = window->getSizeConstrainer();
    EXPECT_GE(constrainer.fixedWidth, 1096);
    EXPECT_GE(constrainer.fixedHeight, 632);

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
    EXPECT_EQ(content->getAssignments().getBox(30).getNumItems(), 18);
    EXPECT_EQ(content->getViewport().getViewedComponent()->getHeight(), content->getGraph().getBottom() + 16);
    EXPECT_GT(content->getViewport().getViewedComponent()->getHeight(), 632) << "the page scrolls";
}

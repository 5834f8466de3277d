#include "ui/KalvostarLookAndFeel.h"
#include "views/shell/ShellMainWindow.h"

#include <gtest/gtest.h>

// These open real windows: run under an X server (xvfb-run).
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
    EXPECT_TRUE(tray->isOnDesktop());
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

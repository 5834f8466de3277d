#include "ui/NVComboBox.h"

#include <gtest/gtest.h>

using norvik::ControlTag;

namespace
{
const juce::Colour red(0xFFFF0000u), green(0xFF00FF00u);

void pump(int ms = 40) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A 120 x 64 two-frame picture: red over green.
NVScaleSet twoFrames()
{
    juce::Image image(juce::Image::ARGB, 120, 64, true);
    image.clear({0, 0, 120, 32}, red);
    image.clear({0, 32, 120, 32}, green);
    return {{1.0f, image}};
}

juce::MouseEvent eventOn(juce::Component& c, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, {5.0f, 5.0f}, now, 1, false);
}

juce::MouseWheelDetails wheelOf(float deltaY, bool smooth)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    wheel.isSmooth = smooth;
    return wheel;
}

// The box's own look, with its popup opened inside a page component instead of a
// desktop window, so the tests need no window manager. Without a window of the
// program in front, the popup closes itself about 10 ms after it opens: the tests
// look at it as soon as it is there.
struct PageLook : NVComboBox::NVComboBoxLookAndFeel
{
    juce::Component page;
    PageLook() { page.setSize(800, 600); }
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override { return &page; }

    juce::Component* openPopup()
    {
        for (auto* c : page.getChildren())
            if (c->getName() == "menu" && c->isVisible())
                return c;
        return nullptr;
    }
};

// A box that opens its popup in the page of look.
struct PagedBox : NVComboBox
{
    PagedBox(PageLook& look, NVScaleSet* picture = nullptr)
        : NVComboBox(ControlTag{5}, nullptr, picture != nullptr ? std::make_shared<NVImage>(picture) : nullptr)
    {
        setLookAndFeel(&look);
        look.page.addAndMakeVisible(this);
        if (picture == nullptr)
            setBounds(10, 10, 150, 24);
    }
};

void click(juce::Component& c)
{
    c.mouseDown(eventOn(c, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    c.mouseUp(eventOn(c, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
}

// Clicks the box and returns its popup once the box has opened it.
juce::Component* clickOpen(PageLook& look, NVComboBox& box)
{
    click(box);
    for (int i = 0; i < 200 && look.openPopup() == nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    return look.openPopup();
}

struct WheelCatcher : juce::Component
{
    int wheels = 0;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};
} // namespace

TEST(ComboBox, ClosedAndOpenFramesOfThePicture)
{
    auto set = twoFrames();
    PageLook look;
    PagedBox box(look, &set);
    ASSERT_EQ(box.getBounds(), juce::Rectangle<int>(0, 0, 120, 32));
    box.addItem("one", 1);
    auto shown = [&] { return box.createComponentSnapshot(box.getLocalBounds()).getPixelAt(60, 16); };
    EXPECT_EQ(shown(), red);

    ASSERT_NE(clickOpen(look, box), nullptr);
    ASSERT_TRUE(box.isPopupActive());
    EXPECT_EQ(shown(), green) << "the lower half while the popup is open";
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
    EXPECT_FALSE(box.isPopupActive());
    EXPECT_EQ(shown(), red);

    // A picture given later is a single frame: frame 0 always, the size kept.
    box.setBounds(0, 0, 120, 20);
    box.setImage(std::make_shared<NVImage>(&set));
    ASSERT_NE(clickOpen(look, box), nullptr);
    EXPECT_TRUE(box.isPopupActive());
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(0, 0, 120, 20));
    EXPECT_EQ(box.createComponentSnapshot(box.getLocalBounds()).getPixelAt(60, 10), red);
    juce::PopupMenu::dismissAllActiveMenus();
    pump();

    // Without a picture only the label paints.
    NVComboBox bare(ControlTag{6});
    bare.setSize(120, 32);
    EXPECT_EQ(bare.createComponentSnapshot(bare.getLocalBounds()).getPixelAt(60, 2).getAlpha(), 0);
}

TEST(ComboBox, WheelSteps)
{
    NVComboBox box(ControlTag{5});
    box.setSize(100, 20);
    for (int id = 1; id <= 4; ++id)
        box.addItem("item " + juce::String(id), id);
    box.setSelectedId(2, juce::dontSendNotification);

    box.mouseWheelMove(eventOn(box), wheelOf(-0.05f, false));
    EXPECT_EQ(box.getSelectedId(), 3) << "a notched wheel moves one item whatever the delta";
    box.mouseWheelMove(eventOn(box), wheelOf(0.05f, false));
    EXPECT_EQ(box.getSelectedId(), 2);

    // Smooth: 0.1 x 5 per event; strictly above 1 moves up and keeps the rest.
    box.mouseWheelMove(eventOn(box), wheelOf(0.1f, true));
    box.mouseWheelMove(eventOn(box), wheelOf(0.1f, true));
    EXPECT_EQ(box.getSelectedId(), 2);
    box.mouseWheelMove(eventOn(box), wheelOf(0.1f, true));
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_NEAR(box.getWheelAccumulator(), 0.5f, 1e-5);
    box.mouseWheelMove(eventOn(box), wheelOf(-0.4f, true));
    EXPECT_EQ(box.getSelectedId(), 2);
    EXPECT_NEAR(box.getWheelAccumulator(), -0.5f, 1e-5);

    // Past the ends nothing changes.
    box.setSelectedId(4, juce::dontSendNotification);
    box.mouseWheelMove(eventOn(box), wheelOf(-1.0f, false));
    EXPECT_EQ(box.getSelectedId(), 4);
}

TEST(ComboBox, WheelScrollsThePageWhenSelectionByWheelIsOff)
{
    WheelCatcher page;
    NVComboBox box(ControlTag{5});
    page.addAndMakeVisible(box);
    box.setSize(100, 20);
    box.addItem("a", 1);
    box.addItem("b", 2);
    box.setSelectedId(1, juce::dontSendNotification);

    box.wheelSelectionEnabled = false;
    box.mouseWheelMove(eventOn(box), wheelOf(-1.0f, false));
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(page.wheels, 1);

    // So does a wheel without vertical movement.
    box.wheelSelectionEnabled = true;
    box.mouseWheelMove(eventOn(box), wheelOf(0.0f, false));
    EXPECT_EQ(page.wheels, 2);
}

TEST(ComboBox, SteppingSkipsItemsThatCannotBeSelected)
{
    NVComboBox box(ControlTag{5});
    box.addItem("one", 1);
    box.addSeparator();
    box.addItem("two", 2);
    box.addItem("three", 3);
    box.addUntickableItem("four", 4);
    box.addItem("five", 5);
    box.addSectionHeading("more");
    box.addItem("six", 6);
    box.setItemEnabled(2, false);
    box.setItemEnabled(3, false);
    box.setItemEnabled(6, false);

    box.setSelectedId(1, juce::dontSendNotification);
    EXPECT_TRUE(box.moveSelection(1));
    EXPECT_EQ(box.getSelectedId(), 5) << "two and three are disabled, four is untickable";
    EXPECT_FALSE(box.moveSelection(1)) << "only a disabled item is left";
    EXPECT_EQ(box.getSelectedId(), 5);
    EXPECT_TRUE(box.moveSelection(-1));
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_FALSE(box.moveSelection(-1));

    // Indexes count items with an id only.
    ASSERT_NE(box.getItemForIndex(5), nullptr);
    EXPECT_EQ(box.getItemForIndex(5)->itemID, 6);
    EXPECT_EQ(box.getItemForIndex(6), nullptr);
    EXPECT_EQ(box.getItemForIndex(-1), nullptr);
    EXPECT_FALSE(box.selectIndexIfSelectable(3));
    EXPECT_TRUE(box.selectIndexIfSelectable(4));
    EXPECT_EQ(box.getSelectedId(), 5);
}

TEST(ComboBox, PopupItemSizes)
{
    NVComboBox::NVComboBoxLookAndFeel laf;
    int w = 0, h = 0;
    const std::tuple<bool, int, int, int> separators[] = {{true, 0, 50, 10}, {true, 24, 50, 4}, {true, 3, 50, 0}};
    for (const auto& [separator, standard, width, height] : separators)
    {
        laf.getIdealPopupMenuItemSize("", separator, standard, w, h);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(width, height)) << standard;
    }
    for (const int standard : {0, 24})
    {
        laf.getIdealPopupMenuItemSize("Studio", false, standard, w, h);
        EXPECT_EQ(h, 20) << standard;
    }
    // The width measures the text in the popup font, shrunk to the standard height / 1.3.
    laf.getIdealPopupMenuItemSize("Studio", false, 0, w, h);
    EXPECT_EQ(w, static_cast<int>(std::ceil(laf.getPopupMenuFont().getStringWidthFloat("Studio"))) + 20);
    auto small = laf.getPopupMenuFont();
    small.setHeight(13.0f / 1.3f);
    laf.getIdealPopupMenuItemSize("Studio", false, 13, w, h);
    EXPECT_EQ(w, static_cast<int>(std::ceil(small.getStringWidthFloat("Studio"))) + 20);

    // In a real popup: text rows 20 high, a separator 10 (no standard height is set).
    PageLook look;
    PagedBox box(look);
    box.addItem("one", 1);
    box.addSeparator();
    box.addItem("two", 2);
    auto* popup = clickOpen(look, box);
    ASSERT_NE(popup, nullptr);
    std::vector<int> heights;
    for (auto* item : popup->getChildren())
        heights.push_back(item->getHeight());
    EXPECT_EQ(heights, (std::vector<int>{20, 10, 20}));
    EXPECT_GE(popup->getWidth(), 150) << "at least as wide as the box";
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
}

TEST(ComboBox, AMenuOfSeparatorsOpensWithTheEmptyListText)
{
    PageLook look;
    PagedBox box(look);
    box.setTextWhenNoChoicesAvailable("nothing here");
    // The box's own addSeparator keeps a list from starting with one: put them in directly.
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    box.getRootMenu()->addItem(separator);
    box.getRootMenu()->addItem(separator);
    auto* popup = clickOpen(look, box);
    ASSERT_NE(popup, nullptr);
    // The separators, then the one disabled text item.
    ASSERT_EQ(popup->getNumChildComponents(), 3);
    EXPECT_EQ(popup->getChildComponent(2)->getHeight(), 20);
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
    EXPECT_EQ(box.getSelectedId(), 0);
}

TEST(ComboBox, PopupClosedCallbackRunsForEveryResult)
{
    PageLook look;
    PagedBox box(look);
    box.addItem("one", 1);
    box.addItem("two", 2);
    std::vector<int> seen;
    box.onPopupClosed = [&] { seen.push_back(box.getSelectedId()); };

    // Dismissed without a choice: result 0.
    ASSERT_NE(clickOpen(look, box), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
    EXPECT_EQ(seen, std::vector<int>{0});
    EXPECT_FALSE(box.isPopupActive());

    // A choice is selected before the callback runs.
    box.popupResult(2);
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));

    // The box works without a callback.
    box.onPopupClosed = nullptr;
    box.popupResult(1);
    EXPECT_EQ(box.getSelectedId(), 1);
}

TEST(ComboBox, APopupThatOutlivesItsBoxIsIgnored)
{
    int closed = 0;
    PageLook look;
    auto box = std::make_unique<PagedBox>(look);
    box->addItem("one", 1);
    box->onPopupClosed = [&] { ++closed; };
    ASSERT_NE(clickOpen(look, *box), nullptr);
    box.reset();
    pump();
    EXPECT_EQ(look.openPopup(), nullptr);
    EXPECT_EQ(closed, 0);
}

TEST(ComboBox, TickedHighlightedItemIsGreenTextOnTheHighlight)
{
    NVComboBox::NVComboBoxLookAndFeel laf;
    juce::Image image(juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g(image);
        laf.drawPopupMenuItem(g, {0, 0, 200, 24}, false, true, true, true, false, "WWWW", {}, nullptr, nullptr);
    }
    EXPECT_EQ(image.getPixelAt(7, 12), juce::Colour(0xFF383838u)) << "highlight fill inside its 5-pixel inset";
    EXPECT_EQ(image.getPixelAt(2, 12).getAlpha(), 0);
    const juce::Colour highlight(0xFF383838u);
    // The text starts at 14 (margin 5, 1, gap 8): a tick mark would sit before it.
    for (int y = 4; y < 20; ++y)
        for (int x = 7; x < 14; ++x)
            ASSERT_EQ(image.getPixelAt(x, y), highlight) << x << "," << y;
    int strong = 0, greenPixels = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 14; x < 200; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int distance =
                std::max({std::abs(c.getRed() - 0x38), std::abs(c.getGreen() - 0x38), std::abs(c.getBlue() - 0x38)});
            if (c.getAlpha() != 255 || distance < 60)
                continue;
            ++strong;
            greenPixels += c.getGreen() > c.getRed() && c.getGreen() > c.getBlue() ? 1 : 0;
        }
    EXPECT_GT(strong, 20);
    EXPECT_EQ(greenPixels, strong) << "the text is green";

    // Not ticked and not highlighted: no fill, text in the popup text colour.
    image.clear(image.getBounds());
    {
        juce::Graphics g(image);
        laf.drawPopupMenuItem(g, {0, 0, 200, 24}, false, true, false, false, false, "WWWW", {}, nullptr, nullptr);
    }
    EXPECT_EQ(image.getPixelAt(7, 12).getAlpha(), 0);
}

// Every box alive uses one Inter typeface: made once per box, each copy of the
// font stayed in the font engine's list for the life of the program.
TEST(ComboBox, BoxesShareOneTypeface)
{
    const auto typefaceOf = [](NVComboBox& box)
    {
        auto* look = dynamic_cast<NVComboBox::NVComboBoxLookAndFeel*>(&box.getLookAndFeel());
        return look != nullptr ? look->getCustomTypeface() : juce::Typeface::Ptr();
    };
    juce::Typeface::Ptr first;
    {
        NVComboBox a(ControlTag{1}), b(ControlTag{2});
        first = typefaceOf(a);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(typefaceOf(b), first);
        EXPECT_EQ(first->getName(), "Inter");
    }
    NVComboBox later(ControlTag{3});
    ASSERT_NE(typefaceOf(later), nullptr);
    EXPECT_EQ(typefaceOf(later)->getName(), "Inter");
}

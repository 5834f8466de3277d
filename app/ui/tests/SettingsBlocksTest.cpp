/*
 * Checks the building blocks of a settings page: rows, the wrap that stacks them, the category
 * that puts a title above the wrap, a list with a moving highlight, and the scrolling viewport.
 * The tests add items with raw pointers, read the resulting bounds and compare them with exact
 * pixel values. Heights travel upwards: rows set the height of the wrap, and the wrap that of its
 * category. Enabling and tooltips travel downwards, from the category or its parent to the overlay
 * that covers disabled content. Adding an item to a wrap or row lays it out at once, while hiding
 * one is followed by an explicit layoutItems call.
 */
#include "ui/SettingsBlocks.h"

#include <gtest/gtest.h>

namespace
{
// The test keeps ownership of the box and gives just the raw pointer to addItem.
std::unique_ptr<juce::Component> box(int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize(w, h);
    return c;
}

// Makes an event by hand so that a mouse handler can be called directly. The component is both the
// target and the original source, and the position (5, 5) lies inside it.
juce::MouseEvent eventOn(juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &c, &c, now, {5.0f, 5.0f}, now, 1, false);
}
} // namespace

TEST(ContentWrap, StacksVisibleRowsAndOnlyTheLastHasNoLine)
{
    CategoryContentWrap wrap;
    wrap.setBounds(10, 20, 300, 10);
    SettingsRow a("A"), b("B"), c("C");
    for (auto* row : {&a, &b, &c})
        wrap.addItem(row);

    // Three rows of 41 plus 2 pixels above and below make 127, whatever height was set before. The
    // rows are 14 pixels in from each side: 300 - 28 = 272.
    EXPECT_EQ(wrap.getBounds(), juce::Rectangle<int>(10, 20, 300, 127));
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(14, 2, 272, 41));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(14, 43, 272, 41));
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(14, 84, 272, 41));
    EXPECT_TRUE(a.drawBottomLine);
    EXPECT_TRUE(b.drawBottomLine);
    EXPECT_FALSE(c.drawBottomLine);

    c.setVisible(false);
    wrap.layoutItems();
    // Two visible rows remain: 2 * 41 + 4 = 86. The line is taken from the last visible row, not
    // from the last one added.
    EXPECT_EQ(wrap.getHeight(), 86);
    EXPECT_FALSE(b.drawBottomLine);
    EXPECT_TRUE(a.drawBottomLine);

    // Other children stack too and keep their height; they have no line to manage.
    auto other = box(50, 30);
    wrap.addItem(other.get());
    // The box starts right under the two rows, at 2 + 82 = 84, and is stretched from 50 to 272
    // while its height of 30 stays, so the wrap becomes 82 + 30 + 4 = 116. Row b still has no
    // line: it remains the last row, though no longer the last child.
    EXPECT_EQ(other->getBounds(), juce::Rectangle<int>(14, 84, 272, 30));
    EXPECT_EQ(wrap.getHeight(), 116);
    EXPECT_FALSE(b.drawBottomLine);
}

TEST(ContentWrap, PaintsItsFrameAndDimsWhileDisabled)
{
    CategoryContentWrap wrap;
    wrap.setBounds(0, 0, 100, 10);
    wrap.setColours(0xFF202020u, 0xFF707070u);
    auto filler = std::make_unique<NVComponentWithBackgroundClr>();
    filler->setSize(10, 40);
    filler->setBackgroundColour(juce::Colour(0xFFFFFFFFu));
    wrap.addItem(filler.get());
    // The pixel positions below count on this height of 40 + 4, so the test stops here if it is
    // wrong.
    ASSERT_EQ(wrap.getHeight(), 44);

    auto shot = [&] { return wrap.createComponentSnapshot(wrap.getLocalBounds()); };
    auto image = shot();
    // x = 5 lies in the 14-pixel side margin, where the wrap's own background shows; x = 50 lies
    // on the white filler.
    EXPECT_EQ(image.getPixelAt(5, 20), juce::Colour(0xFF202020u));
    EXPECT_EQ(image.getPixelAt(0, 20), juce::Colour(0xFF707070u)) << "outline";
    EXPECT_EQ(image.getPixelAt(50, 20), juce::Colour(0xFFFFFFFFu));
    EXPECT_FALSE(wrap.getDisabledOverlay().isVisible());

    wrap.setEnabled(false);
    // 0x99 is an alpha of 0.6, so the red channel should be near 32 * 0.6 + 255 * 0.4 = 121. The
    // tolerance of 2 leaves room for rounding.
    image = shot();
    // 0x99 of the background over the white child.
    EXPECT_NEAR(image.getPixelAt(50, 20).getRed(), 0x20 * 0.6 + 0xFF * 0.4, 2);
    EXPECT_TRUE(wrap.getDisabledOverlay().isVisible());
    EXPECT_EQ(wrap.getDisabledOverlay().getBounds(), wrap.getLocalBounds());
    // The overlay has to be the last child, which is the front one, or items added to the wrap
    // would cover it.
    EXPECT_EQ(wrap.getIndexOfChildComponent(&wrap.getDisabledOverlay()), wrap.getNumChildComponents() - 1);

    wrap.setEnabled(true);
    EXPECT_FALSE(wrap.getDisabledOverlay().isVisible());
    EXPECT_EQ(shot().getPixelAt(50, 20), juce::Colour(0xFFFFFFFFu));
}

TEST(SettingsRowLayout, CaptionBandAndItems)
{
    SettingsRow row("Sample rate");
    EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(0, 0, 100, 41));
    auto wide = box(100, 30), small = box(60, 24);
    row.addItem(wide.get());
    row.addItem(small.get());
    row.setSize(600, 41);

    EXPECT_EQ(row.getLabel().getBounds(), juce::Rectangle<int>(5, 1, 590, 38));
    EXPECT_EQ(row.getRowArea(), juce::Rectangle<int>(5, 1, 586, 38));
    // Items are packed to the right: the last ends at 591, the right edge of the row area, and
    // there are 16 pixels between the two. Each is centred in the 38 pixels from y = 1, so a
    // height of 30 gives y = 5 and 24 gives y = 8.
    EXPECT_EQ(wide->getBounds(), juce::Rectangle<int>(415, 5, 100, 30));
    EXPECT_EQ(small->getBounds(), juce::Rectangle<int>(531, 8, 60, 24));

    row.setJustification(static_cast<int>(juce::FlexBox::JustifyContent::flexStart));
    // Packed to the left, the first item starts 5 pixels inside the row area, at 10, and the
    // second at 10 + 100 + 16 = 126.
    EXPECT_EQ(wide->getPosition(), juce::Point<int>(10, 5));
    EXPECT_EQ(small->getPosition(), juce::Point<int>(126, 8));

    // Hidden items take no room.
    wide->setVisible(false);
    row.layoutItems();
    EXPECT_EQ(small->getPosition(), juce::Point<int>(10, 8));
}

TEST(SettingsRowLayout, ItemsNextToTheCaptionText)
{
    SettingsRow row("Wireless profile");
    row.setSize(600, 41);
    auto first = box(20, 20), second = box(16, 16);
    // The layout next to the caption sets only x, so the y values given here must survive it.
    first->setTopLeftPosition(0, 11);
    second->setTopLeftPosition(0, 13);
    row.addItemNextToLabel(first.get());
    row.addItemNextToLabel(second.get());
    EXPECT_EQ(first->getX(), 0) << "placed by the next layout";
    row.layoutItems();

    // Measured with the label's own font, because the text width depends on the typeface in use.
    // Each item then follows what is before it after a gap of 10.
    const int textWidth = juce::roundToInt(row.getLabel().getFont().getStringWidthFloat("Wireless profile"));
    EXPECT_EQ(first->getPosition(), juce::Point<int>(5 + textWidth + 10, 11));
    EXPECT_EQ(second->getPosition(), juce::Point<int>(5 + textWidth + 10 + 20 + 10, 13));
}

TEST(SettingsRowLayout, FillAndBottomLine)
{
    SettingsRow row("Tooltips");
    row.setSize(200, 41);
    row.setStyle("Tooltips", 0xFF1C1C1Cu, 0xFF5C5C5Cu, juce::Font(14.0f));
    auto image = row.createComponentSnapshot(row.getLocalBounds());
    // The row is 41 high, so y = 40 is its bottom pixel line, where the separator is drawn.
    EXPECT_EQ(image.getPixelAt(100, 40), juce::Colour(0xFF5C5C5Cu));
    EXPECT_EQ(image.getPixelAt(1, 40), juce::Colour(0xFF1C1C1Cu)) << "the line leaves 2 pixels at each end";
    EXPECT_EQ(image.getPixelAt(100, 38), juce::Colour(0xFF1C1C1Cu));
    // The flag is read while painting, so the next snapshot shows the change without a new layout.
    row.drawBottomLine = false;
    EXPECT_EQ(row.createComponentSnapshot(row.getLocalBounds()).getPixelAt(100, 40), juce::Colour(0xFF1C1C1Cu));
}

TEST(Category, TitleAndContentGeometry)
{
    CategoryComponent category("Audio");
    EXPECT_EQ(category.getBounds(), juce::Rectangle<int>(0, 0, 50, 50));
    EXPECT_EQ(category.getTitle().getText(), "Audio");
    EXPECT_EQ(category.getTitle().getJustificationType(), juce::Justification::centredLeft);
    // Content of 162 + 4 pixels: exactly what a 650 x 200 block leaves under the title.
    auto filler = box(10, 162);
    category.addItem(filler.get());

    category.setFirstInPage(1);
    category.setBounds(0, 0, 650, 200);
    // As first in the page the title moves up by 2 and the content starts at 34 instead of 36. The
    // title is 2 pixels in from each side: 650 - 4 = 646.
    EXPECT_EQ(category.getTitle().getBounds(), juce::Rectangle<int>(2, -2, 646, 36));
    EXPECT_EQ(category.getContent().getBounds(), juce::Rectangle<int>(0, 34, 650, 166));

    category.setFirstInPage(0);
    // Under a title that ends at 36, a height of 200 leaves only 164 pixels, but the content must
    // keep its 166.
    category.setBounds(0, 0, 650, 200);
    EXPECT_EQ(category.getTitle().getBounds(), juce::Rectangle<int>(2, 0, 646, 36));
    // The content keeps the height of what it holds.
    EXPECT_EQ(category.getContent().getBounds(), juce::Rectangle<int>(0, 36, 650, 166));

    // With a width of 0 the layout is skipped, so the title keeps the bounds from the call before.
    category.setBounds(0, 0, 0, 200);
    EXPECT_EQ(category.getTitle().getBounds(), juce::Rectangle<int>(2, 0, 646, 36)) << "no layout without a size";
}

TEST(Category, FirstInPageSitsHigherAndIsShorter)
{
    CategoryComponent category("Audio");
    // The height of 50 is only a start value: the category takes its height from the two rows, 2 *
    // 41 + 4 = 86, plus 36 or 34 above them. Changing the first-in-page state applies this at
    // once, with no setBounds call.
    category.setBounds(0, 100, 650, 50);
    SettingsRow a("A"), b("B");
    category.addItem(&a);
    category.addItem(&b);

    category.setFirstInPage(0);
    EXPECT_EQ(category.getBounds(), juce::Rectangle<int>(0, 100, 650, 86 + 36));
    EXPECT_EQ(category.getContent().getBounds(), juce::Rectangle<int>(0, 36, 650, 86));
    category.setFirstInPage(1);
    EXPECT_EQ(category.getBounds(), juce::Rectangle<int>(0, 100, 650, 86 + 34));
    EXPECT_EQ(category.getContent().getBounds(), juce::Rectangle<int>(0, 34, 650, 86));
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(14, 2, 622, 41));
}

TEST(Category, DisabledContentShowsTheCategoryTooltipOnItsOverlay)
{
    CategoryComponent category("Wireless");
    category.setBounds(0, 0, 300, 100);
    category.setStyle("Wireless", 0xFF1C1C1Cu, 0xFF5C5C5Cu, juce::Font(16.0f));
    SettingsRow row("Range");
    category.addItem(&row);
    category.setTooltip("Connect the headphones first");
    EXPECT_EQ(category.getTooltip(), "Connect the headphones first");
    EXPECT_EQ(category.getContent().getTooltip(), "Connect the headphones first");

    auto& overlay = category.getContent().getDisabledOverlay();
    // The overlay needs the text itself, because while the content is disabled it is the component
    // under the mouse.
    EXPECT_EQ(overlay.getTooltip(), "Connect the headphones first");
    category.setContentEnabled(false);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(category.getContent().getComponentAt(20, 20), &overlay) << "the overlay catches the mouse";
    category.setContentEnabled(true);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_NE(category.getContent().getComponentAt(20, 20), &overlay);

    // Disabling a parent disables the content too.
    juce::Component page;
    page.addAndMakeVisible(category);
    // The category was enabled again above, so the overlay can only come from the parent's state,
    // which JUCE passes down to the children.
    page.setEnabled(false);
    EXPECT_TRUE(overlay.isVisible());
}

TEST(SelectableItems, StackAndMoveTheHighlight)
{
    SelectableItemsContainer list;
    list.setSize(200, 300);
    auto a = box(10, 40), b = box(10, 30), c = box(10, 50);
    for (auto* item : {a.get(), b.get(), c.get()})
    {
        // Switched on first, so that the check below proves addItem takes the keyboard focus away
        // from items.
        item->setWantsKeyboardFocus(true);
        list.addItem(item);
    }
    EXPECT_FALSE(a->getWantsKeyboardFocus());
    // Items get the full width of the list but keep their heights, with 5 pixels between them: 0 +
    // 40 + 5 = 45, then 45 + 30 + 5 = 80.
    EXPECT_EQ(a->getBounds(), juce::Rectangle<int>(0, 0, 200, 40));
    EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(0, 45, 200, 30));
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(0, 80, 200, 50));

    // Selecting moves the highlight to the top of the item and leaves its size alone, so 180 x 28
    // stays although the item is 200 x 30.
    list.getHighlight().setSize(180, 28);
    list.select(1);
    EXPECT_EQ(list.getHighlight().getBounds(), juce::Rectangle<int>(0, 45, 180, 28));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    // Below the range, one past the last index and far beyond: each must leave both the highlight
    // and the selected index as they were.
    for (const int outside : {-1, 3, 99})
    {
        list.select(outside);
        EXPECT_EQ(list.getHighlight().getBounds(), juce::Rectangle<int>(0, 45, 180, 28)) << outside;
        EXPECT_EQ(list.getSelectedIndex(), 1) << outside;
    }
    list.select(2);
    EXPECT_EQ(list.getHighlight().getPosition(), juce::Point<int>(0, 80));
}

TEST(SelectableItems, WheelDoesNotScrollThePage)
{
    juce::Viewport viewport;
    juce::Component page;
    page.setSize(200, 1000);
    // The false keeps the viewport from owning the page, which lives on the stack.
    viewport.setViewedComponent(&page, false);
    viewport.setBounds(0, 0, 200, 100);

    SelectableItemsContainer list;
    list.setBounds(0, 0, 200, 300);
    page.addAndMakeVisible(list);
    juce::Component plain;
    plain.setBounds(0, 400, 200, 100);
    page.addAndMakeVisible(plain);

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = -1.0f;
    list.mouseWheelMove(eventOn(list), wheel);
    EXPECT_EQ(viewport.getViewPositionY(), 0);
    // The counter-check: the same wheel movement on an ordinary child does scroll, so the 0 above
    // is due to the list keeping the event.
    plain.mouseWheelMove(eventOn(plain), wheel);
    EXPECT_GT(viewport.getViewPositionY(), 0) << "a plain child passes the wheel on";
}

TEST(SettingsViewPortTest, ReportsTheVerticalScrollOffset)
{
    SettingsViewPort viewport;
    juce::Component page;
    page.setSize(650, 1200);
    viewport.setViewedComponent(&page, false);
    viewport.setBounds(0, 0, 650, 400);

    std::vector<int> offsets;
    viewport.setViewPosition(0, 120);
    EXPECT_TRUE(offsets.empty()) << "nothing is called before onScrolled is set";
    viewport.onScrolled = [&](int y) { offsets.push_back(y); };
    viewport.setViewPosition(0, 300);
    viewport.setViewPosition(0, 800);
    // The callback receives the absolute offset, once for each change. 800 is the furthest
    // possible, a page of 1200 in a view of 400, and the earlier move to 120 is not reported
    // afterwards.
    EXPECT_EQ(offsets, (std::vector<int>{300, 800}));
}

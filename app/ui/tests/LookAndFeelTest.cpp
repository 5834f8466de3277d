/*
 * Drives the look-and-feel classes, the combo box, the tooltip line and the caret through real
 * JUCE components and reads back colours, fonts, bounds and pixels. Where only drawing matters,
 * the tests paint into off-screen images or snapshots. The tests of mouse following and caret
 * blinking put a window on the desktop, and skip themselves where there is no display, no hovering
 * mouse or no keyboard focus. Those that wait for timers, pointer moves or focus changes must run
 * the message loop in between, since JUCE delivers these only from there. The font list test runs
 * in a child process because it changes state that lasts as long as the process.
 */
#include "ui/KalvostarLookAndFeel.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/NVCaret.h"
#include "ui/NVTooltipComponent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using norvik::ControlTag;

namespace
{
// Blocks for about the given time while dispatching messages. Timer ticks and window events are
// handled in here, so a check made without pumping first sees the old state.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
} // namespace

TEST(LookAndFeel, OwnColourIdsAndJuceColours)
{
    KalvostarLookAndFeel laf;
    // The values are ARGB with the alpha byte first: 0xC8000000 is black at alpha 200, not an
    // opaque colour.
    const std::pair<int, juce::uint32> colours[] = {
        {0x05000000, 0xFFD9D9D9},
        {0x05000001, 0xFF4982D8},
        {0x05000002, 0xFF96BE0D},
        {0x05000004, 0xFFFF7676},
        {0x05000005, 0xFF1C1C1C},
        {0x05000006, 0xFF1B1B1B},
        {0x05000007, 0xFF5C5C5C},
        {0x05000008, 0xFF000000},
        {0x05000009, 0xFF707070},
        {0x0500000A, 0xFFFF7676},
        {0x0500000B, 0xC8000000},
        {0x0500000C, 0xFFFFFFFF},
        {0x0500000D, 0xFF111111},
        {0x0500000E, 0xFF202020},
        {0x0500000F, 0xFF9E9E9E},
        {0x05000010, 0xFF5C5C5C},
        {0x05000011, 0xFF515151},
        {0x05000012, 0x4C000000},
        {0x05000013, 0xFF282828},
        {0x05000014, 0xFFACACAC},
        {0x05000015, 0xFF474747},
        {0x05000016, 0xFF646464},
        {0x05000017, 0xFF202020},
        {0x05000018, 0xB296BE0D},
        {0x05000019, 0xFF8C8C8C},
        {0x0500001A, 0xDD000000},
        {juce::Label::textColourId, 0xFFD9D9D9},
        {juce::TextButton::textColourOffId, 0xFFD9D9D9},
        {juce::TextButton::textColourOnId, 0xFF96BE0D},
        {juce::ScrollBar::thumbColourId, 0xFF8C8C8C},
        {juce::HyperlinkButton::textColourId, 0xFFD9D9D9},
    };
    for (const auto& [id, argb] : colours)
    {
        // Presence is asserted first because JUCE's findColour answers black for an id nobody set,
        // and that would pass for an entry expected to be 0xFF000000.
        ASSERT_TRUE(laf.isColourSpecified(id)) << std::hex << id;
        EXPECT_EQ(laf.findColour(id).getARGB(), argb) << std::hex << id;
    }
    // One id is a gap inside the range and the other lies just past its end; both must stay unset.
    EXPECT_FALSE(laf.isColourSpecified(0x05000003));
    EXPECT_FALSE(laf.isColourSpecified(0x0500001B));
}

TEST(LookAndFeel, ColourTexts)
{
    // Six digits get an opaque alpha, eight digits bring their own, and a colour name works with
    // or without the #. In the last case "12x34" becomes "ff12x34", dropping the x leaves ff1234,
    // and as a 32-bit number that is 0x00FF1234, so the colour ends up fully transparent.
    const std::pair<const char*, juce::uint32> cases[] = {
        {"#515151", 0xFF515151}, {"#4C000000", 0x4C000000}, {"96BE0D", 0xFF96BE0D},
        {"D9D9D9", 0xFFD9D9D9},  {"000000", 0xFF000000},    {"red", 0xFFFF0000},
        {"#white", 0xFFFFFFFF},  {"12x34", 0x00FF1234}, // "ff" is added by length, the x is skipped
    };
    for (const auto& [text, argb] : cases)
        EXPECT_EQ(colourFromHexString(text).getARGB(), argb) << text;
}

TEST(LookAndFeel, TypefaceNamesMapOntoTheEmbeddedFonts)
{
    KalvostarLookAndFeel laf;
    // These are ASSERTs because the name checks below dereference the pointers.
    ASSERT_NE(laf.getRegularTypeface(), nullptr);
    ASSERT_NE(laf.getBoldTypeface(), nullptr);
    ASSERT_NE(laf.getInterTypeface(), nullptr);
    EXPECT_EQ(laf.getRegularTypeface()->getName(), "TeX Gyre Heros");
    EXPECT_EQ(laf.getInterTypeface()->getName(), "Inter");

    EXPECT_EQ(laf.getTypefaceForFont(mainFont(12.0f)), laf.getRegularTypeface());
    EXPECT_EQ(laf.getTypefaceForFont(mainFontBold(12.0f)), laf.getBoldTypeface());
    EXPECT_EQ(laf.getTypefaceForFont(interFont(12.0f)), laf.getInterTypeface());
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font(12.0f)), laf.getRegularTypeface());
    // The bold flag does not matter for this family: there is one Inter typeface, and it is
    // returned for bold too.
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font("Inter", 12.0f, juce::Font::bold)), laf.getInterTypeface());
    // A family that is not embedded falls back to the regular typeface instead of reaching for a
    // system font.
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font("DejaVu Sans", 12.0f, juce::Font::plain)), laf.getRegularTypeface());

    // As the default look-and-feel, font names resolve through it everywhere.
    juce::LookAndFeel::setDefaultLookAndFeel(&laf);
    // Here the font is not passed to laf; it looks its typeface up itself, through the default
    // look-and-feel.
    EXPECT_EQ(interFont(14.0f).getTypefacePtr(), laf.getInterTypeface());
    EXPECT_EQ(mainFontBold(14.0f).getTypefacePtr(), laf.getBoldTypeface());
    // The default is a global pointer and laf ends with this test, so it has to be reset here. The
    // checks above are EXPECTs, so this line is reached even when one of them fails.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST(LookAndFeel, ControlFonts)
{
    KalvostarLookAndFeel laf;
    juce::TextButton button;
    // The two button heights differ by a factor of three, yet the fonts must be equal: the height
    // argument has no influence on the text size.
    const auto small = laf.getTextButtonFont(button, 20);
    const auto tall = laf.getTextButtonFont(button, 60);
    EXPECT_EQ(small, tall);
    EXPECT_FLOAT_EQ(small.getHeightInPoints(), 12.0f);
    // This test does not install laf as the default look-and-feel, so the typeface has to come
    // with the returned font and not from a later lookup by name.
    EXPECT_EQ(small.getTypefacePtr(), laf.getRegularTypeface());

    EXPECT_EQ(laf.getPopupMenuFont().getTypefacePtr(), laf.getRegularTypeface());
    EXPECT_NEAR(laf.getPopupMenuFont().getHeightInPoints(), mainFont(12.0f).getHeightInPoints(), 0.01);

    juce::Label label;
    // The label's font differs from the regular one in family and size, so a look-and-feel that
    // put its own font in place of the label's would show up here.
    label.setFont(interFont(15.0f));
    const auto labelFont = laf.getLabelFont(label);
    EXPECT_EQ(labelFont.getTypefacePtr(), laf.getInterTypeface());
    EXPECT_NEAR(labelFont.getHeightInPoints(), interFont(15.0f).getHeightInPoints(), 0.01);
}

TEST(LookAndFeel, ScrollBarThumbLightensUnderTheMouse)
{
    KalvostarLookAndFeel laf;
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&laf);
    // Paints a vertical bar of 12 x 100 with a thumb that starts at 10 and is 60 long, then reads
    // pixel (6, 40), the middle of that thumb (10 + 60 / 2). The last argument, mouse down, stays
    // false.
    auto thumbAt = [&](bool over)
    {
        juce::Image image(juce::Image::ARGB, 12, 100, true);
        juce::Graphics g(image);
        laf.drawScrollbar(g, bar, 0, 0, 12, 100, true, 10, 60, over, false);
        return image.getPixelAt(6, 40).getARGB();
    };
    // Under the mouse each colour channel rises from 0x8C to 0xA3, while the alpha stays full.
    EXPECT_EQ(thumbAt(false), 0xFF8C8C8Cu);
    EXPECT_EQ(thumbAt(true), 0xFFA3A3A3u);
    bar.setLookAndFeel(nullptr);
}

TEST(ComboBoxLookAndFeel, PopupItemSizes)
{
    KalvotsarComboBoxLookAndFeel laf;
    int w = 0, h = 0;
    // A separator takes half the standard item height, 24 giving 12, and falls back to 10 when
    // that height is 0.
    laf.getIdealPopupMenuItemSize("", true, 0, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(50, 10));
    laf.getIdealPopupMenuItemSize("", true, 24, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(50, 12));

    const auto font = laf.getPopupMenuFont();
    EXPECT_FLOAT_EQ(font.getHeightInPoints(), 12.0f);
    // The height of a text item comes from the font and not from the 40 passed in: 1.8 times the
    // font height, rounded. The width is the text width plus two such heights.
    laf.getIdealPopupMenuItemSize("Mono", false, 40, w, h);
    EXPECT_EQ(h, juce::roundToInt(font.getHeight() * 1.8f));
    EXPECT_EQ(w, juce::roundToInt(font.getStringWidthFloat("Mono")) + 2 * h);

    // The base class has its own numbers: a separator of 4 where the derived one gives 12, and a
    // text height of 20 when no standard height is given.
    NVComboBox::NVComboBoxLookAndFeel base;
    base.getIdealPopupMenuItemSize("", true, 24, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(50, 4));
    base.getIdealPopupMenuItemSize("Mono", false, 0, w, h);
    EXPECT_EQ(h, 20);
}

TEST(ComboBoxLookAndFeel, PopupOptionsFollowTheBox)
{
    KalvotsarComboBoxLookAndFeel laf;
    juce::ComboBox box;
    box.addItem("a", 1);
    box.addItem("b", 2);
    box.setSelectedId(2, juce::dontSendNotification);
    // Box and label get different sizes on purpose. The popup's minimum width must be the box's
    // 180 and not the label's 170, its item height the label's 24 and not the box's 28.
    box.setSize(180, 28);
    juce::Label label;
    label.setSize(170, 24);
    const auto options = laf.getOptionsForComboBoxPopupMenu(box, label);
    EXPECT_EQ(options.getTargetComponent(), &box);
    EXPECT_EQ(options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ(options.getMinimumWidth(), 180);
    EXPECT_EQ(options.getMaximumNumColumns(), 1);
    EXPECT_EQ(options.getStandardItemHeight(), 24);
}

TEST(ComboBox, PictureSizesTheBoxAndFrameFollowsThePopup)
{
    // The picture is 64 high and the box becomes 32 high, half of it, at the full width of 120.
    // The NVImage is given the address of set, which outlives the box because it is declared
    // first.
    NVScaleSet set{{1.0f, juce::Image(juce::Image::ARGB, 120, 64, true)}};
    NVComboBox box(ControlTag{5}, nullptr, std::make_shared<NVImage>(&set));
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(0, 0, 120, 32));
    EXPECT_EQ(box.getFrameMode(), 1);
    // Replacing the picture switches the frame mode from 1 to 0, but the size is worked out as
    // before.
    box.setImage(std::make_shared<NVImage>(&set));
    EXPECT_EQ(box.getFrameMode(), 0);
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(0, 0, 120, 32));
}

TEST(ComboBox, SmoothWheelStepsWhenTheAccumulatorPassesOne)
{
    NVComboBox box(ControlTag{5});
    box.setSize(100, 20);
    for (int id = 1; id <= 3; ++id)
        box.addItem("item " + juce::String(id), id);
    box.setSelectedId(3, juce::dontSendNotification);
    juce::MouseWheelDetails wheel{};
    // Each event adds 0.5 to the accumulator, five times deltaY. Two events make exactly 1.0,
    // which is not enough for a step; the third makes 1.5, which moves the selection by one item
    // and leaves 0.5.
    wheel.deltaY = 0.1f;
    wheel.isSmooth = true;
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &box, &box, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                 false);
    box.mouseWheelMove(event, wheel);
    box.mouseWheelMove(event, wheel);
    // Indexes count from 0 and ids from 1, so index 2 is still the item with id 3 that was
    // selected at the start.
    EXPECT_EQ(box.getSelectedItemIndex(), 2) << "1.0 is not above 1";
    box.mouseWheelMove(event, wheel);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(box.getSelectedId(), 2);
    EXPECT_NEAR(box.getWheelAccumulator(), 0.5f, 1e-5);
}

TEST(Tooltip, SuppressionEmptiesTheLineAndTipsComeFromClients)
{
    NVTooltipComponent tooltip;
    tooltip.setSize(300, 20);
    juce::Label withTip;
    withTip.setTooltip("A");
    juce::Component plain;
    EXPECT_EQ(tooltip.getTipFor(withTip), "A");
    // A component that is no tooltip client gives an empty tip.
    EXPECT_EQ(tooltip.getTipFor(plain), "");

    tooltip.setSuppressed(true);
    // The tick is called directly, so the result does not depend on a running timer or on where
    // the mouse is.
    tooltip.timerCallback();
    EXPECT_EQ(tooltip.getShownText(), "");
    EXPECT_TRUE(tooltip.isSuppressed());
    // With no text to show, the middle of the line is plain opaque black.
    EXPECT_EQ(tooltip.createComponentSnapshot(tooltip.getLocalBounds()).getPixelAt(150, 10).getARGB(), 0xFF000000u);
}

// In a process of its own: the font list is made once per process.
TEST(LookAndFeelDeathTest, AProgramThatListsOnlyItsOwnFontsStillDrawsText)
{
    // The "threadsafe" style starts the test program anew for the child and runs just this test
    // there, so no earlier test can have built the font list already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, whose failed checks would not reach the parent, so the results
    // are folded into the exit code and printed to stderr for the log. JUCE_FONT_PATH is cleared
    // first, so that a value inherited from outside cannot influence the outcome. _Exit ends the
    // child without running static destructors, which therefore cannot change the code.
    EXPECT_EXIT(
        {
            ::unsetenv("JUCE_FONT_PATH");
            KalvostarLookAndFeel::listOnlyTheProgramsFonts();
            const bool settingGone = std::getenv("JUCE_FONT_PATH") == nullptr;
            const bool noSystemFont = juce::Font::findAllTypefaceNames().isEmpty();
            auto laf = std::make_unique<KalvostarLookAndFeel>();
            juce::LookAndFeel::setDefaultLookAndFeel(laf.get());
            // Each font, the default one too, draws through the embedded typefaces.
            int fontsDrawn = 0;
            for (const auto& font : {mainFont(20.0f), mainFontBold(20.0f), interFont(20.0f), juce::Font(20.0f)})
            {
                juce::Image image(juce::Image::ARGB, 200, 40, true);
                {
                    // The Graphics object lives in a block of its own so that drawing is finished
                    // before the pixels are read.
                    juce::Graphics g(image);
                    g.setColour(juce::Colours::white);
                    g.setFont(font);
                    g.drawText("Kalvostar", 0, 0, 200, 40, juce::Justification::centred);
                }
                // The image starts out transparent, so a font without glyphs leaves this at 0.
                // More than 100 lit pixels out of 8000 count as drawn text.
                int lit = 0;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        lit += image.getPixelAt(x, y).getAlpha() > 0;
                fontsDrawn += lit > 100;
            }
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
            laf.reset();
            std::fprintf(stderr, "setting gone %d, no system font %d, fonts drawn %d\n", settingGone, noSystemFont,
                         fontsDrawn);
            std::_Exit(settingGone && noSystemFont && fontsDrawn == 4 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Tooltip, FollowsTheMouseOnlyWhileItsWindowIsOnTheDesktop)
{
    // A touch screen alone has no pointer that hovers, and then there is nothing to follow.
    if (!juce::Desktop::getInstance().getMainMouseSource().canHover())
        GTEST_SKIP() << "no mouse that hovers here";
    juce::Component window;
    window.setSize(300, 100);
    NVTooltipComponent tooltip;
    EXPECT_FALSE(tooltip.isFollowingTheMouse()) << "in no window yet";
    window.addAndMakeVisible(tooltip);
    EXPECT_FALSE(tooltip.isFollowingTheMouse()) << "the window is not on the desktop";

    window.addToDesktop(0);
    window.setVisible(true);
    // No message loop runs in this test, so the tooltip must notice each change of its window
    // within the call that makes it.
    EXPECT_TRUE(tooltip.isFollowingTheMouse());

    // Hidden to the tray: hidden, then off the desktop.
    window.setVisible(false);
    window.removeFromDesktop();
    EXPECT_FALSE(tooltip.isFollowingTheMouse());

    window.addToDesktop(0);
    window.setVisible(true);
    EXPECT_TRUE(tooltip.isFollowingTheMouse()) << "shown again";
    window.removeChildComponent(&tooltip);
    EXPECT_FALSE(tooltip.isFollowingTheMouse()) << "out of the window";
}

TEST(Tooltip, TicksOnlyWhileTheMouseMovesInItsWindow)
{
    if (!juce::Desktop::getInstance().getMainMouseSource().canHover() ||
        juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no X server, or no mouse that hovers here";
    // Moves the real pointer, so that the moves arrive from the X server like a user's. An ASSERT
    // that fails in here leaves just the lambda, and the test goes on with the pointer unmoved.
    const auto movePointer = [](juce::Point<int> to)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE(xdotool.start(juce::StringArray{"xdotool", "mousemove", juce::String(to.x), juce::String(to.y)}));
        EXPECT_TRUE(xdotool.waitForProcessToFinish(5000));
    };
    juce::Component window;
    window.setBounds(60, 60, 300, 100);
    juce::Label withTip;
    withTip.setTooltip("A");
    withTip.setBounds(0, 0, 300, 60);
    window.addAndMakeVisible(withTip);
    NVTooltipComponent tooltip;
    tooltip.setBounds(0, 70, 300, 30);
    window.addAndMakeVisible(tooltip);
    // A text editor makes the desktop poll the pointer.
    juce::TextEditor editor;
    // The editor covers the right third of the tooltip line and is added later, so it lies in
    // front of it. The label above stays free for the pointer.
    editor.setBounds(200, 70, 100, 30);
    window.addAndMakeVisible(editor);
    // Desktop inherits Timer privately, so only a C-style cast gets to the base class; a
    // static_cast would not compile.
    const auto desktopPolls = [] { return ((juce::Timer&)juce::Desktop::getInstance()).isTimerRunning(); };

    // The window spans 60 to 360 by 60 to 160, so the pointer starts well outside it.
    movePointer({700, 700});
    // Unmanaged and in front: no window manager moves it or covers it.
    window.setAlwaysOnTop(true);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    pump(500);
    EXPECT_TRUE(tooltip.isFollowingTheMouse());
    EXPECT_FALSE(tooltip.isFollowTimerRunning()) << "the mouse rests elsewhere: no ticks";
    EXPECT_FALSE(desktopPolls());

    movePointer(withTip.getScreenBounds().getCentre());
    // Waits up to two seconds, but stops as soon as the tip is there.
    for (int i = 0; i < 200 && tooltip.getShownText() != "A"; ++i)
        pump(10);
    EXPECT_EQ(tooltip.getShownText(), "A") << "a move in the window brings the tip under the mouse";
    pump(500);
    EXPECT_FALSE(tooltip.isFollowTimerRunning()) << "the mouse rests again";
    EXPECT_FALSE(desktopPolls());

    // Hidden to the tray with the mouse over it: the mouse leaves the
    // window's components after the window went, and that starts the poll again.
    movePointer(withTip.getScreenBounds().getCentre().translated(5, 0));
    // Long enough for the move to arrive while the window is still shown. The pointer is then over
    // the label when the window goes.
    pump(50);
    window.setVisible(false);
    window.removeFromDesktop();
    pump(300);
    EXPECT_FALSE(desktopPolls()) << "hidden";
}

namespace
{
// Searches depth first, because JUCE's TextEditor keeps its caret inside an inner viewport and not
// as a direct child. Returns null when there is none; the caret still belongs to its editor.
NVCaret* findCaret(juce::Component& in)
{
    for (auto* child : in.getChildren())
    {
        if (auto* caret = dynamic_cast<NVCaret*>(child))
            return caret;
        if (auto* caret = findCaret(*child))
            return caret;
    }
    return nullptr;
}
} // namespace

TEST(Caret, BlinksOnlyWhileItsEditorHasTheFocus)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no X server";
    KalvostarLookAndFeel laf;
    juce::Component window;
    // The editors have no look-and-feel of their own and take the window's, which is how they come
    // to have an NVCaret.
    window.setLookAndFeel(&laf);
    window.setBounds(60, 60, 300, 100);
    juce::TextEditor first, second;
    for (auto* editor : {&first, &second})
    {
        editor->setText("1000 Hz");
        window.addAndMakeVisible(editor);
    }
    first.setBounds(0, 0, 300, 40);
    second.setBounds(0, 50, 300, 40);
    window.setAlwaysOnTop(true);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    pump(100);

    auto* caret = findCaret(first);
    ASSERT_NE(caret, nullptr) << "the look-and-feel makes the editors' carets";
    // Moving the caret places it anew even without the focus, and that alone must neither show it
    // nor start the blinking.
    first.moveCaretToEnd();
    EXPECT_FALSE(caret->isBlinking()) << "placed in an editor without the focus";
    EXPECT_FALSE(caret->isVisible());

    // The tests beside this one open windows on the same X server and can
    // take the keyboard focus from ours at any moment: ask again for a while.
    auto focus = [](juce::TextEditor& editor)
    {
        // Up to 20 tries of 50 ms, about one second. The pump gives the window system time to
        // answer, and the return value tells whether the editor really has the focus.
        for (int i = 0; i < 20 && !editor.hasKeyboardFocus(false); ++i)
        {
            editor.grabKeyboardFocus();
            pump(50);
        }
        return editor.hasKeyboardFocus(false);
    };
    if (!focus(first))
        GTEST_SKIP() << "the window got no keyboard focus here";
    EXPECT_TRUE(caret->isBlinking());
    if (!focus(second))
        GTEST_SKIP() << "the window lost the keyboard focus to another one";
    EXPECT_FALSE(caret->isBlinking()) << "the focus went to the other editor";
    EXPECT_FALSE(caret->isVisible());
    // Asserted because the next line dereferences the result.
    ASSERT_NE(findCaret(second), nullptr);
    EXPECT_TRUE(findCaret(second)->isBlinking());
    window.removeFromDesktop();
    window.setLookAndFeel(nullptr);
}

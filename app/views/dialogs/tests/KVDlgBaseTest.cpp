/*
 * Checks what the dialogs share, without opening a window: the layout, the painted background and
 * the progress bar. Sizes are compared as exact rectangles, while painting is judged by drawing a
 * component into an image and reading its pixels. The pictures of the bar come from the image
 * container handed to the dialog, so an empty container stands for the case without a bar.
 */
#include "views/dialogs/KVDlgBase.h"

#include "ui/KalvostarLookAndFeel.h"

#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using view_testing::loadedImages;

// The least a dialog needs to be created: bodies for the functions that the base leaves to its
// dialogs.
struct PlainDialog : KVDlgBase
{
    explicit PlainDialog(MRImagesContainer& store) : KVDlgBase(store) {}
    void resetDialog() override {}
    void dialogClosed() override { ++closedCount; }
    void buttonClicked(juce::Button*) override {}
    int closedCount = 0;
};
} // namespace

TEST(KVDlgBase, LaysOutTitleMessageAndButtonRow)
{
    PlainDialog dialog(loadedImages());
    dialog.setSize(KVDlgBase::defaultWidth, KVDlgBase::defaultHeight);
    EXPECT_EQ(dialog.getTitleLabel().getBounds(), juce::Rectangle<int>(0, 27, 608, 30));
    // The message keeps 10 px free on each side, 608 - 20 = 588, and its height is what is left
    // above 160 px: 230 - 160 = 70.
    EXPECT_EQ(dialog.getMessageLabel().getBounds(), juce::Rectangle<int>(10, 60, 588, 70));
    EXPECT_EQ(dialog.getButtonRowY(), 192);
    EXPECT_EQ(dialog.getButtonGap(), 46);
    EXPECT_TRUE(dialog.getTitleLabel().isVisible());
    EXPECT_TRUE(dialog.getMessageLabel().isVisible());

    // Below 160 px the message has no room left.
    dialog.setSize(300, 150);
    // 150 - 160 would be -10; the height must stop at 0.
    EXPECT_EQ(dialog.getMessageLabel().getHeight(), 0);
}

TEST(KVDlgBase, PaintsTheDiagonalGradientOfThePalette)
{
    KalvostarLookAndFeel lookAndFeel;
    PlainDialog dialog(loadedImages());
    dialog.setSize(608, 230); // laid out before the program's look-and-feel is in use
    dialog.setLookAndFeel(&lookAndFeel);
    const auto image = dialog.createComponentSnapshot(dialog.getLocalBounds(), true, 1.0f);
    // Dark at the top left and until about a quarter of the way, lighter at the bottom right.
    EXPECT_EQ(image.getPixelAt(0, 0).getRed(), 0x11);
    // 140 of 608 and 53 of 230 are both about 0.23 of the way, still in the dark part. The
    // tolerance of 1 allows for rounding in the gradient.
    EXPECT_NEAR(image.getPixelAt(140, 53).getRed(), 0x11, 1);
    EXPECT_NEAR(image.getPixelAt(607, 229).getRed(), 0x20, 1);
    dialog.setLookAndFeel(nullptr);
}

TEST(KVDlgBase, ProgressIndicatorTakesTheBarPicturesAndIsReplaced)
{
    PlainDialog dialog(loadedImages());
    dialog.setProgress(0.5f); // without a bar: nothing
    ASSERT_TRUE(dialog.addProgressIndicator());
    auto* first = dialog.getProgressIndicator();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getBounds().getWidth(), 172);
    EXPECT_EQ(first->getBounds().getHeight(), 10);
    EXPECT_TRUE(first->isVisible());
    dialog.setProgress(0.25f);
    EXPECT_FLOAT_EQ(first->getValue(), 0.25f);

    // A second call puts a new bar in place of the first, so the pointer in first is not used from
    // here on. The new bar starts at 0, not at the old 0.25.
    ASSERT_TRUE(dialog.addProgressIndicator());
    EXPECT_EQ(dialog.getNumChildComponents(), 3); // title, message, one bar
    EXPECT_FLOAT_EQ(dialog.getProgressIndicator()->getValue(), 0.0f);

    MRImagesContainer empty; // nothing loaded: no bar pictures
    PlainDialog bare(empty);
    EXPECT_FALSE(bare.addProgressIndicator());
    EXPECT_EQ(bare.getProgressIndicator(), nullptr);
    // Setting the progress must also be harmless after adding a bar has failed.
    bare.setProgress(1.0f);
}

TEST(ProgressIndicator, FillPartsFollowTheValue)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        R bounds, fill, back;
        float value;
        R destination, source;
    };
    // At 0.5, half of the 170 px fill picture is taken, 85 px. It is drawn 1 px in from the left
    // and the top, as the background is 2 px larger each way, and comes out 84 px wide.
    const Case cases[] = {
        // The dialogs' bar: 172 x 10 behind 170 x 8.
        {{0, 0, 172, 10}, {0, 0, 170, 8}, {0, 0, 172, 10}, 0.0f, {0, 1, 0, 8}, {0, 0, 0, 8}},
        {{0, 0, 172, 10}, {0, 0, 170, 8}, {0, 0, 172, 10}, 0.5f, {1, 1, 84, 8}, {0, 0, 85, 8}},
        {{0, 0, 172, 10}, {0, 0, 170, 8}, {0, 0, 172, 10}, 1.0f, {1, 1, 169, 8}, {0, 0, 170, 8}},
        // Equal sizes: value 1 covers the whole width.
        {{0, 0, 100, 6}, {0, 0, 100, 6}, {0, 0, 100, 6}, 1.0f, {0, 0, 100, 6}, {0, 0, 100, 6}},
        // Out of range values give no negative sizes.
        {{0, 0, 100, 6}, {0, 0, 100, 6}, {0, 0, 100, 6}, -0.5f, {-50, 0, 0, 6}, {0, 0, 0, 6}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const auto parts = ProgressIndicator::fillParts(c.bounds, c.fill, c.back, c.value);
        EXPECT_EQ(parts.destination, c.destination);
        EXPECT_EQ(parts.source, c.source);
    }
}

TEST(ProgressIndicator, ValueZeroDrawsOnlyTheBackground)
{
    auto& store = loadedImages();
    // Without a fill picture only the background can be drawn, which makes this the image to
    // compare the others with.
    ProgressIndicator empty(nullptr, store.getImage("ProgressBar_B_png"));
    // No value is set here: a new bar stands at 0.
    ProgressIndicator zero(store.getImage("ProgressBar_F_png"), store.getImage("ProgressBar_B_png"));
    ProgressIndicator full(store.getImage("ProgressBar_F_png"), store.getImage("ProgressBar_B_png"));
    full.setValue(1.0f);
    const auto a = empty.createComponentSnapshot(empty.getLocalBounds(), true, 1.0f);
    const auto b = zero.createComponentSnapshot(zero.getLocalBounds(), true, 1.0f);
    const auto c = full.createComponentSnapshot(full.getLocalBounds(), true, 1.0f);
    int differentAtZero = 0, differentAtFull = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            differentAtZero += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
            differentAtFull += a.getPixelAt(x, y) != c.getPixelAt(x, y) ? 1 : 0;
        }
    EXPECT_EQ(differentAtZero, 0);
    // The count only has to show that a fill was really drawn; it need not cover every pixel,
    // since fill and background may share colours.
    EXPECT_GT(differentAtFull, 100);
    // The fill reaches the far end of the bar.
    EXPECT_NE(a.getPixelAt(165, 5), c.getPixelAt(165, 5));
}

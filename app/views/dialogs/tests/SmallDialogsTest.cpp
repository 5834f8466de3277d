/*
 * Checks the small dialogs, the two overlays and the progress texts without opening a window.
 * Components are built from the shared test images, given a size where they don't set their own,
 * and compared with exact pixel positions. Clicks are posted with triggerClick, so the message
 * loop runs for 20 ms before a result is read. Callbacks gather their numbers in a vector, which
 * shows order and count together. The connect overlay is also painted into images that are
 * compared pixel by pixel.
 */
#include "views/dialogs/ConnectOverlay.h"
#include "views/dialogs/ForceUpdateSplash.h"
#include "views/dialogs/NVSmallModalDialog.h"
#include "views/dialogs/ProgressBackgroundThread.h"

#include "ui/KalvostarLookAndFeel.h"

#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using view_testing::loadedImages;

} // namespace

// The mask is a set of bits: 1 shows Close, 2 shows OK and 3 shows both. A lone button takes the
// middle of the row, 608 / 2 = 304, whichever it is.
TEST(NVSmallModalDialog, ShowsOnlyTheAskedButtonCentredOnTheRow)
{
    struct Case
    {
        int mask;
        bool close, ok;
    };
    for (const auto c : {Case{1, true, false}, Case{2, false, true}})
    {
        SCOPED_TRACE(c.mask);
        NVSmallModalDialog box(loadedImages(), c.mask);
        box.setSize(608, 230);
        EXPECT_EQ(box.getCloseButton().isVisible(), c.close);
        EXPECT_EQ(box.getOkButton().isVisible(), c.ok);
        auto& shown = c.close ? box.getCloseButton() : box.getOkButton();
        EXPECT_EQ(shown.getBounds().getCentre(), juce::Point<int>(304, 192));
        EXPECT_EQ(shown.getOnText(), c.close ? "Close" : "OK");
    }
    // Both (asked for by no caller): side by side, one button's width plus the gap from the centre.
    NVSmallModalDialog both(loadedImages(), 3);
    both.setSize(608, 230);
    // The centres come to 208 and 400, equally far from 304.
    EXPECT_EQ(both.getCloseButton().getBounds().getCentreX(), 304 - 50 - 46);
    EXPECT_EQ(both.getOkButton().getBounds().getCentreX(), 304 + 50 + 46);
}

// The numbers handed to the callback match the mask bits: 1 for Close, 2 for OK. The box passes
// itself along, so one callback can serve several boxes.
TEST(NVSmallModalDialog, CallbackGetsTheButtonNumber)
{
    NVSmallModalDialog box(loadedImages(), 3);
    std::vector<int> results;
    box.onButtonClicked = [&](int result, NVSmallModalDialog* dialog)
    {
        EXPECT_EQ(dialog, &box);
        results.push_back(result);
        return true;
    };
    box.getCloseButton().triggerClick();
    box.getOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(results, (std::vector<int>{1, 2}));
}

TEST(ConnectOverlay, CloseButtonSitsTopRightAndHidesTheOverlay)
{
    ConnectOverlay overlay(loadedImages().getImage("ConnectOverlay_png"), loadedImages().getImage("xclose_svg"));
    // No setSize was called, so these bounds come from the constructor.
    EXPECT_EQ(overlay.getBounds(), juce::Rectangle<int>(0, 0, 1096, 576));
    auto& close = overlay.getCloseButton();
    EXPECT_EQ(close.getWidth(), 24);
    EXPECT_EQ(close.getHeight(), 24);
    // 1096 - 24 - 8 = 1064: the button ends 8 pixels before the right edge and touches the top.
    EXPECT_EQ(close.getPosition(), juce::Point<int>(1096 - 24 - 8, 0));
    // A JUCE component starts out hidden, so without this the last check would pass even if the
    // click did nothing.
    overlay.setVisible(true);
    close.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(overlay.isVisible());
}

TEST(ConnectOverlay, AfterNotConnectedOnlyTheLineAboutConnectingByItselfChanges)
{
    ConnectOverlay overlay(loadedImages().getImage("ConnectOverlay_png"), loadedImages().getImage("xclose_svg"));
    // Paints the overlay with its children into a new transparent image each time, so two renders
    // differ only through the overlay's state.
    const auto render = [&]
    {
        juce::Image image(juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        juce::Graphics g(image);
        overlay.paintEntireComponent(g, false);
        return image;
    };
    const auto before = render();
    overlay.setNotConnectedChosen(true);
    EXPECT_TRUE(overlay.isNotConnectedChosen());
    const auto after = render();

    const auto area = ConnectOverlay::connectLineArea();
    int changedInside = 0;
    int changedOutside = 0;
    int textPixels = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
        {
            // Any difference in colour or alpha counts, so a changedOutside of 0 means the rest of
            // the picture is identical.
            const bool changed = before.getPixelAt(x, y) != after.getPixelAt(x, y);
            (area.contains(x, y) ? changedInside : changedOutside) += changed ? 1 : 0;
            // Judged by brightness in the new image alone, changed or not. This works only while
            // the shade behind the words stays at or below 0.4.
            if (area.contains(x, y) && after.getPixelAt(x, y).getBrightness() > 0.4f)
                ++textPixels;
        }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 0);
    EXPECT_GT(textPixels, 200) << "the new words are drawn";
    // The patch carries the card's own shade: no edge shows around it.
    for (int y : {area.getY() + 1, area.getBottom() - 2})
    {
        // Compares the first column of the patch with the column just left of it, on the second
        // row and the second to last, as getBottom lies one past the area. A red difference of up
        // to 2 passes.
        const auto inside = after.getPixelAt(area.getX(), y);
        const auto outside = after.getPixelAt(area.getX() - 1, y);
        EXPECT_NEAR(inside.getRed(), outside.getRed(), 2) << y;
    }

    // Going back must bring back the old pixels exactly. ASSERT ends the test at the first wrong
    // one instead of reporting thousands.
    overlay.setNotConnectedChosen(false);
    const auto again = render();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ASSERT_EQ(again.getPixelAt(x, y), before.getPixelAt(x, y)) << x << ", " << y;
}

TEST(ForceUpdateSplash, ShownWhileEitherUnitNeedsAnUpdate)
{
    juce::Component parent;
    parent.setSize(1096, 632);
    juce::Component other;
    ForceUpdateSplash splash(loadedImages());
    // The splash goes in first and so lies behind other, at index 0. Index 1 can only come from
    // updateVisibility, and it is expected even when the splash stays hidden.
    parent.addChildComponent(splash);
    parent.addAndMakeVisible(other);
    splash.setBounds(parent.getLocalBounds());

    struct Case
    {
        bool headphones, transmitter, shown;
    };
    // The last case repeats the first to show that a visible splash is hidden again once neither
    // unit needs an update.
    for (const auto c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                         Case{true, true, true}, Case{false, false, false}})
    {
        splash.headphonesUpdateRequired = c.headphones;
        splash.transmitterUpdateRequired = c.transmitter;
        splash.updateVisibility();
        EXPECT_EQ(splash.isVisible(), c.shown);
        EXPECT_EQ(parent.getIndexOfChildComponent(&splash), 1); // in front
    }
}

TEST(ForceUpdateSplash, LayoutAndButtons)
{
    ForceUpdateSplash splash(loadedImages());
    splash.setBounds(0, 0, 1096, 632);
    EXPECT_EQ(splash.getTitleLabel().getBounds(), juce::Rectangle<int>(0, 205, 1096, 47));
    // Inset by 10 on both sides: 1096 - 20 = 1076.
    EXPECT_EQ(splash.getMessageLabel().getBounds(), juce::Rectangle<int>(10, 264, 1076, 30));
    // The row is centred on 1096 / 2 = 548, which puts the buttons at 452 and 644.
    EXPECT_EQ(splash.getCancelButton().getBounds().getCentre(), juce::Point<int>(548 - 50 - 46, 362));
    EXPECT_EQ(splash.getUpdateButton().getBounds().getCentre(), juce::Point<int>(548 + 50 + 46, 362));
    EXPECT_FLOAT_EQ(splash.getTitleLabel().getFont().getHeight(), 32.0f);

    // Without a result callback "Cancel" hides the splash and "Update" does nothing.
    splash.setVisible(true);
    splash.getUpdateButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(splash.isVisible());
    splash.getCancelButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(splash.isVisible());

    std::vector<int> results;
    // With a callback in place the numbers go there, and after a false return Cancel leaves the
    // splash visible.
    splash.onResult = [&](int r)
    {
        results.push_back(r);
        return false;
    };
    // The Cancel click above hid it.
    splash.setVisible(true);
    splash.getCancelButton().triggerClick();
    splash.getUpdateButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(results, (std::vector<int>{1, 2}));
    EXPECT_TRUE(splash.isVisible());
}

// The text is put together from the arguments alone, so no thread is started. The rate appears
// only after success, and a canceled run names no file.
TEST(ProgressBackgroundThread, ResultTexts)
{
    EXPECT_EQ(ProgressBackgroundThread::composeResultText(true, false, "Download", "Downloading", "a.bin", 1.0f),
              "Download canceled!");
    EXPECT_EQ(ProgressBackgroundThread::composeResultText(false, true, "Download", "Downloading", "a.bin", 0.0f),
              "Error during Download!\n\"a.bin\"");
    EXPECT_EQ(ProgressBackgroundThread::composeResultText(false, false, "Download", "Downloading", "a.bin", 12.5f),
              "Downloading of file \"a.bin\" finished OK.\nRate: 12.5 kBit/s");
}

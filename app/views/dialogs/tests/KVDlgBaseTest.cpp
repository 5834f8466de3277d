#include "views/dialogs/KVDlgBase.h"

#include "ui/KalvostarLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
MRImagesContainer& images()
{
    static MRImagesContainer store;
    static const int loaded = store.loadPendingImages();
    (void)loaded;
    return store;
}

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
    PlainDialog dialog(images());
    dialog.setSize(KVDlgBase::defaultWidth, KVDlgBase::defaultHeight);
    EXPECT_EQ(dialog.getTitleLabel().getBounds(), juce::Rectangle<int>(0, 27, 608, 30));
    EXPECT_EQ(dialog.getMessageLabel().getBounds(), juce::Rectangle<int>(10, 60, 588, 70));
    EXPECT_EQ(dialog.getButtonRowY(), 192);
    EXPECT_EQ(dialog.getButtonGap(), 46);
    EXPECT_TRUE(dialog.getTitleLabel().isVisible());
    EXPECT_TRUE(dialog.getMessageLabel().isVisible());

    // Below 160 px the message has no room left.
    dialog.setSize(300, 150);
    EXPECT_EQ(dialog.getMessageLabel().getHeight(), 0);
}

/*
 * Exercises the profile editing dialog from construction to painting: its layout and stacking, the
 * profile it shows, the clicks it reports and the edits that come back from its curve. The fixture
 * sets the look and feel, creates and sizes the dialog and then calls initContent, which creates
 * the curve. Clicks reach the Recorder as pairs of tag and code and leave the profile alone, while
 * edits on the curve write into it directly. Clicks travel through the message queue, so the tests
 * pump it before they look at the recorded events.
 */
#include "views/eq/SoundProfileEditDialog.h"

#include "ui/KalvostarLookAndFeel.h"

#include <gtest/gtest.h>

using namespace norvik::kalvostar::IIRComputations;

namespace
{
// triggerClick only posts a message, so without running the dispatch loop no click would have
// arrived yet.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct Recorder : NVControlsListener
{
    std::vector<std::pair<int, int>> events; // {tag, code}
    void controlEvent(NVControlBase* control, int eventCode) override
    {
        // Other event codes are dropped, so the expected lists hold clicks and nothing else.
        if (eventCode == buttonClickedEvent)
            events.emplace_back(control->tag, eventCode);
    }
};

MRImagesContainer& images()
{
    static MRImagesContainer store;
    // The initialiser of a static local runs once, so the images are loaded for the first dialog
    // and shared by the later ones. The store lives until the program ends and outlasts each
    // fixture's dialog.
    static const int loaded = store.loadPendingImages();
    (void)loaded;
    return store;
}

class Dialog : public testing::Test
{
protected:
    Dialog()
    {
        // The default look and feel is set before the dialog exists, so its components find it
        // from the start.
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        dialog = std::make_unique<SoundProfileEditDialog>();
        dialog->setBounds(0, 0, 808, 448);
        dialog->initContent(&recorder, images());
    }
    ~Dialog() override
    {
        // The order matters: the dialog goes first while its look and feel is still alive, and
        // then the default is cleared before the lookAndFeel member is destroyed. JUCE must not be
        // left with a default that points to a dead object.
        dialog.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    KalvostarLookAndFeel lookAndFeel;
    Recorder recorder;
    std::unique_ptr<SoundProfileEditDialog> dialog;
};
} // namespace

TEST(SoundProfileEditDialogConstruction, StartsEmptyWithTheDefaultProfile)
{
    SoundProfileEditDialog dialog;
    EXPECT_EQ(dialog.getNumChildComponents(), 0);
    // The curve exists only after initContent, so code that runs earlier must not dereference it.
    EXPECT_EQ(dialog.curve, nullptr);
    EXPECT_EQ(dialog.getProfile(), parseBandList(defaultSoundProfileText));
    EXPECT_EQ(dialog.getCloseButton().tag, 82);
    EXPECT_EQ(dialog.getResetButton().tag, 83);
    // Before initContent only the profile and the title change.
    dialog.setProfile(SoundProfile{}, 4);
    EXPECT_EQ(dialog.getTitleLabel().getText(), "Custom profile 2");
}

TEST_F(Dialog, LaysOutItsChildrenAtTheMainViewSize)
{
    EXPECT_EQ(dialog->curve->getBounds(), juce::Rectangle<int>(79, 89, 650, 230));
    EXPECT_EQ(dialog->getCloseButton().getBounds(), juce::Rectangle<int>(786, 8, 12, 12));
    EXPECT_EQ(dialog->getCloseButton().getBounds().getCentre(), juce::Point<int>(792, 14));
    EXPECT_EQ(dialog->getResetButton().getBounds(), juce::Rectangle<int>(660, 43, 100, 28));
    EXPECT_EQ(dialog->getTitleLabel().getBounds(), juce::Rectangle<int>(25, 47, 110, 20));
    EXPECT_EQ(dialog->getTooltipArea().getBounds(), juce::Rectangle<int>(4, 424, 800, 20));

    const char* names[] = {"Low-shelf", "Band 1", "Band 2", "Band 3", "High-shelf"};
    for (int i = 0; i < bandCount; ++i)
    {
        auto* button = dialog->getBandButton(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(60 + 150 * i, 361, 100, 28));
        // The tags run from 84 for the low shelf to 88 for the high shelf, directly after 82 for
        // close and 83 for reset.
        EXPECT_EQ(button->tag, 84 + i);
        EXPECT_EQ(button->getTooltip(), "Activate/deactivate frequency band");
        EXPECT_TRUE(button->getClickingTogglesState());
        EXPECT_EQ(button->getOnText(), names[i]);
    }
    EXPECT_EQ(dialog->getResetButton().getTooltip(), "Reset all frequency bands");
    EXPECT_EQ(dialog->getResetButton().getOnText(), "Reset");
    EXPECT_EQ(dialog->getCloseButton().getTooltip(), "");

    const char* frequencyTexts[] = {"20 Hz", "100 Hz", "200 Hz", "1 kHz", "2 kHz", "10 kHz", "20 kHz"};
    const float frequencies[] = {20, 100, 200, 1000, 2000, 10000, 20000};
    ASSERT_EQ(dialog->getFrequencyLabels().size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        const auto& label = *dialog->getFrequencyLabels()[i];
        EXPECT_EQ(label.getText(), frequencyTexts[i]);
        EXPECT_EQ(label.getName(), frequencyTexts[i]);
        // frequencyToX counts from the curve's left edge, so the curve's x of 79 is added to reach
        // the dialog's coordinates.
        EXPECT_EQ(label.getBounds().getCentreX(), 79 + dialog->curve->frequencyToX(frequencies[i]));
        EXPECT_EQ(label.getY(), 325);
        EXPECT_EQ(label.getHeight(), 18);
    }
    // A fixed number for 1 kHz, since the loop above takes its expectation from the curve itself
    // and would not notice a shifted axis.
    EXPECT_EQ(dialog->getFrequencyLabels()[3]->getBounds().getCentreX(), 79 + 368);

    const char* dbTexts[] = {"-20 dB", "-10 dB", "0 dB", "10 dB", "20 dB"};
    // The labels go from the bottom up, so the offsets fall from 230 to 0. 89 is the top edge of
    // the curve.
    const int dbCentres[] = {89 + 230, 89 + 172, 89 + 115, 89 + 57, 89};
    ASSERT_EQ(dialog->getDbLabels().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        const auto& label = *dialog->getDbLabels()[i];
        EXPECT_EQ(label.getText(), dbTexts[i]);
        EXPECT_EQ(label.getX(), 29);
        EXPECT_EQ(label.getRight(), 79) << "right edge on the curve's left edge";
        EXPECT_EQ(label.getBounds().getCentreY(), dbCentres[i]);
        EXPECT_EQ(label.getJustificationType(), juce::Justification::centredRight);
    }
}

TEST_F(Dialog, StacksItsChildrenInOrder)
{
    // Child order is also stacking order in JUCE: a later child is painted over an earlier one and
    // gets the mouse first where they overlap.
    std::vector<juce::Component*> expected = {&dialog->getCloseButton(), &dialog->getResetButton()};
    for (int i = 0; i < bandCount; ++i)
        expected.push_back(dialog->getBandButton(i));
    expected.push_back(dialog->curve.get());
    for (auto& l : dialog->getFrequencyLabels())
        expected.push_back(l.get());
    for (auto& l : dialog->getDbLabels())
        expected.push_back(l.get());
    expected.push_back(&dialog->getTitleLabel());
    expected.push_back(&dialog->getTooltipArea());

    // This has to be an ASSERT, because the loop below dereferences each expected child.
    ASSERT_EQ(dialog->getNumChildComponents(), (int)expected.size());
    for (int i = 0; i < (int)expected.size(); ++i)
    {
        EXPECT_EQ(dialog->getChildComponent(i), expected[(size_t)i]) << i;
        EXPECT_TRUE(expected[(size_t)i]->isVisible()) << i;
    }
}

TEST_F(Dialog, SetProfileShowsTheBandsAndNamesTheCustomProfile)
{
    auto p = parseBandList("[[80,5,0.8,8,1],[250,-4,2,5,1],[1200,3,1.5,5,0],[4000,6,3,5,1],[12000,-6,0.7,9,1]]");
    // Indexes 3 to 5 and 0 to 2 share the same three names. The number shown fits index % 3 + 1,
    // for example 5 % 3 + 1 = 3.
    const std::pair<int, const char*> titles[] = {{3, "Custom profile 1"},
                                                  {4, "Custom profile 2"},
                                                  {5, "Custom profile 3"},
                                                  {0, "Custom profile 1"},
                                                  {2, "Custom profile 3"}};
    for (const auto& [index, title] : titles)
    {
        dialog->setProfile(p, index);
        EXPECT_EQ(dialog->getTitleLabel().getText(), title);
    }
    EXPECT_EQ(dialog->getProfile(), p);
    EXPECT_EQ(dialog->curve->getProfile(), p);
    // Band 2 is the one whose last field is 0 in the text above.
    for (int i = 0; i < bandCount; ++i)
        EXPECT_EQ(dialog->getBandButton(i)->getToggleState(), i != 2);
    // The centre of a point lies one pixel to the right of its axis position. 4 kHz maps to x 498,
    // so the centre is at 499.
    EXPECT_EQ(dialog->curve->getControlPoint(3).getBounds().getCentre(),
              juce::Point<int>(dialog->curve->frequencyToX(4000.0f) + 1, dialog->curve->dbToY(6.0f)));
    EXPECT_TRUE(recorder.events.empty()) << "setting the profile clicks nothing";
}

TEST_F(Dialog, ButtonsReportTheirTagsAndLeaveTheProfileToTheOwner)
{
    auto p = parseBandList(defaultSoundProfileText);
    // The band starts off, so the click below turns its button on and the button then disagrees
    // with the unchanged profile.
    p[2].enabled = false;
    dialog->setProfile(p, 3);

    dialog->getBandButton(2)->triggerClick();
    dialog->getResetButton().triggerClick();
    dialog->getCloseButton().triggerClick();
    pump(50);
    // 86 is 84 + 2, the tag of band button 2. The events come in the order of the clicks.
    EXPECT_EQ(recorder.events, (std::vector<std::pair<int, int>>{{86, 0}, {83, 0}, {82, 0}}));
    EXPECT_TRUE(dialog->getBandButton(2)->getToggleState());
    EXPECT_FALSE(dialog->getProfile()[2].enabled) << "the owner changes the profile, not the button";
}

TEST_F(Dialog, EscapeClosesAsTheCloseButtonDoesAndOtherKeysPassOn)
{
    EXPECT_TRUE(dialog->getWantsKeyboardFocus());
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress('a')));
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // The key is answered at once, but the resulting click is looked for only after the queue has
    // run.
    pump(50);
    EXPECT_EQ(recorder.events, (std::vector<std::pair<int, int>>{{82, 0}}));
}

TEST_F(Dialog, CurveChangesLandInTheDialogsProfile)
{
    std::vector<int> reported;
    // This replaces whatever handler the curve had. The dialog's profile still follows the edits
    // below, because the curve writes to the owner's profile itself and not through this callback.
    dialog->curve->onBandChanged = [&](int i) { reported.push_back(i); };
    auto& point = dialog->curve->getControlPoint(1);
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre(12.0f, 12.0f);
    // The handler is called directly with a made-up event of two clicks at the centre of the
    // 24-pixel point, so no pumping is needed. The band is reported although its gain already was
    // 0.
    point.mouseDoubleClick(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre,
                                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0, 0,
                                            &point, &point, now, centre, now, 2, false));
    EXPECT_EQ(reported, std::vector<int>{1});

    auto p = parseBandList(defaultSoundProfileText);
    p[1].gain = 9.0f;
    dialog->setProfile(p, 3);
    // Showing the tip refreshes its fields from the band, so frequency and q hold current values
    // and only the gain is changed by the edit.
    dialog->curve->getInfoTip(1).show(false);
    dialog->curve->getInfoTip(1).getGainEditor().setText("-7.5", false);
    dialog->curve->getInfoTip(1).applyEditedValues();
    EXPECT_EQ(dialog->getProfile()[1].gain, -7.5f);
    // Just one more entry has come in: setProfile reported nothing, and the tip's edit reported
    // band 1 once.
    EXPECT_EQ(reported, (std::vector<int>{1, 1}));
}

TEST_F(Dialog, PaintsItsFrameTitleStripAndBody)
{
    dialog->setProfile(parseBandList(defaultSoundProfileText), 3);
    const auto image = dialog->createComponentSnapshot(dialog->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(400, 10).getARGB(), 0xFF1C1C1Cu) << "title strip";
    EXPECT_EQ(image.getPixelAt(30, 30).getARGB(), 0xFF111111u) << "body, gradient start";
    // This spot lies somewhere along the gradient, so it is checked against a range and not one
    // exact colour.
    const auto low = image.getPixelAt(790, 400);
    EXPECT_GT(low.getRed(), 0x11) << "the gradient darkens towards 202020";
    EXPECT_LE(low.getRed(), 0x20);
    EXPECT_EQ(image.getPixelAt(2, 430).getARGB(), 0xFF000000u) << "bottom strip";
    EXPECT_GT(image.getPixelAt(1, 200).getRed(), 0x40) << "grey outline";
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded corner";
}

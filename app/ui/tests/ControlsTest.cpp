/*
 * Checks that callbacks from JUCE controls turn into {tag, code} pairs. A recording listener
 * collects the pairs; some tests call its callback methods directly, others attach it to real
 * controls and change those. Notifications that JUCE posts need a run of the message loop before
 * the events are read, synchronous ones do not. The list is cleared between steps so that each
 * comparison sees one step's events.
 */
#include "ui/NVComboBox.h"
#include "ui/NVControls.h"

#include <gtest/gtest.h>

using norvik::ControlTag;

namespace
{
// Overrides just the final hook, so what lands in the list has already passed through the base
// listener's translation from callback to code.
struct Recorder : NVControlsListener
{
    std::vector<std::pair<int, int>> events; // {tag, code}
    void controlEvent(NVControlBase* control, int eventCode) override
    {
        // A failed ASSERT returns from this function, so a null control is reported and not
        // dereferenced below.
        ASSERT_NE(control, nullptr);
        events.emplace_back(control->tag, eventCode);
    }
};

// The label callback receives a plain juce::Label pointer, so the tag must be found through the
// object's second base.
struct TaggedLabel : juce::Label, NVControlBase
{
    TaggedLabel() : NVControlBase(ControlTag{44}) {}
};

struct TaggedScrollBar : juce::ScrollBar, NVControlBase
{
    TaggedScrollBar() : juce::ScrollBar(true), NVControlBase(ControlTag{45}) {}
};

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }
} // namespace

TEST(ControlCallback, EveryCallbackBecomesOneEventWithItsCode)
{
    Recorder r;
    NVTextButtonWithTag button(ControlTag{40});
    NVComboBoxWithTag box(ControlTag{41});
    TaggedLabel label;
    TaggedScrollBar bar;
    NVSliderWithTag slider(ControlTag{46});
    NVTextEditorWithTag editor(ControlTag{47}, "editor");

    // Codes 0 to 12 without 3, which has its own test below. The lambdas hold references to the
    // locals above and run inside this scope.
    const std::vector<std::pair<std::function<void()>, std::pair<int, int>>> cases = {
        {[&] { r.buttonClicked(&button); }, {40, 0}},
        {[&] { r.buttonStateChanged(&button); }, {40, 1}},
        {[&] { r.comboBoxChanged(&box); }, {41, 2}},
        {[&] { r.labelTextChanged(&label); }, {44, 4}},
        {[&] { r.scrollBarMoved(&bar, 12.0); }, {45, 5}},
        {[&] { r.sliderValueChanged(&slider); }, {46, 6}},
        {[&] { r.sliderDragStarted(&slider); }, {46, 7}},
        {[&] { r.sliderDragEnded(&slider); }, {46, 8}},
        {[&] { r.textEditorTextChanged(editor); }, {47, 9}},
        {[&] { r.textEditorReturnKeyPressed(editor); }, {47, 10}},
        {[&] { r.textEditorEscapeKeyPressed(editor); }, {47, 11}},
        {[&] { r.textEditorFocusLost(editor); }, {47, 12}},
    };
    for (const auto& [call, expected] : cases)
    {
        r.events.clear();
        call();
        // ASSERT, because the next line reads element 0.
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0], expected);
    }
    // Showing and hiding a label's editor says nothing.
    r.events.clear();
    r.editorShown(&label, editor);
    r.editorHidden(&label, editor);
    EXPECT_TRUE(r.events.empty());
}

TEST(ControlCallback, ControlsWithoutATagAreIgnored)
{
    Recorder r;
    juce::TextButton plain;
    juce::Slider plainSlider;
    juce::TextEditor plainEditor;
    plain.addListener(&r);
    plain.triggerClick();
    // triggerClick posts its click; without this run the empty list would prove nothing.
    pump();
    r.sliderValueChanged(&plainSlider);
    r.textEditorFocusLost(plainEditor);
    EXPECT_TRUE(r.events.empty());
    plain.removeListener(&r);
}

TEST(ControlCallback, RealControlsReportThroughTheirListeners)
{
    // Declared first and so destroyed last: the box, slider and editor below keep it as a listener
    // until they are gone.
    Recorder r;
    NVTextButtonWithTag button(ControlTag{7});
    button.addListener(&r);
    button.triggerClick();
    pump();
    button.removeListener(&r);
    const auto clicks = std::count(r.events.begin(), r.events.end(), std::make_pair(7, 0));
    const auto states = std::count(r.events.begin(), r.events.end(), std::make_pair(7, 1));
    EXPECT_EQ(clicks, 1);
    // A triggered click also changes the button's drawn state, possibly more than once, so there
    // is just a lower bound.
    EXPECT_GE(states, 1);

    r.events.clear();
    NVComboBoxWithTag box(ControlTag{30});
    box.addItem("one", 1);
    box.addItem("two", 2);
    box.addListener(&r);
    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(r.events, (std::vector<std::pair<int, int>>{{30, 2}}));

    r.events.clear();
    NVSliderWithTag slider(ControlTag{55});
    slider.setRange(0.0, 100.0);
    slider.addListener(&r);
    slider.setValue(42.0, juce::sendNotificationSync);
    // Setting a value from code gives code 6 alone, without the drag codes 7 and 8.
    EXPECT_EQ(r.events, (std::vector<std::pair<int, int>>{{55, 6}}));
    EXPECT_DOUBLE_EQ(slider.getValue(), 42.0);

    r.events.clear();
    NVTextEditorWithTag editor(ControlTag{60}, "name");
    EXPECT_EQ(editor.getName(), "name");
    editor.addListener(&r);
    editor.setText("abc", true);
    // The editor posts its text change, unlike the synchronous box and slider above.
    pump();
    EXPECT_EQ(r.events, (std::vector<std::pair<int, int>>{{60, 9}}));
}

TEST(ControlCallback, TagsOfTheWrappers)
{
    NVHyperlinkButtonWithgTag link("Privacy", juce::URL("https://site.test/privacy"));
    EXPECT_EQ(link.tag, -1);
    EXPECT_EQ(link.getButtonText(), "Privacy");
    EXPECT_EQ(NVTextButtonWithTag(ControlTag{3}).getButtonText(), "");
    EXPECT_EQ(NVComboBoxWithTag(ControlTag{4}).getName(), "");
}

TEST(ControlCallback, UntickableItemReportsCodeThree)
{
    Recorder r;
    // The recorder goes in through the constructor, so no addListener call follows.
    NVComboBox box(ControlTag{33}, &r, nullptr);
    box.addItem("pick me", 1);
    box.addUntickableItem("not me", 2);
    box.untickableItemChosen(2);
    EXPECT_EQ(box.getUntickableChosenId(), 2);
    EXPECT_EQ(r.events, (std::vector<std::pair<int, int>>{{33, 3}}));
    // Stepping never lands on the untickable item.
    box.setSelectedId(1, juce::dontSendNotification);
    // From id 1 the one item further down is id 2, so the step is refused and the selection stays.
    EXPECT_FALSE(box.moveSelection(1));
    EXPECT_EQ(box.getSelectedId(), 1);
}

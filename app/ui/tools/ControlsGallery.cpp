// Renders the widget kit's controls in their states into one PNG for review:
// norvik-controls-gallery OUTPUT.png. The same page is drawn at 1x (top) and at
// 2x (below), so both raster sets and the vector drawings are seen. One combo
// box opens its real popup list inside the page (no desktop window needed).
#include "render-shots/RenderShots.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/NVButtons.h"
#include "ui/NVComboBox.h"
#include "ui/NVKnobs.h"
#include "ui/SettingsBlocks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int pageWidth = 1180;
const juce::Colour pageColour(0xFF111111u);

// The settings page's combo look, with the popup list shown inside a given component.
struct InPagePopupLook : KalvotsarComboBoxLookAndFeel
{
    // Has to be set before a list opens: with a null parent component JUCE puts a popup menu in a
    // desktop window of its own.
    juce::Component* page = nullptr;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override { return page; }
};

// The page that holds every control of the gallery; it owns them all.
class GalleryPage : public juce::Component
{
public:
    // The build methods place everything at fixed heights from top to bottom. The height of 1000
    // is provisional: main sets the final one from bottom, which buildSettingsBlocks works out.
    explicit GalleryPage(MRImagesContainer& imageStore) : store(imageStore)
    {
        setOpaque(true);
        comboLook.page = this;
        buildButtons();
        buildKnobs();
        buildSliders();
        buildComboBoxes();
        buildSettingsBlocks();
        setSize(pageWidth, 1000);
    }

    // The body runs before the members are destroyed, so the pointers in kalvostarBoxes still lead
    // to living boxes. They let go of comboLook here, as JUCE wants no component to hold a
    // look-and-feel that is being destroyed.
    ~GalleryPage() override
    {
        for (auto* box : kalvostarBoxes)
            box->setLookAndFeel(nullptr);
    }

    // Headings and captions are painted by the page itself and are not child components, so they
    // lie below the controls and are not dimmed when a control is disabled. The fill covers the
    // whole area, as setOpaque(true) promises.
    void paint(juce::Graphics& g) override
    {
        g.fillAll(pageColour);
        for (const auto& [text, area, heading] : captions)
        {
            g.setColour(juce::Colour(heading ? 0xFFD9D9D9u : 0xFF9E9E9Eu));
            g.setFont(heading ? mainFontBold(15.0f) : mainFont(11.0f));
            g.drawText(text, area, juce::Justification::centredLeft, true);
        }
    }

    // Set by buildComboBoxes in the constructor, so it is not null once the page exists.
    NVComboBox* getOpenedBox() { return openedBox; }

private:
    // Shows a component on the page and takes ownership of it. The reference is taken before the
    // move and stays good afterwards, since only the pointer moves, also when the vector grows.
    // Later components lie above earlier ones.
    template <typename T>
    T& keep(std::unique_ptr<T> component)
    {
        auto& ref = *component;
        addAndMakeVisible(ref);
        owned.push_back(std::move(component));
        return ref;
    }

    void heading(const juce::String& text, int y) { captions.push_back({text, {16, y, 800, 22}, true}); }
    void caption(const juce::String& text, juce::Rectangle<int> area) { captions.push_back({text, area, false}); }

    // One button in a given state, with its state written under it.
    NVButton& button(std::unique_ptr<NVButton> b, juce::Point<int> at, bool toggled, juce::Button::ButtonState state,
                     const juce::String& note)
    {
        auto& ref = keep(std::move(b));
        // No size is set here: the caption below and the caller's next x both rely on the size the
        // button already has from its construction.
        ref.setTopLeftPosition(at);
        // Toggle and mouse state are forced without a notification or a real mouse, so a still
        // picture can show a button as on, hovered or pressed.
        ref.setToggleState(toggled, juce::dontSendNotification);
        ref.setState(state);
        // At least 90 wide, so that a note under a small button stays readable: a button 100 wide
        // gets 130, one 20 wide gets 90.
        caption(note, {at.x, ref.getBottom() + 2, std::max(ref.getWidth(), 60) + 30, 14});
        return ref;
    }

    // Three rows, at y 40, 96 and 150. In each row x runs on from the right edge of the button
    // just placed, so a picture of another width moves its neighbours and needs no change here.
    void buildButtons()
    {
        heading("Buttons: NVOnOffButton, NVKickButton (frame strips of 1, 2 and 6 frames, captions, disabled)", 10);
        const auto normal = juce::Button::buttonNormal, over = juce::Button::buttonOver,
                   down = juce::Button::buttonDown;

        int x = 16;
        const int y = 40;
        // Makes a button but does not place it; button() does that and takes ownership. The text
        // for the on state comes first, then the one for off.
        auto onOff = [&](const char* picture, int frames, const char* on, const char* off)
        {
            auto b = std::make_unique<NVOnOffButton>(norvik::ControlTag::none, store.getImage(picture), frames);
            b->setTexts(on, off);
            return b;
        };
        auto kick = [&](const char* picture, int frames, const char* text)
        {
            auto b = std::make_unique<NVKickButton>(norvik::ControlTag::none, store.getImage(picture), frames);
            b->setTexts(text);
            return b;
        };

        struct State
        {
            bool toggled;
            juce::Button::ButtonState state;
            const char* note;
        };
        // button() returns the placed button, and its right edge plus 12 is where the next one
        // starts: a button 50 wide at x 16 puts the next at 78.
        for (const auto& s : {State{false, normal, "M off"}, State{true, normal, "M on"}})
            x = button(onOff("Button_M_png", 2, "Stereo", "Mono"), {x, y}, s.toggled, s.state, s.note).getRight() + 12;
        // Two toggle states times three mouse states make six buttons, as many as the strip has
        // frames.
        for (const auto& s :
             {State{false, normal, "NH off"}, State{false, over, "NH off over"}, State{false, down, "NH off down"},
              State{true, normal, "NH on"}, State{true, over, "NH on over"}, State{true, down, "NH on down"}})
        {
            auto& pairing =
                button(onOff("Button_NH_png", 6, "Stop pairing", "Start pairing"), {x, y}, s.toggled, s.state, s.note);
            pairing.setColour(juce::TextButton::textColourOnId, juce::Colour(0xFFD9D9D9u));
            x = pairing.getRight() + 12;
        }

        x = 16;
        const int y2 = 96;
        for (const auto& s : {State{false, normal, "Mgr kick"}, State{false, down, "Mgr pressed"}})
            x = button(kick("Button_Mgr_png", 2, "Apply"), {x, y2}, s.toggled, s.state, s.note).getRight() + 12;
        for (const auto& s : {State{false, normal, "MUTE off"}, State{true, normal, "MUTE on"}})
        {
            auto& mute = button(onOff("MUTE_png", 2, "MUTE", "MUTE"), {x, y2}, s.toggled, s.state, s.note);
            mute.setColour(juce::TextButton::textColourOnId, juce::Colour(0xFF000000u));
            x = mute.getRight() + 12;
        }
        x = button(kick("Button_L_png", 2, "Pair headphones"), {x, y2}, false, normal, "L kick").getRight() + 12;
        x = button(kick("Button_S_png", 2, "OK"), {x, y2}, false, down, "S pressed").getRight() + 12;
        auto& disabled = button(kick("Button_M_png", 2, "Reset"), {x, y2}, false, normal, "disabled, alpha 0.4");
        disabled.setDisabledAlpha(0.4f);
        // The button fades to the alpha set above, while its note keeps full strength because the
        // page paints it.
        disabled.setEnabled(false);
        x = disabled.getRight() + 40;
        auto& update =
            button(kick("CheckForUpdatesGreen_png", 2, "Check for updates"), {x, y2}, false, normal, "CheckForUpdates");
        update.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFF96BE0Du));

        x = 16;
        const int y3 = 150;
        for (const auto& s : {State{false, normal, "switch off"}, State{true, normal, "switch on"}})
            x = button(onOff("CLEARHALL_ONOFF_png", 2, "", ""), {x, y3}, s.toggled, s.state, s.note).getRight() + 36;
        // With a step of 30, the note's area under a button at least 60 wide ends exactly where
        // the next button begins, as button() makes it 30 wider than the button.
        for (const char* picture : {"sync_btn_png", "btn_folder_png", "CLEARHALL_feedback_png"})
            for (const auto& s : {State{false, normal, "off"}, State{false, down, "down"}})
                x = button(kick(picture, 2, ""), {x, y3}, s.toggled, s.state, s.note).getRight() + 30;
        for (const char* picture : {"xclose_svg", "QuestionMark_svg"})
            for (const auto& s : {State{false, normal, "svg"}, State{false, down, "svg down"}})
                x = button(kick(picture, 2, ""), {x, y3}, s.toggled, s.state, s.note).getRight() + 36;
        auto& insetCaption =
            button(kick("Button_L_png", 2, "Left, inset 10"), {x, y3 - 6}, false, normal, "text insets");
        // The inset is measured from the side the text is aligned to, so the text has to be
        // left-aligned for the 10 at the left to show.
        insetCaption.setTextJustification(juce::Justification::centredLeft);
        insetCaption.setTextInsets(10, 0, 0, 0);
    }

    // Knobs stand in a row from the left, each with its value label and its range below. The
    // status pictures follow to the right of the last knob, one column for each kind.
    void buildKnobs()
    {
        heading("Knobs: KVVolumeKnob (needle, value arc, value label), NVKnob frames, NVMultiStateImage", 210);
        auto* wheel = store.findScaleSet("volume_wheel_png");
        int x = 16;
        const int y = 240;
        struct Knob
        {
            double minimum, maximum, value;
            const char* unit;
            bool metersPanelLook; // arc off, a black needle
        };
        // The cases cover the meters panel look, a value inside the range, the maximum, and a
        // range with zero in its middle. In -12 .. 12, the value -6 lies at a quarter of the
        // travel, and 0.05 at about 0.502, just past the centre.
        for (const auto& k : {Knob{0, 100, 60, "%", true}, Knob{0, 100, 35, "%", false}, Knob{0, 100, 100, "%", false},
                              Knob{-12, 12, -6, "dB", false}, Knob{-12, 12, 0.05, "dB", false}})
        {
            auto& knob = keep(std::make_unique<KVVolumeKnob>(k.unit, norvik::ControlTag::volumeKnob));
            // The range goes first, so that the value is set against this range and not against
            // the one the knob had before.
            knob.setRange(k.minimum, k.maximum);
            knob.setValue(k.value, juce::dontSendNotification);
            // Comes before the label is placed: the position given here, and the size the knob has
            // afterwards, decide where the label, the caption and the next knob go.
            knob.setImage({x, y}, wheel, 1);
            if (k.metersPanelLook)
            {
                knob.setValueArcVisible(false);
                knob.setNeedleColour(juce::Colour(0xC8000000u));
            }
            auto& label = keep(std::make_unique<juce::Label>());
            label.setFont(mainFont(16.0f));
            label.setJustificationType(juce::Justification::centred);
            label.setBounds(x, knob.getBottom() + 2, knob.getWidth(), 20);
            // The knob gets only a pointer; the label belongs to the page like the other controls.
            knob.assignValueLabel(&label);
            caption(juce::String(k.minimum) + " .. " + juce::String(k.maximum) +
                        (k.metersPanelLook ? ", arc off, black needle" : ""),
                    {x, label.getBottom(), knob.getWidth(), 14});
            x = knob.getRight() + 18;
        }

        // Status pictures: every frame of the battery, the signal and the connection type.
        struct Status
        {
            const char* picture;
            int frames;
        };
        // x already stands 18 past the last knob, so the first status column begins 28 to the
        // right of it.
        int sx = x + 10;
        for (const auto& s : {Status{"battery_png", 8}, Status{"UWB_strength_png", 5}, Status{"connect_type_png", 3}})
        {
            caption(juce::String(s.picture).upToFirstOccurrenceOf("_png", false, false), {sx, y, 90, 14});
            // One control for each frame, not one control that changes, so that all frames can be
            // seen in a single picture.
            for (int frame = 0; frame < s.frames; ++frame)
            {
                auto& status = keep(std::make_unique<NVMultiStateImage>());
                // The range ends at the frame count less one, in steps of one, so a value is a
                // frame index. Eight battery frames give 0 to 7.
                status.setRange(0.0, s.frames - 1.0, 1.0);
                // Frames stand 28 apart below the caption: battery frame 7 starts at 240 + 18 + 7
                // * 28 = 454.
                status.setImage({sx, y + 18 + frame * 28}, store.findScaleSet(s.picture), s.frames);
                status.setValue(frame, juce::dontSendNotification);
            }
            sx += 90;
        }
    }

    // Four sliders in two columns and two rows. The first track is shown at its minimum and in
    // between, the second at its maximum and, disabled, in between.
    void buildSliders()
    {
        heading("Sliders: NVSlider (track and thumb pictures; at the minimum, in between, at the maximum; disabled)",
                460);
        struct Slider
        {
            const char* track;
            double minimum, maximum, value;
            bool enabled;
        };
        int i = 0;
        for (const auto& s :
             {Slider{"Analog_out_scale_svg", -80, 0, -80, true}, Slider{"Analog_out_scale_svg", -80, 0, -23, true},
              Slider{"Loudness_Guard_scale_svg", 80, 120, 120, true},
              Slider{"Loudness_Guard_scale_svg", 80, 120, 95, false}})
        {
            auto& slider = keep(std::make_unique<NVSlider>(norvik::ControlTag::none));
            slider.setRange(s.minimum, s.maximum);
            slider.setValue(s.value, juce::dontSendNotification);
            // The index gives the column by its remainder and the row by its quotient: slider 3
            // goes to x 16 + 300 = 316 and y 490 + 56 = 546. The caption is placed after this call
            // because it reads the slider's right edge.
            slider.setImages({16 + (i % 2) * 300, 490 + (i / 2) * 56}, store.getImage(s.track),
                             store.getImage("SliderHandle_svg"));
            slider.setEnabled(s.enabled);
            caption(juce::String(s.value) + (s.enabled ? "" : ", disabled"),
                    {slider.getRight() + 6, slider.getY() + 8, 80, 14});
            ++i;
        }
    }

    void buildComboBoxes()
    {
        heading("Combo boxes: NVComboBox (single-frame pictures; the Kalvostar list look; an open popup)", 610);
        // Fills a box with one example of each kind of entry: plain, separator, disabled and
        // untickable. Items are addressed by the id given here, not by their position, and the
        // separator has no id.
        auto addItems = [](NVComboBox& box)
        {
            box.addItem("44.1 kHz", 1);
            box.addItem("48 kHz", 2);
            box.addSeparator();
            box.addItem("96 kHz", 3);
            box.addUntickableItem("More rates ...", 4);
            // Works by id, so the item must have been added before. This greys out 96 kHz, while
            // id 2, 48 kHz, is the one selected.
            box.setItemEnabled(3, false);
            box.setSelectedId(2, juce::dontSendNotification);
        };
        int x = 16;
        for (const char* picture : {"menu_S_png", "menu_L_png", "menu_XL_png"})
        {
            auto& box = keep(std::make_unique<NVComboBox>(norvik::ControlTag::none));
            auto image = store.getImage(picture);
            // The box takes the picture's own size, rounded to whole pixels, so the picture is not
            // stretched.
            box.setBounds(x, 640, juce::roundToInt(image->getWidth()), juce::roundToInt(image->getHeight()));
            box.setImage(image);
            addItems(box);
            caption(juce::String(picture).upToFirstOccurrenceOf("_png", false, false) + ", own look",
                    {x, box.getBottom() + 2, 200, 14});
            x = box.getRight() + 16;
        }
        auto& styled = keep(std::make_unique<NVComboBox>(norvik::ControlTag::none));
        // A component does not own its look-and-feel. The box is therefore noted in
        // kalvostarBoxes, and the destructor takes the look away again.
        styled.setLookAndFeel(&comboLook);
        kalvostarBoxes.push_back(&styled);
        auto image = store.getImage("menu_L_png");
        styled.setBounds(16, 690, juce::roundToInt(image->getWidth()), juce::roundToInt(image->getHeight()));
        styled.setImage(image);
        styled.setJustificationType(juce::Justification::centred);
        addItems(styled);
        caption("menu_L, Kalvostar look, popup open", {styled.getRight() + 8, styled.getY() + 8, 300, 14});
        // Only remembered here. main opens the list after the page has its final size.
        openedBox = &styled;
    }

    // Two columns from y 900: the audio block on the left, the disabled wireless block with the
    // list below it on the right. The page owns every part; blocks and rows are handed plain
    // pointers.
    void buildSettingsBlocks()
    {
        heading("Settings blocks: CategoryComponent (first in page; disabled), SettingsRow, SelectableItemsContainer",
                870);
        auto& audio = keep(std::make_unique<CategoryComponent>("Audio"));
        audio.setBounds(16, 900, 560, 50);
        audio.setStyle("Audio", 0xFF1C1C1Cu, 0xFF5C5C5Cu, mainFontBold(16.0f));

        // Returns the address of the component itself, which the page owns, so it stays good after
        // the lambda returns.
        auto row = [&](const char* text)
        {
            auto& r = keep(std::make_unique<SettingsRow>(text));
            r.setStyle(text, 0x00000000u, 0xFF5C5C5Cu, mainFont(13.0f));
            return &r;
        };
        auto* rate = row("Sample rate");
        auto& rateBox = keep(std::make_unique<NVComboBox>(norvik::ControlTag::none));
        rateBox.setImage(store.getImage("menu_S_png"));
        rateBox.setSize(164, 28);
        rateBox.addItem("48 kHz", 1);
        rateBox.setSelectedId(1, juce::dontSendNotification);
        rate->addItem(&rateBox);

        auto* monitor = row("Virtual studio monitors");
        auto& toggle =
            keep(std::make_unique<NVOnOffButton>(norvik::ControlTag::none, store.getImage("CLEARHALL_ONOFF_png"), 2));
        toggle.setToggleState(true, juce::dontSendNotification);
        monitor->addItem(&toggle);
        auto& help =
            keep(std::make_unique<NVKickButton>(norvik::ControlTag::none, store.getImage("QuestionMark_svg"), 2));
        monitor->addItemNextToLabel(&help);
        help.setTopLeftPosition(0, 10);

        auto* buttons = row("Buffer size");
        for (const char* text : {"Small", "Large"})
        {
            auto& b =
                keep(std::make_unique<NVOnOffButton>(norvik::ControlTag::none, store.getImage("Button_S_png"), 2));
            b.setTexts(text);
            // Compared as a juce::String, because comparing two char pointers would compare
            // addresses and not the text. Only Large is switched on.
            b.setToggleState(juce::String(text) == "Large", juce::dontSendNotification);
            buttons->addItem(&b);
        }
        // The rows go in once they hold their items, in the order they are to appear.
        for (auto* r : {rate, monitor, buttons})
            audio.addItem(r);
        audio.setFirstInPage(1);
        // Called after the help button was moved to y 10 and the row was put into its block, so
        // the layout starts from both.
        monitor->layoutItems();

        auto& wireless = keep(std::make_unique<CategoryComponent>("Wireless"));
        wireless.setBounds(600, 900, 560, 50);
        wireless.setStyle("Wireless (disabled)", 0xFF1C1C1Cu, 0xFF5C5C5Cu, mainFontBold(16.0f));
        auto* range = row("Radio range");
        auto& rangeSlider = keep(std::make_unique<NVSlider>(norvik::ControlTag::none));
        rangeSlider.setRange(80.0, 120.0);
        rangeSlider.setValue(100.0, juce::dontSendNotification);
        rangeSlider.setImages({0, 0}, store.getImage("Loudness_Guard_scale_svg"), store.getImage("SliderHandle_svg"));
        range->addItem(&rangeSlider);
        // Set before the row is added, so the block meets it with a height of 50.
        range->setSize(10, 50);
        wireless.addItem(range);
        wireless.setFirstInPage(0);
        // Comes last, when the row and its slider are already in the block.
        wireless.setContentEnabled(false);

        auto& list = keep(std::make_unique<SelectableItemsContainer>());
        // Placed from the bottom edge of the wireless block, so that block has to be filled first.
        // Three items 28 high take 84 of the 99 pixels.
        list.setBounds(614, wireless.getBottom() + 14, 244, 3 * 33);
        list.getHighlight().setBackgroundImage(store.getImage("menu_selector_png"));
        for (const char* text : {"Profile 1", "Profile 2", "Profile 3"})
        {
            auto& item = keep(std::make_unique<juce::Label>(text, text));
            item.setFont(mainFont(13.0f));
            item.setSize(244, 28);
            list.addItem(&item);
        }
        // The index counts from zero, so this is Profile 2, the item 2 of the caption.
        list.select(1);
        caption("SelectableItemsContainer, item 2 selected", {list.getRight() + 10, list.getY() + 40, 260, 14});
        // The lower of the two columns decides where the page ends. It is read after both are
        // filled.
        bottom = std::max(list.getBottom(), audio.getBottom());
    }

public:
    int bottom = 0;

private:
    // Held by reference, so the store must outlive the page. main declares it first and so
    // destroys it last.
    MRImagesContainer& store;
    // Declared before owned and therefore destroyed after the components, which include the box
    // that uses it.
    InPagePopupLook comboLook;
    std::vector<NVComboBox*> kalvostarBoxes;
    // Controls of many types share one list; the virtual destructor of juce::Component makes
    // destroying them through this type correct.
    std::vector<std::unique_ptr<juce::Component>> owned;
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
        bool heading;
    };
    std::vector<Caption> captions;
    NVComboBox* openedBox = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    return norvik::shots::runShotTool<KalvostarLookAndFeel>(
        argc, argv, "norvik-controls-gallery OUTPUT.png",
        [](const juce::File& output)
        {
            // A list that does not open makes the tool fail but does not stop it: the sheet is
            // still written and can be looked at.
            int exitCode = 0;
            MRImagesContainer store;
            store.loadPendingImages();
            GalleryPage page(store);
            // Replaces the provisional height with the end of the content and a margin of 16,
            // before the list opens and the snapshots are taken.
            page.setSize(pageWidth, page.bottom + 16);

            // Opened directly, the list is in the page at once; it is drawn before any
            // timer of the popup runs.
            page.getOpenedBox()->showPopup();
            // JUCE names a popup's window "menu", and as the newest child it is the last one. The
            // count is tested first because an index of -1 would give a null component.
            if (page.getNumChildComponents() == 0 ||
                page.getChildComponent(page.getNumChildComponents() - 1)->getName() != "menu")
            {
                std::cerr << "the popup list did not open\n";
                exitCode = 1;
            }

            const int h = page.getHeight();
            // Wide enough for the 2x page, and high enough for h at 1x, a gap of 40 and 2h at 2x.
            // A page 1000 high gives a sheet of 2360 x 3040 with the second drawing at y 1040.
            juce::Image sheet(juce::Image::ARGB, pageWidth * 2, h * 3 + 40, true);
            {
                // The block ends the drawing context before the sheet is written to the file.
                juce::Graphics g(sheet);
                g.fillAll(juce::Colour(0xFF3A3A3Au));
                g.drawImageAt(page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f), 0, 0);
                g.setColour(juce::Colour(0xFFD9D9D9u));
                g.setFont(mainFontBold(18.0f));
                g.drawText("1x above, 2x below", pageWidth + 20, 10, 400, 24, juce::Justification::centredLeft);
                // The snapshot scales the drawing context and not the page, so the layout is the
                // same as at 1x. The open list is a child of the page and so appears in both
                // snapshots.
                g.drawImageAt(page.createComponentSnapshot(page.getLocalBounds(), true, 2.0f), 0, h + 40);
            }
            juce::PopupMenu::dismissAllActiveMenus();
            // Gives the messages left by closing the list 50 ms to be handled while the page and
            // its boxes still exist.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

            if (!norvik::shots::writePng(sheet, output))
                return 1;
            std::cout << "controls gallery: " << output.getFullPathName() << "\n";
            return exitCode;
        });
}

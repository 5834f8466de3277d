// Renders the top bar, its device menu open, the meters panel at several
// levels and every settings category into PNG files for review, at 1x and 2x:
//   norvik-views-shots OUTPUT_FOLDER
#include "ui/KalvostarLookAndFeel.h"
#include "views/eq/SoundProfileResponseCurve.h"
#include "views/meters/MetersComponent.h"
#include "views/settings/SettingsMainArea.h"
#include "views/topbar/TopBarComponent.h"

#include <iostream>

namespace
{

// Returns false if the file cannot be opened or the image cannot be written. The old file goes
// first because a JUCE FileOutputStream appends to an existing file, which would leave the old
// picture in front.
bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// The component at 1x above the same at 2x.
juce::Image sheetOf(juce::Component& c, juce::Rectangle<int> area)
{
    const auto one = c.createComponentSnapshot(area, true, 1.0f);
    const auto two = c.createComponentSnapshot(area, true, 2.0f);
    // The sheet is as wide as the larger picture and has a 16 pixel gap between the two. A bar of
    // 1096 by 32 gives 2192 by 112, from 32 + 16 + 64.
    juce::Image sheet(juce::Image::ARGB, std::max(one.getWidth(), two.getWidth()),
                      one.getHeight() + 16 + two.getHeight(), true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xFF3A3A3Au));
    g.drawImageAt(one, 0, 0);
    g.drawImageAt(two, 0, one.getHeight() + 16);
    return sheet;
}

// Images side by side with a gap.
juce::Image rowOf(const std::vector<juce::Image>& images)
{
    int w = 0, h = 0;
    for (const auto& i : images)
    {
        // The gap is counted after every image, the last one included, and the drawing loop below
        // steps by the same amount. Eight images 364 wide give 8 * 376 = 3008.
        w += i.getWidth() + 12;
        h = std::max(h, i.getHeight());
    }
    // An empty list would give a size of 0 by 0, so each side is at least 1.
    juce::Image sheet(juce::Image::ARGB, std::max(1, w), std::max(1, h), true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xFF3A3A3Au));
    int x = 0;
    for (const auto& i : images)
    {
        g.drawImageAt(i, x, 0);
        x += i.getWidth() + 12;
    }
    return sheet;
}

juce::String tooltip(int id) { return "Tooltip " + juce::String(id); }

// The views take a listener, but nothing here reacts to their controls, so events are dropped.
struct Listener : NVControlsListener
{
    void controlEvent(NVControlBase*, int) override {}
};

// The items of a popup list painted the way the open popup paints them, so the
// list can be reviewed without a desktop window.
class MenuPreview : public juce::Component
{
public:
    // Copies what it needs from the menu once, so items and selection must be complete before this
    // runs; later changes to the menu do not show. The look is kept by reference and must outlive
    // the preview.
    MenuPreview(const juce::PopupMenu& menu, juce::LookAndFeel& lf, int selectedId, int width, int itemHeight)
        : look(lf)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            Row row{item.text, item.itemID == selectedId, item.isEnabled, nullptr, 0};
            // The row gets a drawable of its own, since the original belongs to the menu.
            if (item.image != nullptr)
                row.icon = item.image->createCopy();
            int w = 0;
            // Only the height is used. The ideal width goes into w and is dropped, because the
            // preview is as wide as the caller says.
            look.getIdealPopupMenuItemSize(item.text, item.isSeparator, itemHeight, w, row.height);
            rows.push_back(std::move(row));
            height += rows.back().height;
        }
        // The extra 8 pixels are 4 above the first row, where paint starts, and 4 below the last.
        setSize(width, height + 8);
    }

    void paint(juce::Graphics& g) override
    {
        look.drawPopupMenuBackground(g, getWidth(), getHeight());
        int y = 4;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = rows[i];
            // The third row is drawn highlighted, as if the pointer were on it, so one picture
            // shows the normal, ticked and highlighted looks. A shorter list has no highlighted
            // row.
            look.drawPopupMenuItem(g, {0, y, getWidth(), r.height}, false, r.enabled, i == 2, r.ticked, false, r.text,
                                   {}, r.icon.get(), nullptr);
            y += r.height;
        }
    }

private:
    // The owned icon makes a row movable but not copyable, which is why the constructor moves it
    // into the list.
    struct Row
    {
        juce::String text;
        bool ticked, enabled;
        std::unique_ptr<juce::Drawable> icon;
        int height;
    };
    juce::LookAndFeel& look;
    std::vector<Row> rows;
    int height = 0;
};

class Fixture
{
public:
    // The images are loaded before any view is built. The three shoot functions share them, and
    // their views are gone before the fixture is.
    Fixture() { images.loadPendingImages(); }

    MRImagesContainer images;
    Listener listener;
};

// One bar passes through all the states, so each picture inherits what the earlier ones set unless
// it is undone. Results are joined with &=, which still writes the remaining files after one has
// failed.
bool shootTopBar(Fixture& f, const juce::File& folder)
{
    bool ok = true;
    juce::Component canvas;
    // The canvas is higher than the 32 pixel bar to leave room for the open list below it.
    canvas.setBounds(0, 0, 1096, 200);
    TopBarComponent bar(f.images, &f.listener, tooltip);
    bar.setBounds(0, 0, 1096, 32);
    bar.setBackgroundColour(juce::Colours::black);
    canvas.addAndMakeVisible(bar);
    bar.initContent();
    // Keeps the dot out of the idle picture; pulseAlertDot brings it back for the next one.
    bar.alertDot.setVisible(false);

    ok &= writePng(sheetOf(bar, bar.getLocalBounds()), folder.getChildFile("topbar-idle.png"));

    bar.setBatteryLevel(72, false);
    bar.setSignalVisible(true);
    bar.setSignalStrength(75, true);
    bar.setSpinnerVisible(true);
    bar.pulseAlertDot();
    ok &= writePng(sheetOf(bar, bar.getLocalBounds()), folder.getChildFile("topbar-connected.png"));

    // 8 is below 10 and gives the "Low battery" text, and the signal of 30 further down gives the
    // lowest frame.
    bar.setBatteryLevel(8, false);
    bar.setBluetoothAvailable(false);
    // Must come before the two errors, because the bar ignores them while its service items are
    // hidden.
    bar.toggleDebugControls();
    bar.showHeadphonesCommError(22);
    bar.showTransmitterCommError(7);
    bar.setSignalStrength(30, true);
    ok &= writePng(sheetOf(bar, bar.getLocalBounds()), folder.getChildFile("topbar-low-battery-service.png"));

    std::vector<juce::Image> batteries;
    // One level for each battery frame in order, from 100 for frame 0 to 5 for frame 6, and the
    // charging 50 for frame 7.
    for (auto [level, charging] : std::vector<std::pair<int, bool>>{
             {100, false}, {85, false}, {65, false}, {45, false}, {25, false}, {15, false}, {5, false}, {50, true}})
    {
        bar.setBatteryLevel(level, charging);
        // Cuts out only the strip left of the device menu, which begins at x 782 = 600 + 182. At
        // 2x each piece is 364 by 64.
        batteries.push_back(bar.createComponentSnapshot({600, 0, 182, 32}, true, 2.0f));
    }
    ok &= writePng(rowOf(batteries), folder.getChildFile("topbar-battery-frames.png"));

    // The device menu: three units and the "not connected" item, opened inside the canvas.
    bar.setBluetoothAvailable(true);
    // The second call switches the service items off again, so they do not appear in the menu
    // picture.
    bar.toggleDebugControls();
    bar.setSpinnerVisible(false);
    auto& menu = bar.devicesMenu;
    // Called on the spot, so a missing picture becomes an empty image instead of a null pointer
    // access.
    const auto strip = [&f]
    {
        float scale = 1.0f;
        auto image = f.images.getImage("connect_type_png");
        return image != nullptr ? image->getImageForScale(scale) : juce::Image();
    }();
    menu.clear(juce::dontSendNotification);
    menu.addItem("not connected", 1);
    menu.addDeviceItem(1, "NORVIK NVH (A1B2C3)", strip);
    menu.addDeviceItem(2, "NORVIK NVH (0F:33:9A)", strip);
    menu.addDeviceItem(3, "Studio (44:55:66)", strip);
    // Has to happen before the preview is built, because its constructor reads the ticked row from
    // the selected id.
    menu.setSelectedId(2, juce::dontSendNotification);
    // The open list as the popup draws it: its look-and-feel's background and items, under the box.
    MenuPreview preview(*menu.getRootMenu(), bar.menuLook, menu.getSelectedId(), menu.getWidth(), menu.getHeight());
    preview.setTopLeftPosition(menu.getX(), menu.getBottom() + 2);
    canvas.addAndMakeVisible(preview);
    // The area runs to the right edge of the canvas, 560 + 536 = 1096, and ends 8 pixels below the
    // list.
    ok &= writePng(sheetOf(canvas, {560, 0, 536, preview.getBottom() + 8}),
                   folder.getChildFile("topbar-device-menu-open.png"));
    return ok;
}

// A single panel is set to one state after the other and photographed each time, so every frame
// has to set all the values that differ.
bool shootMeters(Fixture& f, const juce::File& folder)
{
    MetersComponent meters(&f.listener, tooltip);
    meters.setBounds(16, 409, 240, 187);
    meters.initContent(f.images);
    meters.volumeKnob.setValue(64.0, juce::dontSendNotification);
    // The label follows the knob through an asynchronous value message.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    struct Frame
    {
        float in, out, rms;
        int clip;
        bool guard;
        int limit;
    };
    std::vector<juce::Image> frames;
    // The levels rise from near silence to clipping. The fourth frame is above the threshold of
    // 100 with the limit flag set, and the last one is higher still with the threshold hidden.
    for (const auto& fr : std::vector<Frame>{{-80.0f, 30.0f, 30.0f, 0, false, 0},
                                             {-40.0f, 70.0f, 65.0f, 0, false, 0},
                                             {-18.0f, 95.0f, 88.0f, 0, true, 0},
                                             {-3.0f, 110.0f, 104.0f, 1, true, 1},
                                             {0.0f, 121.5f, 118.0f, 1, false, 0}})
    {
        meters.outputMeter.setThresholdShown(fr.guard);
        meters.outputMeter.setThreshold(100.0f);
        meters.inputMeter.setLevels(fr.in, fr.in - 4.0f, fr.clip, 0, 0, 0);
        meters.outputMeter.setLevels(fr.out, fr.out - 2.0f, 0, 0, fr.limit, 0);
        meters.outputMeter.setRmsLevel(fr.rms);
        // The mute button borrows the clip flag, so the row shows both of its states without
        // another field.
        meters.muteButton.setToggleState(fr.clip != 0, juce::dontSendNotification);
        frames.push_back(meters.createComponentSnapshot(meters.getLocalBounds(), true, 2.0f));
    }
    return writePng(rowOf(frames), folder.getChildFile("meters-moving.png"));
}

bool shootSettings(Fixture& f, const juce::File& folder)
{
    bool ok = true;
    SettingsMainArea page(f.images, &f.listener, tooltip);
    // The content is created first, then sized, then laid out; the later changes work on these
    // finished rows.
    page.initContent();
    page.setBounds(0, 0, 772, 547);
    page.layoutCategories();
    page.hideFallbackModeRow();
    page.setTransmitterSectionEnabled(false);
    page.setTargetVolumes(50.0f, 75.0f, 100.0f);
    page.setAudioMode(2);
    page.setLinkMode(2);
    page.setBluetoothPairing(true);
    // Curves as the main view draws them: the two presets and three shaped custom profiles.
    const char* profiles[] = {
        norvik::kalvostar::IIRComputations::defaultSoundProfileText,
        "[[110.00,4.50,1.00,8,1],[144.00,1.20,1.00,5,1],[1000.00,0.00,1.00,5,1],[4000.00,0.00,1.00,5,1],"
        "[10000.00,-2.00,1.00,9,1]]",
        "[[110.00,-1.00,1.00,8,1],[500.00,0.00,1.00,5,1],[1000.00,0.00,1.00,5,1],[4000.00,0.00,1.00,5,1],"
        "[10000.00,4.50,1.00,9,1]]",
        "[[80.00,6.00,0.80,8,1],[250.00,-4.00,2.00,5,1],[1200.00,3.00,1.50,5,1],[4000.00,6.00,3.00,5,1],"
        "[12000.00,-6.00,0.70,9,1]]",
        "[[100.00,-8.00,1.00,8,1],[500.00,3.00,1.00,5,1],[1000.00,0.00,1.00,5,1],[4000.00,-3.00,1.00,5,1],"
        "[10000.00,8.00,1.00,9,1]]",
        norvik::kalvostar::IIRComputations::defaultSoundProfileText,
    };
    // Fills all six slots, so the array above needs one profile per slot. The first and the last
    // use the same default text.
    for (int slot = 0; slot < 6; ++slot)
        SoundProfileResponseCurve::computeCurve(*page.getSoundProfileCurve(slot),
                                                norvik::kalvostar::IIRComputations::parseBandList(profiles[slot]),
                                                48000.0);
    page.profileButtons[1]->setToggleState(true, juce::dontSendNotification);
    page.studioRow.overlay.setActive(true);
    page.studioRow.studioSwitch.setToggleState(true, juce::dontSendNotification);
    // Names are matched to categories by index only. The list must keep the order of the
    // categories and have at least categoryCount entries, or the loop reads past its end.
    const char* files[] = {"headphones",          "transmitter",     "connections-overview",
                           "buttons-assignments", "boom-microphone", "settings"};
    for (int i = 0; i < SettingsMainArea::categoryCount; ++i)
    {
        // A hidden category is shown and the page laid out again first, because its bounds are
        // used as the picture area. The comma keeps both calls under the if.
        auto& category = page.getCategory(i);
        if (!category.isVisible())
            category.setVisible(true), page.layoutCategories();
        ok &= writePng(sheetOf(page, category.getBounds()),
                       folder.getChildFile("settings-" + juce::String(files[i]) + ".png"));
    }
    return ok;
}

} // namespace

// Returns 2 for a wrong call, 1 if a picture could not be written and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: norvik-views-shots OUTPUT_FOLDER\n";
        return 2;
    }
    // Has to exist before the look and the views and is destroyed after them, as it starts and
    // ends the JUCE message system.
    juce::ScopedJuceInitialiser_GUI juce;
    KalvostarLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

    // An absolute argument is taken as it is, a relative one starts at the working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();
    bool ok = true;
    {
        // The inner block ends the fixture before the default look is taken back and JUCE is shut
        // down.
        Fixture fixture;
        ok &= shootTopBar(fixture, folder);
        ok &= shootMeters(fixture, folder);
        ok &= shootSettings(fixture, folder);
    }
    // JUCE keeps only a pointer to the default look, so it is cleared before the local object goes
    // away.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    if (!ok)
        std::cerr << "cannot write into " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}

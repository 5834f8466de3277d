// A window of the main view's size with the real top bar, meters panel and
// settings page at their places, and a 20 ms timer that feeds the meters and
// the top bar the way the main view's timer does. For measuring what running
// meters cost an idle window:
//   NORVIK_METERS=off   the timer runs but passes no new levels
//   NORVIK_METERS=full  new levels, and the whole window repainted every tick
//                       (what a view without partial repaints would cost)
//   otherwise           new levels every tick (meters running)
#include "norvik/Version.h"
#include "ui/KalvostarLookAndFeel.h"
#include "views/meters/MetersComponent.h"
#include "views/settings/SettingsMainArea.h"
#include "views/topbar/TopBarComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

struct Listener : NVControlsListener
{
    void controlEvent(NVControlBase*, int) override {}
};

class Content : public juce::Component, private juce::Timer
{
public:
    enum class Mode
    {
        off,
        running,
        fullRepaint
    };

    explicit Content(Mode m) : mode(m)
    {
        images.loadPendingImages();
        setSize(1096, 632);
        setOpaque(true);

        topBar.setBounds(0, 0, 1096, 32);
        topBar.setBackgroundColour(juce::Colours::black);
        topBar.initContent();
        addAndMakeVisible(topBar);

        addAndMakeVisible(viewport);
        page.initContent();
        viewport.setScrollBarThickness(8);
        viewport.setViewedComponent(&page, false);
        viewport.setBounds(304, 47, 780, 547);
        page.setBounds(0, 0, 772, 547);
        page.layoutCategories();

        meters.setBounds(16, 409, 240, 187);
        addAndMakeVisible(meters);
        meters.initContent(images);
        meters.outputMeter.setThresholdShown(true);
        meters.outputMeter.setThreshold(100.0f);

        topBar.setBatteryLevel(80, false);
        topBar.setSignalVisible(true);
        startTimer(20);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFF141414u)); }

private:
    void timerCallback() override
    {
        // What the main view passes on every tick, changed or not.
        topBar.setBatteryLevel(80, false);
        topBar.setSignalStrength(85, true);
        topBar.showHeadphonesCommError(0);
        if (mode == Mode::off)
            return;
        const auto wobble = [this](float centre, float spread)
        { return centre + spread * (random.nextFloat() * 2.0f - 1.0f); };
        meters.inputMeter.setLevels(wobble(-24.0f, 6.0f), wobble(-26.0f, 6.0f), 0, 0, 0, 0);
        meters.outputMeter.setLevels(wobble(88.0f, 6.0f), wobble(86.0f, 6.0f), 0, 0, 0, 0);
        meters.outputMeter.setRmsLevel(wobble(84.0f, 2.0f));
        if (mode == Mode::fullRepaint)
            repaint();
    }

    Mode mode;
    MRImagesContainer images;
    Listener listener;
    juce::Random random{42};
    TopBarComponent topBar{images, &listener};
    MetersComponent meters{&listener};
    juce::Viewport viewport;
    SettingsMainArea page{images, &listener};
};

class Window : public juce::DocumentWindow
{
public:
    explicit Window(Content::Mode mode)
        : juce::DocumentWindow("NORVIK METERS WINDOW", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new Content(mode), true);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class App : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "NORVIK METERS WINDOW"; }
    const juce::String getApplicationVersion() override { return norvik::programVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        const auto setting = juce::SystemStats::getEnvironmentVariable("NORVIK_METERS", {});
        const auto mode = setting == "off"    ? Content::Mode::off
                          : setting == "full" ? Content::Mode::fullRepaint
                                              : Content::Mode::running;
        window = std::make_unique<Window>(mode);
    }

    void shutdown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

private:
    KalvostarLookAndFeel lookAndFeel;
    std::unique_ptr<Window> window;
};

} // namespace

START_JUCE_APPLICATION(App)

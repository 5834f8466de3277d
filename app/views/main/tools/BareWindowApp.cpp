// The floor of the start-up measurement: a bare window of the same size from
// the same JUCE build, with nothing inside.

#include "HideOnSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Everything runs from initialise to shutdown: the window is built first, then the signal hook
// that shows and hides it.
class BareWindowApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "BARE JUCE WINDOW"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow>(getApplicationName(), juce::Colours::black,
                                                        juce::DocumentWindow::closeButton);
        auto* content = new juce::Component();
        content->setSize(1096, 632);
        window->setUsingNativeTitleBar(true);
        // The window now owns the component and deletes it. Passing true fits the window around
        // the content, so the 1096 by 632 set above excludes any frame.
        window->setContentOwned(content, true);
        window->centreWithSize(window->getWidth(), window->getHeight());
        window->setVisible(true);
        // The callback dereferences window, so this comes after the window exists.
        hideOnSignal = std::make_unique<HideOnSignal>([this](bool hidden) { window->setVisible(!hidden); });
    }

    void shutdown() override
    {
        // Joins the signal-reading thread before the window its callback uses is destroyed.
        hideOnSignal.reset();
        window.reset();
    }

private:
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<HideOnSignal> hideOnSignal;
};
} // namespace

START_JUCE_APPLICATION(BareWindowApp)

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/MainComponent.h"

namespace
{
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow(const juce::String& name)
        : DocumentWindow(name, juce::Colours::black, DocumentWindow::closeButton | DocumentWindow::minimiseButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new MainComponent(), true);
        setResizable(false, false);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class NorvikApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return NORVIK_PRODUCT_NAME; }
    const juce::String getApplicationVersion() override { return NORVIK_PRODUCT_VERSION; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String&) override { window = std::make_unique<MainWindow>(getApplicationName()); }
    void shutdown() override { window.reset(); }
    void anotherInstanceStarted(const juce::String&) override
    {
        if (window != nullptr)
            window->toFront(true);
    }

private:
    std::unique_ptr<MainWindow> window;
};
} // namespace

START_JUCE_APPLICATION(NorvikApplication)

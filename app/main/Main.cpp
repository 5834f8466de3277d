#include "views/shell/KalvostarApplication.h"
#include "views/shell/QuitSignals.h"

namespace
{
juce::JUCEApplicationBase* createApplication() { return new KalvostarApplication(); }
} // namespace

int main(int argc, char* argv[])
{
    // Before anything starts a thread, so that every thread inherits the block
    // and only the application's watcher takes these signals.
    blockQuitSignals();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

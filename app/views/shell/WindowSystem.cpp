/*
 * Reaches Xlib through the functions JUCE has loaded; away from Linux the bodies do nothing and
 * the flag stays false. Flushing only uses a window system that already exists, while installing
 * the error handler creates one. A lost connection is kept in one atomic flag, set by the exit
 * handler and read by wasDisplayLost.
 */
#include "views/shell/WindowSystem.h"

#if defined(__linux__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace
{
std::atomic<bool> displayLost{false};
}

void flushWindowSystem()
{
#if defined(__linux__)
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xFlush(display);
        }
    }
#endif
}

void forgiveWindowSystemErrors()
{
#if defined(__linux__)
    juce::XWindowSystem::getInstance();
    // Xlib's default handler ends the process. This one returns instead, and it counts for the
    // whole process, not for one connection.
    juce::X11Symbols::getInstance()->xSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
#endif
}

void shutDownWhenDisplayIsLost(void* x11Display)
{
#if defined(__linux__)
    auto* display = static_cast<::Display*>(x11Display);
    if (display == nullptr)
        display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;
    // Looked up in the Xlib JUCE loaded: libX11 has it from 1.7 on; before,
    // the old end stays.
    using ExitHandler = void (*)(::Display*, void*);
    using SetExitHandler = void (*)(::Display*, ExitHandler, void*);
    static const auto setExitHandler = []() -> SetExitHandler
    {
        // RTLD_NOLOAD only finds a library already in the process, so no second Xlib is brought
        // in.
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<SetExitHandler>(dlsym(library, "XSetIOErrorExitHandler"))
                                  : nullptr;
    }();
    if (setExitHandler == nullptr)
        return;
    setExitHandler(
        display,
        [](::Display*, void*)
        {
            // Set before the loop is told to stop, so code that runs after the loop already sees
            // it.
            displayLost = true;
            if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
                messages->stopDispatchLoop();
        },
        nullptr);
#else
    juce::ignoreUnused(x11Display);
#endif
}

bool wasDisplayLost() { return displayLost; }

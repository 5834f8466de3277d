#include "views/shell/WindowSystem.h"

#if defined(__linux__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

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

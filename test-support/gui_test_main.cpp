#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
// Makes the X atoms a window manager makes. JUCE looks some names up only
// when they exist and reads them once when it opens the display; on an X
// server without a window manager, or one whose manager is still starting,
// the lookups give None, which JUCE hands to the server and fails with
// BadAtom. Atoms live as long as the server.
void ensureWindowManagerAtoms()
{
    static const char* const names[] = {
        "WM_PROTOCOLS",
        "WM_TAKE_FOCUS",
        "WM_DELETE_WINDOW",
        "WM_CHANGE_STATE",
        "WM_STATE",
        "_NET_WM_PING",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_FRAME_EXTENTS",
        "_NET_WORKAREA",
        "_NET_WM_ALLOWED_ACTIONS",
        "_NET_WM_ACTION_RESIZE",
        "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE",
        "_NET_WM_ACTION_MAXIMIZE_HORZ",
        "_NET_WM_ACTION_MAXIMIZE_VERT",
        "_NET_WM_ACTION_CLOSE",
        "_MOTIF_WM_HINTS",
        "_WIN_HINTS",
        "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
    };
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    for (const char* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
    // Left open: an X server without other clients resets when the last one
    // leaves, and its atoms go with it.
}
} // namespace

int main(int argc, char** argv)
{
    // Line by line, so a run that is cut off by its time-out still shows how far it came.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testing::InitGoogleTest(&argc, argv);
    // Listing runs no test: it needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    ensureWindowManagerAtoms();
    // Makes this thread the message thread, so timers and callAsync can be pumped
    // with MessageManager::runDispatchLoopUntil.
    auto juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // As in the program, where the toolkit installs such a handler itself (only
    // for a standalone application): a request on a window that the server has
    // already destroyed is answered with an error that is no fault of the test.
    // Xlib's default handler would end the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const int result = RUN_ALL_TESTS();
    // Ending the process must not hang either (the toolkit's shutdown, then the
    // static objects): a stuck end fails the run with a reason instead of
    // running into the test's time-out.
    std::thread(
        []
        {
            std::this_thread::sleep_for(std::chrono::seconds(20));
            std::fputs("the test process did not end within 20 s after its tests\n", stderr);
            std::_Exit(1);
        })
        .detach();
    juce.reset();
    return result;
}

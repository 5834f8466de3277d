#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace updateroad
{
void ensureWindowManagerAtoms()
{
    // The names JUCE looks up only when they exist. A window manager makes
    // them; on a bare X server (xvfb-run alone) the lookups give None, which
    // JUCE then hands to the server and fails with BadAtom. Atoms live as
    // long as the server, so making them once is enough.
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
    static bool made = false;
    if (made)
        return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    made = true;
    for (const char* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
    // Left open: an X server without other clients resets when the last one
    // leaves, and its atoms go with it.
    (void)display;
}
} // namespace updateroad

namespace
{
// JUCE reads the atoms once when it opens the display, which the test main
// does before any test: they must exist before main runs.
const bool atomsMade = (updateroad::ensureWindowManagerAtoms(), true);
} // namespace

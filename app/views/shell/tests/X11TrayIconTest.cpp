#include "views/shell/X11TrayIcon.h"
#include "views/shell/WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// These open real windows: run under an X server with a window manager.
namespace
{
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A tray of the test's own on a connection of its own: it takes the tray
// selection from the window manager's and answers a dock request only when
// the test says so.
class StandInTray
{
public:
    StandInTray() : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 64, 0, 0, 0);
        selection = XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
        opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        XSync(display, False);
    }

    ~StandInTray()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    bool ownsTheTray() const { return display != nullptr && XGetSelectionOwner(display, selection) == window; }

    // Waits for the icon's dock request and takes the icon in. When this
    // returns, the server has sent the icon's connection its notice.
    bool takeIn(unsigned long icon)
    {
        constexpr long requestDock = 0;
        for (int i = 0; i < 500; ++i)
        {
            while (XPending(display) > 0)
            {
                XEvent event{};
                XNextEvent(display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == opcode &&
                    event.xclient.data.l[1] == requestDock &&
                    static_cast<unsigned long>(event.xclient.data.l[2]) == icon)
                {
                    XReparentWindow(display, icon, window, 0, 0);
                    XSync(display, False);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    ::Display* display = nullptr;
    ::Window window = 0;
    ::Atom selection = 0, opcode = 0;
};
} // namespace

TEST(X11TrayIcon, TheTraysAnswerIsReadAlsoWhenANameChangeFetchedIt)
{
    forgiveWindowSystemErrors();
    StandInTray tray;
    ASSERT_TRUE(tray.ownsTheTray());
    X11TrayIcon icon(juce::Image(juce::Image::ARGB, 16, 16, true), "NORVIK HEADPHONES", {});
    ASSERT_TRUE(icon.exists());
    ASSERT_TRUE(tray.takeIn(icon.getWindowId())) << "the icon asked to dock";

    // Nothing has read the tray's answer yet: the name change's flush does,
    // before the message loop could.
    icon.setName("NORVIK HEADPHONES (2)");
    for (int i = 0; i < 200 && !icon.isDocked(); ++i)
        pump(10);
    EXPECT_TRUE(icon.isDocked());
}

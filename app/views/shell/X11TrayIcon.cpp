/*
 * Puts a small X11 window into the panel's tray and paints an icon on it. The constructor opens a
 * connection, makes the window, asks the current tray to take it in and registers the connection
 * with JUCE's event loop. From then on events drive the work: a tray's announcement leads to a new
 * dock request, reparenting sets the docked state, exposure paints and a button press calls the
 * click handler. Without an X server the object still exists but its methods have no effect. On
 * other platforms it is an empty shell.
 */
#include "views/shell/X11TrayIcon.h"
#include "views/shell/WindowSystem.h"

#if defined(__linux__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

#include <bit>
#include <unistd.h>

#if defined(__linux__)

namespace
{
constexpr long requestDock = 0;
constexpr long xembedMapped = 1;
// GNOME and Xfce show an icon without a minimum size one pixel wide.
constexpr int minimumSide = 22;

// One colour channel of an X pixel, as 8 bits.
uint32_t channelOf(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // Moves the channel down to bit 0 and scales it by its own largest value. With mask 0xF800 and
    // pixel 0x8000, value is 16 and top is 31, which gives 16 * 255 / 31 = 131.
    const auto value = (pixel & mask) >> std::countr_zero(mask);
    const auto top = mask >> std::countr_zero(mask);
    return static_cast<uint32_t>(value * 255 / top);
}

// The way back from 8 bits to the channel's place in the pixel. With mask 0xF800, 128 becomes 128
// * 31 / 255 = 15, shifted up by 11 to 0x7800.
unsigned long pixelOf(uint32_t value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto top = mask >> std::countr_zero(mask);
    return ((value * top / 255) << std::countr_zero(mask)) & mask;
}
} // namespace

// Owns the connection, the window and the graphics context. A null display means that there is no
// X server; the other X members then keep their initial values.
struct X11TrayIcon::Native
{
    Native(const juce::Image& picture, const juce::String& name, ClickHandler click)
        : x(*juce::X11Symbols::getInstance()), icon(picture.convertedToFormat(juce::Image::ARGB)),
          onClick(std::move(click))
    {
        display = x.xOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        shutDownWhenDisplayIsLost(display);
        const int screen = x.xDefaultScreen(display);
        root = x.xRootWindow(display, screen);
        const auto atom = [this](const juce::String& atomName)
        { return x.xInternAtom(display, atomName.toRawUTF8(), False); };
        // Each screen has its own tray selection, for screen 0 "_NET_SYSTEM_TRAY_S0". Whoever owns
        // it is the tray.
        selection = atom("_NET_SYSTEM_TRAY_S" + juce::String(screen));
        opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        managerAnnouncement = atom("MANAGER");

        XSetWindowAttributes attributes{};
        // The window takes over its parent's background, so clearing it in draw() shows the tray
        // behind the icon.
        attributes.background_pixmap = ParentRelative;
        // Exposure leads to draw(), button presses to onClick, and structure events tell of a new
        // parent or size.
        attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
        window = x.xCreateWindow(display, root, 0, 0, minimumSide, minimumSide, 0, CopyFromParent, InputOutput, nullptr,
                                 CWBackPixmap | CWEventMask, &attributes);
        gc = x.xCreateGC(display, window, 0, nullptr);

        // The tray maps the icon itself once it has taken it in.
        const auto xembedInfo = atom("_XEMBED_INFO");
        // Xlib expects the data of a 32-bit property as an array of long, even where a long has 64
        // bits. The process id below is a long for the same reason.
        const long info[] = {0, xembedMapped};
        x.xChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(info), 2);
        // Desktop tools find a program's windows by its id, and tell the
        // icon from the program's other windows by its class.
        const long pid = static_cast<long>(getpid());
        x.xChangeProperty(display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&pid), 1);
        if (auto* classHint = x.xAllocClassHint())
        {
            char instanceName[] = "tray-icon";
            char className[] = "NorvikHeadphonesTray";
            classHint->res_name = instanceName;
            classHint->res_class = className;
            // Xlib copies the strings into the request, so the local arrays and the hint may go
            // right after.
            x.xSetClassHint(display, window, classHint);
            x.xFree(classHint);
        }
        if (auto* hints = x.xAllocSizeHints())
        {
            hints->flags = PMinSize;
            hints->min_width = hints->min_height = minimumSide;
            x.xSetWMNormalHints(display, window, hints);
            x.xFree(hints);
        }
        setName(name);

        // A tray that starts later announces itself on the root window.
        x.xSelectInput(display, root, StructureNotifyMask);
        // Asked for only after the root window is being watched: a tray that starts in between is
        // either found here or heard through its announcement.
        dock();
        juce::LinuxEventLoop::registerFdCallback(x.xConnectionNumber(display), [this](int) { readEvents(); });
        readEvents();
    }

    ~Native()
    {
        if (display == nullptr)
            return;
        // Comes first: the callback holds this object, and the connection number can only be asked
        // for while the display is open.
        juce::LinuxEventLoop::unregisterFdCallback(x.xConnectionNumber(display));
        x.xFreeGC(display, gc);
        x.xDestroyWindow(display, window);
        x.xCloseDisplay(display);
    }

    void setName(const juce::String& name)
    {
        // The Xlib function wants a non-const pointer but only reads the text.
        char* names[] = {const_cast<char*>(name.toRawUTF8())};
        XTextProperty title{};
        // Zero means that the text could not be converted; the icon then keeps the name it had.
        if (x.xStringListToTextProperty(names, 1, &title) != 0)
        {
            x.xSetWMName(display, window, &title);
            x.xFree(title.value);
        }
        x.xFlush(display);
        // Xlib's flush also reads what has arrived into its queue, and the
        // connection then no longer wakes the message thread for it: the
        // tray's answer to the dock request was left unread.
        readEvents();
    }

    void dock()
    {
        // While the server is grabbed no other client can act, so the owner cannot go away between
        // being found and being watched.
        x.xGrabServer(display);
        manager = x.xGetSelectionOwner(display, selection);
        if (manager != None)
            x.xSelectInput(display, manager, StructureNotifyMask);
        x.xUngrabServer(display);
        if (manager != None)
        {
            XEvent request{};
            request.xclient.type = ClientMessage;
            // The request names the tray's window as its target; the icon's own window travels in
            // the data.
            request.xclient.window = manager;
            request.xclient.message_type = opcode;
            request.xclient.format = 32;
            request.xclient.data.l[0] = CurrentTime;
            request.xclient.data.l[1] = requestDock;
            request.xclient.data.l[2] = static_cast<long>(window);
            // With an empty event mask the server sends the message to the client that created the
            // manager window.
            x.xSendEvent(display, manager, False, NoEventMask, &request);
        }
        x.xFlush(display);
    }

    // Everything the connection has read, also what an earlier call queued.
    void readEvents()
    {
        // Asked anew after each event, because handling one may dock or draw and so bring further
        // events into the queue.
        while (x.xPending(display) > 0)
        {
            XEvent event{};
            x.xNextEvent(display, &event);
            handle(event);
        }
    }

    void handle(const XEvent& event)
    {
        switch (event.type)
        {
        case ClientMessage:
            // Managers of other selections announce themselves the same way; only the one for this
            // screen's tray counts.
            if (event.xclient.window == root && event.xclient.message_type == managerAnnouncement &&
                static_cast<Atom>(event.xclient.data.l[1]) == selection)
                dock();
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == manager)
            {
                // The tray's window is gone. Its successor is found when it announces itself.
                manager = None;
                docked = false;
            }
            break;
        case ReparentNotify:
            if (event.xreparent.window == window)
                docked = event.xreparent.parent != root;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == window)
            {
                width = event.xconfigure.width;
                height = event.xconfigure.height;
            }
            break;
        case Expose:
            // The count says how many exposures are still to follow, so a run of them is painted
            // once, at the last.
            if (event.xexpose.count == 0)
                draw();
            break;
        case ButtonPress:
            if (onClick)
                onClick(event.xbutton.button == Button3);
            break;
        default:
            break;
        }
    }

    // The icon over the tray's own background, fitted into the top-left square.
    void draw()
    {
        // The icon stays square: in a window of 30 by 24 it is 24 pixels wide and high.
        const int side = std::min(width, height);
        if (side <= 0 || !icon.isValid())
            return;
        // Scaling is costly, so the result is kept until the side changes. Comparing the width is
        // enough for a square picture.
        if (fitted.getWidth() != side)
            fitted =
                icon.rescaled(side, side, juce::Graphics::highResamplingQuality).convertedToFormat(juce::Image::ARGB);
        // Must come before the image is fetched: it wipes the old icon, so that blending starts
        // from the bare background and not from the last painting.
        x.xClearArea(display, window, 0, 0, 0, 0, False);
        XImage* canvas = x.xGetImage(display, window, 0, 0, static_cast<unsigned>(side), static_cast<unsigned>(side),
                                     AllPlanes, ZPixmap);
        if (canvas == nullptr)
            return;
        const juce::Image::BitmapData pixels(fitted, juce::Image::BitmapData::readOnly);
        for (int py = 0; py < side; ++py)
            for (int px = 0; px < side; ++px)
            {
                const auto* source = reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(px, py));
                // The colours are already multiplied by alpha, so only the background is weighted.
                // With alpha 128, red 100 and a background of 200, keep is 127 and the result is
                // 100 + 200 * 127 / 255 = 199.
                const uint32_t keep = 255u - source->getAlpha();
                const auto below = canvas->f.get_pixel(canvas, px, py);
                const auto over = [&](uint32_t premultiplied, unsigned long mask)
                { return pixelOf(premultiplied + channelOf(below, mask) * keep / 255u, mask); };
                canvas->f.put_pixel(canvas, px, py,
                                    over(source->getRed(), canvas->red_mask) |
                                        over(source->getGreen(), canvas->green_mask) |
                                        over(source->getBlue(), canvas->blue_mask));
            }
        x.xPutImage(display, window, gc, canvas, 0, 0, 0, 0, static_cast<unsigned>(side), static_cast<unsigned>(side));
        // Frees the pixel data together with the image.
        x.xDestroyImage(canvas);
        x.xFlush(display);
    }

    juce::X11Symbols& x;
    ::Display* display = nullptr;
    ::Window root = None, window = None, manager = None;
    ::Atom selection = None, opcode = None, managerAnnouncement = None;
    GC gc = nullptr;
    // The size the window is created with, used until the tray gives it another.
    int width = minimumSide, height = minimumSide;
    bool docked = false;
    // The full-size original is kept beside the scaled copy, so that each new size is made from it
    // and not from an already scaled picture.
    juce::Image icon, fitted;
    ClickHandler onClick;
};

X11TrayIcon::X11TrayIcon(const juce::Image& icon, const juce::String& name, ClickHandler onClick)
{
    // The X11 functions come through JUCE's window system, which loads them.
    juce::XWindowSystem::getInstance();
    // Made even when no display can be opened, so the methods below may use it without a null
    // check.
    native = std::make_unique<Native>(icon, name, std::move(onClick));
}

X11TrayIcon::~X11TrayIcon() = default;

void X11TrayIcon::setName(const juce::String& name)
{
    if (exists())
        native->setName(name);
}

bool X11TrayIcon::exists() const { return native->display != nullptr; }

bool X11TrayIcon::isDocked() const { return native->docked; }

unsigned long X11TrayIcon::getWindowId() const { return native->window; }

#else

// Empty, but it must be a complete type for the unique_ptr's destructor.
struct X11TrayIcon::Native
{
};

X11TrayIcon::X11TrayIcon(const juce::Image&, const juce::String&, ClickHandler) {}
X11TrayIcon::~X11TrayIcon() = default;
void X11TrayIcon::setName(const juce::String&) {}
bool X11TrayIcon::exists() const { return false; }
bool X11TrayIcon::isDocked() const { return false; }
unsigned long X11TrayIcon::getWindowId() const { return 0; }

#endif

/*
 * Drives the X server through the keyboard's own display connection. The constructor opens it and
 * checks for XTest. FindTopLevel picks, among the root's children, the viewable window whose
 * _NET_WM_PID is this process and whose _NET_WM_NAME equals the title. HasFocus and Focus read and
 * set the input focus, and Chord sends fake key presses and releases. The window lookups and focus
 * calls run under QuietErrors, and held records every key still down so the destructor can release
 * it.
 */
#include "XKeyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

#include <unistd.h>

namespace {

// The header keeps the display as void* so that X's headers stay out of it; here it is cast back.
Display* Dpy(void* display)
{
    return static_cast<Display*>(display);
}

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// A window that goes away between a look and a request is no reason to end
// the test program, which is what the handler in place would do. The
// handler is the process's, the toolkit's own the rest of the time.
class QuietErrors
{
public:
    // The constructor installs IgnoreError. The destructor syncs first because X reports errors
    // asynchronously: an error from a request made in this scope must arrive while IgnoreError is
    // still in place, not under the handler that is restored.
    explicit QuietErrors(Display* d) : d(d), previous(XSetErrorHandler(IgnoreError)) {}
    ~QuietErrors()
    {
        XSync(d, False);
        XSetErrorHandler(previous);
    }

private:
    Display* d;
    XErrorHandler previous;
};

// Reads at most 1024 32-bit units of the property. For format 32, Xlib hands back each item as a C
// long, so with 8-byte longs a one-item pid yields 8 bytes, not 4. A missing property gives false,
// and so does one of another type, though value is filled even then.
bool Property(Display* d, Window w, Atom name, Atom type, std::vector<unsigned char>& value, int& format)
{
    Atom actualType = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, type, &actualType, &format, &count, &after, &data) != Success ||
        !data)
        return false;
    const size_t bytes = format == 32 ? count * sizeof(long) : count * size_t(format / 8);
    value.assign(data, data + bytes);
    XFree(data);
    return actualType == type;
}

// The child of the root that holds w (w itself for a top-level window).
Window TopLevelOf(Display* d, Window w)
{
    const Window root = DefaultRootWindow(d);
    // PointerRoot and 0 can come back from XGetInputFocus as the focus without being a window, so
    // they end the climb with no top-level window.
    while (w != 0 && w != PointerRoot && w != root)
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // A failed query returns 0, which HasFocus then treats as not focused.
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

} // namespace

CXKeyboard::CXKeyboard()
{
    Display* d = XOpenDisplay(nullptr);
    display = d;
    if (!d)
    {
        error = "cannot open the X display";
        return;
    }
    // A missing XTest extension leaves the display open but sets error, so IsOk is false.
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &errorBase, &major, &minor))
        error = "the X server has no XTest extension";
}

CXKeyboard::~CXKeyboard()
{
    if (!display)
        return;
    // Nothing stays held down for the next test, whatever happened.
    for (unsigned code : held)
        XTestFakeKeyEvent(Dpy(display), code, False, CurrentTime);
    XSync(Dpy(display), False);
    XCloseDisplay(Dpy(display));
}

unsigned long CXKeyboard::FindTopLevel(const std::string& title) const
{
    Display* d = Dpy(display);
    QuietErrors quiet(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        std::vector<unsigned char> value;
        int format = 0;
        // Reading the buffer as a long is sound only because format 32 was checked first; a pid
        // that is not this process skips the window.
        if (!Property(d, children[i], pidAtom, XA_CARDINAL, value, format) || format != 32 ||
            *reinterpret_cast<const long*>(value.data()) != long(getpid()))
            continue;
        if (!Property(d, children[i], nameAtom, utf8, value, format) ||
            std::string(value.begin(), value.end()) != title)
            continue;
        XWindowAttributes attributes;
        // Only mapped, viewable windows count, so a window with the right pid and title that is
        // not yet shown gives 0, and the caller keeps waiting.
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

bool CXKeyboard::HasFocus(unsigned long window) const
{
    QuietErrors quiet(Dpy(display));
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy(display), &focus, &revert);
    // TopLevelOf climbs from the focused window to its top-level ancestor, so focus on a field
    // inside the wizard still counts as the wizard's. Window 0 is never focused.
    return window != 0 && TopLevelOf(Dpy(display), focus) == window;
}

void CXKeyboard::Focus(unsigned long window)
{
    QuietErrors quiet(Dpy(display));
    XSetInputFocus(Dpy(display), window, RevertToParent, CurrentTime);
}

bool CXKeyboard::Chord(const std::vector<std::string>& press, const std::vector<std::string>& releaseOrder)
{
    Display* d = Dpy(display);
    // A name the keysym table does not know, or a keysym with no key in the current map, gives
    // code 0 and sets error for GetError.
    auto code = [&](const std::string& name) -> unsigned {
        const KeySym symbol = XStringToKeysym(name.c_str());
        const unsigned keyCode = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
        if (keyCode == 0)
            error = "the keyboard map has no key " + name;
        return keyCode;
    };
    for (const std::string& name : press)
    {
        const unsigned keyCode = code(name);
        // Returning here leaves any keys already pressed in held, and the destructor releases
        // them.
        if (keyCode == 0)
            return false;
        XTestFakeKeyEvent(d, keyCode, True, CurrentTime);
        held.push_back(keyCode);
    }
    for (const std::string& name : releaseOrder)
    {
        const unsigned keyCode = code(name);
        if (keyCode == 0)
            return false;
        XTestFakeKeyEvent(d, keyCode, False, CurrentTime);
        // Every entry for this code is removed from held, so a key pressed twice is counted as
        // released by one release.
        held.erase(std::remove(held.begin(), held.end(), keyCode), held.end());
    }
    // The sync makes the server take every fake event before Chord returns, so the caller's wait
    // starts after the keys are in.
    XSync(d, False);
    return true;
}

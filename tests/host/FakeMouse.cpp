// Kept apart from the framework's headers: Xlib's macros clash with its names.
#include "FakeMouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fakemouse
{
namespace
{
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool hasTestExtension() const
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    }

    Display* display;
};
} // namespace

bool available()
{
    return Connection().hasTestExtension();
}

bool drag (int x0, int y0, int x1, int y1, int steps, const std::function<void()>& handle)
{
    Connection connection;

    if (! connection.hasTestExtension())
        return false;

    auto* display = connection.display;
    const auto send = [&] { XFlush (display); XSync (display, False); handle(); };

    XTestFakeMotionEvent (display, -1, x0, y0, CurrentTime);
    send();
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    send();

    for (int i = 1; i <= steps; ++i)
    {
        XTestFakeMotionEvent (display, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
        send();
    }

    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    send();
    return true;
}
} // namespace fakemouse

// Kept apart from the framework's headers: Xlib's macros clash with its names.
#include "FakeMouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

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

/** The display's one pointer, held across a whole drag: host tests run in parallel on one
    display, and a second drag meanwhile would move the pointer away under the held button. */
struct PointerLock
{
    PointerLock() : file (::open (pathForDisplay().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (file >= 0)
            ::flock (file, LOCK_EX);
    }

    ~PointerLock()
    {
        if (file >= 0)
            ::close (file);
    }

    /** One lock per display: tests on other displays keep their own pointers. */
    static std::string pathForDisplay()
    {
        std::string name = "/tmp/ferrowin-fake-pointer";

        if (const char* display = std::getenv ("DISPLAY"))
            for (const char* c = display; *c != 0; ++c)
                name += std::isalnum ((unsigned char) *c) ? *c : '_';

        return name + ".lock";
    }

    PointerLock (const PointerLock&) = delete;
    PointerLock& operator= (const PointerLock&) = delete;

    int file;
};
} // namespace

bool available()
{
    return Connection().hasTestExtension();
}

bool drag (int x0, int y0, int x1, int y1, int steps, const std::function<void()>& handle)
{
    const PointerLock pointer;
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

#include "ui/frame/ClipboardReader.h"

#include "core/SafeXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The framework's read, for a text this process copied (and on systems other than X11). */
ClipboardReader::Result frameworkText (size_t maxBytes)
{
    using ClipboardReader::Outcome;
    const auto text = juce::SystemClipboard::getTextFromClipboard();

    if ((size_t) text.getNumBytesAsUTF8() > maxBytes)
        return { Outcome::tooLarge, {} };

    return { text.isEmpty() ? Outcome::noOwner : Outcome::text, text };
}
} // namespace

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
 #include <poll.h>

namespace juce
{
// The framework's hidden message window, which owns the selections after its own copies. Its
// requests can only be answered by the message loop this thread is running, so that content is
// taken from the framework instead of asked for.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace
{
using ClipboardReader::Outcome;
using ClipboardReader::Result;

/** A display connection of our own with a hidden window to receive the text on; nothing of it
    outlives one read. */
class Connection
{
public:
    Connection() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    }

    ~Connection()
    {
        if (display == nullptr)
            return;

        if (window != 0)
            XDestroyWindow (display, window);

        XCloseDisplay (display);
    }

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

    /** Waits for the owner's answer to a conversion request, at most timeoutMs. */
    bool waitForAnswer (XEvent& answer, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            if (XCheckTypedWindowEvent (display, window, SelectionNotify, &answer))
                return true;

            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return false;

            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            poll (&fd, 1, (int) (deadline - now));
        }
    }

    Display* const display;
    ::Window window = 0;

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

/** The property the owner wrote, taken (and deleted) only when it is UTF-8 text within the limit. */
Result takeProperty (Connection& c, Atom property, size_t maxBytes)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char* data = nullptr;

    // One byte more than the limit tells a text just within it from a longer one.
    const auto longs = (long) (maxBytes / 4 + 1);

    if (XGetWindowProperty (c.display, c.window, property, 0, longs, True, AnyPropertyType, &type, &format, &count,
                            &bytesAfter, &data)
        != Success)
        return { Outcome::unreadable, {} };

    const std::unique_ptr<unsigned char, int (*) (void*)> owned (data, XFree);

    // A large text comes in pieces (type INCR); it is over any limit a state has.
    if (type == c.atom ("INCR"))
        return { Outcome::tooLarge, {} };

    if (type != c.atom ("UTF8_STRING") || format != 8)
        return { Outcome::unreadable, {} };

    if (bytesAfter > 0 || count > maxBytes)
        return { Outcome::tooLarge, {} };

    return { Outcome::text, SafeXml::textOfBytes (data, (size_t) count) };
}
} // namespace

namespace ClipboardReader
{
Result readText (size_t maxBytes)
{
    Connection c;

    if (c.display == nullptr || c.window == 0)
        return { Outcome::unreadable, {} };

    const auto clipboard = c.atom ("CLIPBOARD");
    const auto owner = XGetSelectionOwner (c.display, clipboard);

    if (owner == None)
        return { Outcome::noOwner, {} };

    // The framework answers with its own copy; its read looks elsewhere only when that copy is
    // empty, which no copy of ours leaves.
    if (owner == juce::juce_messageWindowHandle)
        return frameworkText (maxBytes);

    const auto property = c.atom ("FERROWIN_CLIPBOARD");
    XConvertSelection (c.display, clipboard, c.atom ("UTF8_STRING"), property, c.window, CurrentTime);
    XFlush (c.display);

    XEvent answer {};

    if (! c.waitForAnswer (answer, answerTimeoutMs) || answer.xselection.property == None)
        return { Outcome::unreadable, {} };

    return takeProperty (c, answer.xselection.property, maxBytes);
}
} // namespace ClipboardReader

#else

namespace ClipboardReader
{
Result readText (size_t maxBytes)
{
    return frameworkText (maxBytes);
}
} // namespace ClipboardReader

#endif

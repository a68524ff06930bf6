#include "ui/frame/WindowEventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// The framework's hidden message window: its reader drops every event for it but selection
// requests, which makes it the harmless target of a wake-up.
extern ::Window juce_messageWindowHandle;
} // namespace juce
#endif

WindowEventWake::WindowEventWake()
{
    startTimer (intervalMs);
}

WindowEventWake::~WindowEventWake()
{
    stopTimer();
}

void WindowEventWake::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (XEventsQueued (display, QueuedAlready) == 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = juce::juce_messageWindowHandle;
    static const auto wakeAtom = XInternAtom (display, "FERROWIN_WAKE", False);
    wake.xclient.message_type = wakeAtom;
    wake.xclient.format = 32;

    XSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    XFlush (display);
   #endif
}

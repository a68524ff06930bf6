#pragma once

#include <juce_events/juce_events.h>

/** Keeps window-system events from waiting unhandled in the display connection's queue.

    The framework reads the display's events when its connection has data to read. Any call that
    waits for the display server's answer (a pointer query, the sync after each drawing) also
    reads whatever events arrived meanwhile into the connection's queue, and those then wait for
    the next data from the server: a window uncovered by another stayed unpainted until the
    pointer moved over it. This clock looks at the queue (a local look, no round trip) and, when
    events wait there, sends the framework's hidden message window an event it ignores, so that
    the framework's reader runs and handles everything queued.

    One per process, shared by every editor that holds one; does nothing off X11. */
class WindowEventWake : private juce::Timer
{
public:
    WindowEventWake();
    ~WindowEventWake() override;

private:
    /** Sends the wake-up when events wait in the queue. */
    void timerCallback() override;

    // How often the queue is looked at: well inside what a user sees as "at once".
    static constexpr int intervalMs = 20;

    JUCE_DECLARE_NON_COPYABLE (WindowEventWake)
};

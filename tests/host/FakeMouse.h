#pragma once

#include <functional>

/** Mouse input as a user gives it, through the X server's test extension: the events reach
    whichever window lies under the pointer, a plug-in's own window included. */
namespace fakemouse
{
/** Whether the display answers and has the test extension. */
bool available();

/** Presses the left button at (x0, y0) on the screen, moves in steps to (x1, y1) and releases;
    between events, handle() runs (the caller's message loop). Drags of tests running at the
    same time take turns. False when no display answered. */
bool drag (int x0, int y0, int x1, int y1, int steps, const std::function<void()>& handle);
} // namespace fakemouse

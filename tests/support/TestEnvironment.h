#pragma once

#include <juce_core/juce_core.h>

namespace testenv
{
/** The temporary folder that HOME points at for this test process. */
juce::File homeFolder();

/** HOME/.config, where the maker's folder is created. */
juce::File configFolder();

/** Points HOME and XDG_CONFIG_HOME at a new, empty temporary folder. Called by the test main
    before anything else runs; removed again when the process ends. */
void isolateUserFolders();
void removeUserFolders();

/** Runs the message loop until the condition holds or the time-out passes. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for about this long: editors paint and their clocks tick. */
void pumpMessagesFor (int milliseconds);

/** Handles pending messages and window-system events until none is left (or the time-out
    passes); true when the queue ran empty. */
bool drainPendingMessages (int timeoutMs = 2000);

/** Waits, without running the message loop, until the condition holds (checked every
    millisecond or so) or the time-out passes; false when it never held. For conditions another
    thread brings about: the time-out is generous, never a measure of speed. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

/** Whether a folder's permissions bind this process: the superuser writes anywhere. Tests of
    folders without write access carry "WithoutWriteAccess" in their names and skip where this is
    false; scripts/test-unprivileged runs them as an ordinary user. */
bool writePermissionsApply();
} // namespace testenv

/*
 * Takes the thread mutex, then the file lock, and maps the outcome to the fault a refused change
 * reports.
 */
#include "core/SettingsFileChange.h"

ScopedSettingsFileChange::ScopedSettingsFileChange (RecursiveMutex& threadsOfThisProcess,
                                                    InterProcessFileLock& otherProcesses,
                                                    const juce::String& filePath,
                                                    bool waitForOthers)
    : threads (threadsOfThisProcess), processes (otherProcesses)
{
    // An active try-only scope on this thread overrides the caller's wish to wait, so the file
    // lock's timeout becomes 0 too.
    waitForOthers = waitForOthers && ! ScopedSettingsLockTryOnly::isActive();

    if (waitForOthers)
    {
        threads.lock();
        threadsHeld = true;
    }
    else
    {
        threadsHeld = threads.tryLock();
    }

    // Without the mutex, state keeps its initial busy, so getFault() reports locked for a thread
    // conflict as well.
    if (threadsHeld)
        state = processes.enter (filePath, waitForOthers ? settingsFileLockTimeoutMs : 0);
}

ScopedSettingsFileChange::~ScopedSettingsFileChange()
{
    if (! threadsHeld)
        return;

    // Reverse order of taking: the mutex still keeps this process's other threads out while the
    // file lock goes.
    processes.exit();
    threads.unlock();
}

SettingsFileFault ScopedSettingsFileChange::getFault() const noexcept
{
    switch (state)
    {
        case InterProcessFileLock::State::held:
        case InterProcessFileLock::State::folderReadOnly: return SettingsFileFault::none;
        case InterProcessFileLock::State::busy: return SettingsFileFault::locked;
        case InterProcessFileLock::State::unusable: return SettingsFileFault::lockUnusable;
    }

    return SettingsFileFault::lockUnusable;
}

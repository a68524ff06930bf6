#pragma once

#include "platform/InterProcessFileLock.h"
#include "platform/RecursiveMutex.h"

#include <atomic>

/** Why a change of a settings file ("Ferrowin.conf", "global.conf") was not saved; the editor
    tells the user from it. */
enum class SettingsFileFault
{
    none,
    /** The file is there but cannot be read (it does not parse, is not ours, is no regular file):
        it is left as it is. */
    unreadable,
    /** It would have grown past what its reader accepts. */
    tooLarge,
    /** The write failed: a full disk, a folder without write access ... */
    notWritten,
    /** Another program held the file's lock for the whole wait. */
    locked,
    /** The file's lock file could not be made or used. */
    lockUnusable,
    /** Every user preset slot of the file is taken. */
    noFreeSlot,
    /** The preset is no longer the one this instance read: another instance or program deleted
        or replaced it meanwhile. */
    changedElsewhere
};

/** Makes a change whose refusal is kept in fault for the editor to tell. True when it was refused
    only because a lock was taken: that refusal is not kept, so that the change can be asked again
    untold. A fault kept before, by another change, stays either way. */
template <class Change>
bool refusedForLockAlone (std::atomic<SettingsFileFault>& fault, Change&& change)
{
    const auto earlier = fault.exchange (SettingsFileFault::none);
    change();
    const auto now = fault.exchange (SettingsFileFault::none);
    const bool locked = now == SettingsFileFault::locked;

    if (! locked && now != SettingsFileFault::none)
        fault = now;
    else if (earlier != SettingsFileFault::none)
        fault = earlier;

    return locked;
}

/** How long a change waits for another process's change of the same file. */
constexpr int settingsFileLockTimeoutMs = 2000;

/** While one lives, the settings changes this thread makes wait for no lock: one that another
    thread or process holds this moment refuses the change with SettingsFileFault::locked at once.
    The editor makes its changes so and asks again later, so that the window never stops. */
class ScopedSettingsLockTryOnly
{
public:
    ScopedSettingsLockTryOnly() noexcept { ++depth(); }
    ~ScopedSettingsLockTryOnly() { --depth(); }

    static bool isActive() noexcept { return depth() > 0; }

    ScopedSettingsLockTryOnly (const ScopedSettingsLockTryOnly&) = delete;
    ScopedSettingsLockTryOnly& operator= (const ScopedSettingsLockTryOnly&) = delete;

private:
    static int& depth() noexcept
    {
        thread_local int count = 0;
        return count;
    }
};

/** Held around each read-change-write of a settings file: the mutex that keeps the other threads
    of this process out, then, innermost, the lock file beside the file that other processes
    respect. Whoever holds it reads the file again and applies its one change to what it read.
    Without waitForOthers it takes both only when they are free this moment (a write nobody asked
    for, which can as well be made another time); so does every change made while a
    ScopedSettingsLockTryOnly lives on the same thread. Never on the audio thread. */
class ScopedSettingsFileChange
{
public:
    ScopedSettingsFileChange (RecursiveMutex& threadsOfThisProcess,
                              InterProcessFileLock& otherProcesses,
                              const juce::String& filePath,
                              bool waitForOthers = true);
    ~ScopedSettingsFileChange();

    /** True when the change may go ahead. */
    bool mayChange() const noexcept
    {
        return state == InterProcessFileLock::State::held || state == InterProcessFileLock::State::folderReadOnly;
    }

    /** Why it may not (locked or lockUnusable); none when it may. */
    SettingsFileFault getFault() const noexcept;

private:
    RecursiveMutex& threads;
    InterProcessFileLock& processes;
    bool threadsHeld = false;
    InterProcessFileLock::State state = InterProcessFileLock::State::busy;

    JUCE_DECLARE_NON_COPYABLE (ScopedSettingsFileChange)
};

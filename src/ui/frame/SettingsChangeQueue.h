#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** The editor's changes of the settings files, made without ever waiting on the message thread
    for a lock another program holds. Each change is tried at once, taking the locks only if they
    are free this moment; one refused because a lock was taken is kept and tried again from a
    timer until the lock comes or settingsFileLockTimeoutMs has passed since it was asked for.
    Changes are made in the order they were asked for: while one waits, those after it wait too.

    A host can make and close the editor on a thread of its own while the timer runs on the
    plug-in's message thread: the queue keeps its own lock, held only to take or put back a change,
    never while one is made, and one thread at a time makes the changes. */
class SettingsChangeQueue : private juce::Timer
{
public:
    /** A change: it makes itself and tells of its own failure, as the waiting path would; called
        with lastTry false it returns true, telling of nothing, when it was refused only because a
        lock was taken (and then left everything as it was), so that it is tried again. */
    using Change = std::function<bool (bool lastTry)>;

    SettingsChangeQueue() = default;
    ~SettingsChangeQueue() override;

    /** Makes the change now, or after the changes still waiting (at once where another thread is
        making them: that thread makes this one too). */
    void submit (Change change);

    /** Makes the changes still waiting now, waiting for the locks as a change made away from the
        editor does, one wait for them all: the editor closes, and what the user asked for is not
        dropped. A change refused even then tells of it as on its last try. */
    void flush();

    /** The number of changes waiting for a lock. */
    size_t getNumWaiting() const;

    /** True while this thread makes changes that waited for a lock (from the timer): what they
        tell of comes late, perhaps beside the notice of another change refused in the same round. */
    bool isMakingWaitedChanges() const;

    /** How often a waiting change is tried again. */
    static constexpr int retryIntervalMs = 50;

private:
    struct Waiting
    {
        Change change;
        double deadlineMs;
    };

    void timerCallback() override;
    /** Tries the waiting changes in order; stops at the first that must wait further. waited:
        called by the timer, for changes that waited. */
    void tryWaiting (bool waited);
    /** Claims the making of the changes for this thread; false when another call makes them (an
        outer one on this thread, where a change delivered messages, or another thread). */
    bool claim (std::unique_lock<std::mutex>& lock);
    /** Lets go of the claim; with retry, the timer tries again. */
    void release (std::unique_lock<std::mutex>& lock, bool retry);
    /** True when the change must be tried again. */
    static bool attempt (const Change& change, bool lastTry);

    mutable std::mutex mutex;
    std::condition_variable released;
    std::deque<Waiting> waiting;       // guarded by mutex
    std::thread::id maker;             // guarded by mutex: the thread making the changes, if any
    bool retrying = false;             // guarded by mutex: the timer runs
    bool makingWaited = false;         // guarded by mutex: the maker makes changes that waited

    JUCE_DECLARE_NON_COPYABLE (SettingsChangeQueue)
};

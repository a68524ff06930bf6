#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>

/** The editor's changes of the settings files, made without ever waiting on the message thread
    for a lock another program holds. Each change is tried at once, taking the locks only if they
    are free this moment; one refused because a lock was taken is kept and tried again from a
    timer until the lock comes or settingsFileLockTimeoutMs has passed since it was asked for.
    Changes are made in the order they were asked for: while one waits, those after it wait too. */
class SettingsChangeQueue : private juce::Timer
{
public:
    /** A change: it makes itself and tells of its own failure, as the waiting path would; called
        with lastTry false it returns true, telling of nothing, when it was refused only because a
        lock was taken (and then left everything as it was), so that it is tried again. */
    using Change = std::function<bool (bool lastTry)>;

    SettingsChangeQueue() = default;
    ~SettingsChangeQueue() override;

    /** Makes the change now, or after the changes still waiting. Message thread only. */
    void submit (Change change);

    /** Makes the changes still waiting now, waiting for the locks as a change made away from the
        editor does, one wait for them all: the editor closes, and what the user asked for is not
        dropped. A setting refused even then stays to be told by the next editor. Message thread
        only. */
    void flush();

    /** The number of changes waiting for a lock. */
    size_t getNumWaiting() const noexcept { return waiting.size(); }

    /** How often a waiting change is tried again. */
    static constexpr int retryIntervalMs = 50;

private:
    struct Waiting
    {
        Change change;
        double deadlineMs;
    };

    void timerCallback() override;
    /** Tries the waiting changes in order; stops at the first that must wait further. */
    void tryWaiting();
    /** True when the change must be tried again. */
    static bool attempt (const Change& change, bool lastTry);

    std::deque<Waiting> waiting;
    bool trying = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsChangeQueue)
};

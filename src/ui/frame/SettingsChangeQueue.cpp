#include "ui/frame/SettingsChangeQueue.h"

#include "core/SettingsFileChange.h"

SettingsChangeQueue::~SettingsChangeQueue()
{
    // A change another thread makes this moment ends before the queue goes.
    std::unique_lock<std::mutex> lock (mutex);
    stopTimer();
    retrying = false;
    released.wait (lock, [this] { return maker == std::thread::id() || maker == std::this_thread::get_id(); });
}

void SettingsChangeQueue::submit (Change change)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        waiting.push_back ({ std::move (change), juce::Time::getMillisecondCounterHiRes() + settingsFileLockTimeoutMs });
    }

    tryWaiting (false);
}

size_t SettingsChangeQueue::getNumWaiting() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return waiting.size();
}

bool SettingsChangeQueue::isMakingWaitedChanges() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return makingWaited && maker == std::this_thread::get_id();
}

bool SettingsChangeQueue::attempt (const Change& change, bool lastTry)
{
    const ScopedSettingsLockTryOnly noWaiting;
    return change (lastTry);
}

bool SettingsChangeQueue::claim (std::unique_lock<std::mutex>& lock)
{
    jassert (lock.owns_lock());

    if (maker != std::thread::id())
        return false;

    maker = std::this_thread::get_id();
    return true;
}

void SettingsChangeQueue::release (std::unique_lock<std::mutex>& lock, bool retry)
{
    jassert (lock.owns_lock());

    maker = {};
    makingWaited = false;

    if (retry && ! retrying)
        startTimer (retryIntervalMs);
    else if (! retry && retrying)
        stopTimer();

    retrying = retry;
    released.notify_all();
}

void SettingsChangeQueue::flush()
{
    std::unique_lock<std::mutex> lock (mutex);

    // Within a change this thread makes, the outer call goes on with the rest.
    if (maker == std::this_thread::get_id())
        return;

    // A change another thread makes this moment is left to end: its thread never waits for a lock.
    released.wait (lock, [this] { return maker == std::thread::id(); });
    claim (lock);
    makingWaited = true;

    // One wait in all: once the first change's wait is over, the others only try.
    const double deadlineMs = waiting.empty() ? 0.0 : waiting.front().deadlineMs;

    while (! waiting.empty())
    {
        const auto change = std::move (waiting.front().change);
        waiting.pop_front();
        lock.unlock();

        if (juce::Time::getMillisecondCounterHiRes() < deadlineMs)
            change (true);
        else
            attempt (change, true);

        lock.lock();
    }

    release (lock, false);
}

void SettingsChangeQueue::timerCallback()
{
    tryWaiting (true);
}

void SettingsChangeQueue::tryWaiting (bool waited)
{
    std::unique_lock<std::mutex> lock (mutex);

    // A change may open a notice, which can deliver messages: a nested call, or one on another
    // thread, leaves the queue to the call making it, which takes what was added meanwhile too.
    if (! claim (lock))
        return;

    makingWaited = waited;

    while (! waiting.empty())
    {
        const auto change = waiting.front().change;
        const bool lastTry = juce::Time::getMillisecondCounterHiRes() >= waiting.front().deadlineMs;
        lock.unlock();

        const bool again = attempt (change, lastTry);
        lock.lock();

        if (again)
        {
            release (lock, true);
            return;
        }

        waiting.pop_front();
    }

    release (lock, false);
}

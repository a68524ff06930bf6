#include "ui/frame/SettingsChangeQueue.h"

#include "core/SettingsFileChange.h"

SettingsChangeQueue::~SettingsChangeQueue()
{
    stopTimer();
}

void SettingsChangeQueue::submit (Change change)
{
    JUCE_ASSERT_MESSAGE_THREAD

    waiting.push_back ({ std::move (change), juce::Time::getMillisecondCounterHiRes() + settingsFileLockTimeoutMs });
    tryWaiting();
}

bool SettingsChangeQueue::attempt (const Change& change, bool lastTry)
{
    const ScopedSettingsLockTryOnly noWaiting;
    return change (lastTry);
}

void SettingsChangeQueue::flush()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    const juce::ScopedValueSetter<bool> nested (trying, true);

    // One wait in all: once the first change's wait is over, the others only try.
    const double deadlineMs = waiting.empty() ? 0.0 : waiting.front().deadlineMs;

    while (! waiting.empty())
    {
        const auto change = std::move (waiting.front().change);
        waiting.pop_front();

        if (juce::Time::getMillisecondCounterHiRes() < deadlineMs)
            change (true);
        else
            attempt (change, true);
    }
}

void SettingsChangeQueue::timerCallback()
{
    tryWaiting();
}

void SettingsChangeQueue::tryWaiting()
{
    // A change may open a notice, which can deliver messages: a nested call leaves the queue to
    // the outer one.
    if (trying)
        return;

    const juce::ScopedValueSetter<bool> nested (trying, true);

    while (! waiting.empty())
    {
        const auto change = waiting.front().change;
        const bool lastTry = juce::Time::getMillisecondCounterHiRes() >= waiting.front().deadlineMs;

        if (attempt (change, lastTry))
        {
            if (! isTimerRunning())
                startTimer (retryIntervalMs);

            return;
        }

        waiting.pop_front();
    }

    stopTimer();
}

#include "ui/frame/SarnivoEditor.h"

#include "core/ProcessRegistries.h"

std::atomic<uint32_t> lastTimerTickMs { 0 };

void SarnivoEditor::TimerThread::run()
{
    while (! threadShouldExit())
    {
        wait ((int) periodMs);

        if (threadShouldExit())
            return;

        // Clocks of other editors that refreshed in this or the last millisecond go first, so the
        // refreshes of several open editors spread over different milliseconds.
        const auto now = juce::Time::getMillisecondCounter();
        const auto last = lastTimerTickMs.load();

        if (last == now || last == now - 1)
            wait (2);

        if (threadShouldExit())
            return;

        juce::MessageManager::MessageBase::Ptr message (new TimerThreadMessage (editor));
        auto* typed = static_cast<TimerThreadMessage*> (message.get());

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->hasStopMessageBeenSent())
            message->post();

        // A refresh that takes longer than 500 ms is no longer waited for.
        for (int round = 0; round < 50 && ! threadShouldExit(); ++round)
            if (typed->handled.wait (10))
                break;

        if (threadShouldExit())
            return;

        lastTimerTickMs.exchange (juce::Time::getMillisecondCounter());
    }
}

void SarnivoEditor::TimerThreadMessage::messageCallback()
{
    bool live = false;
    {
        const RecursiveMutex::ScopedLock sl (liveEditorRegistryLock);

        if (liveEditorRegistry.count (editor) != 0)
        {
            live = true;
            ++editor->ticksInProgress;
        }
    }

    if (live)
    {
        editor->onTimerTick();

        const RecursiveMutex::ScopedLock sl (liveEditorRegistryLock);

        if (liveEditorRegistry.count (editor) != 0)
            --editor->ticksInProgress;
    }

    handled.signal();
}

//==============================================================================
void SarnivoEditor::stopTimerThread()
{
    timerThread.signalThreadShouldExit();
    timerThread.notify();

    // The clock looks at its exit flag at least every 10 ms; should it still not have ended after
    // five seconds, waiting on is safer than killing a thread that may hold a lock.
    if (! timerThread.waitForThreadToExit (5000))
        timerThread.waitForThreadToExit (-1);
}

void SarnivoEditor::restartTimerThread()
{
    stopTimerThread();
    timerThread.editor = this;
    timerThread.periodMs = getRefreshPeriodMs();
    timerThread.startThread();
}

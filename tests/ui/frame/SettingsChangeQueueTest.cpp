#include "support/TestEnvironment.h"
#include "ui/frame/SettingsChangeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace settingsqueuetest
{
/** Changes that are refused while the test holds a pretend lock, noting the order they were made
    in and whether two were ever made at once. */
class QueuedChanges
{
public:
    SettingsChangeQueue::Change change (int id)
    {
        return [this, id] (bool lastTry)
        {
            if (locked && ! lastTry)
                return true;

            const bool alone = ++making == 1;
            overlapped = overlapped || ! alone;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                made.push_back (lastTry && locked ? -id : id);
            }
            --making;
            return false;
        };
    }

    std::vector<int> madeSoFar()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return made;
    }

    static std::vector<int> inOrder (int first, int last)
    {
        std::vector<int> ids;

        for (int id = first; id <= last; ++id)
            ids.push_back (id);

        return ids;
    }

    std::atomic<bool> locked { false };
    std::atomic<bool> overlapped { false };

private:
    std::atomic<int> making { 0 };
    std::mutex mutex;
    std::vector<int> made;
};
} // namespace settingsqueuetest

using settingsqueuetest::QueuedChanges;

// A host may make and close the editor on a thread of its own while the queue's timer runs on the
// plug-in's message thread: changes asked from both are made once each, in order, one at a time.
TEST (SettingsChangeQueueTest, ChangesAskedFromTwoThreadsWhileTheLockIsTakenAreMadeOnceEachInOrder)
{
    QueuedChanges changes;
    SettingsChangeQueue queue;
    changes.locked = true;
    queue.submit (changes.change (1));
    ASSERT_EQ (queue.getNumWaiting(), 1u);

    constexpr int lastId = 40;
    std::thread host ([&]
    {
        for (int id = 2; id <= lastId; ++id)
        {
            queue.submit (changes.change (id));

            if (id == lastId / 2)
                changes.locked = false;

            juce::Thread::sleep (3);
        }
    });

    testenv::pumpMessagesUntil ([&] { return (int) changes.madeSoFar().size() >= lastId / 2; }, 3000);
    host.join();
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return queue.getNumWaiting() == 0; }, 3000));

    EXPECT_EQ (changes.madeSoFar(), QueuedChanges::inOrder (1, lastId));
    EXPECT_FALSE (changes.overlapped);
}

// The editor closes on a host's thread while the message thread's timer still tries the changes:
// the close makes each one once, after the try under way.
TEST (SettingsChangeQueueTest, ChangesStillWaitingAreMadeOnceWhenFlushedFromAnotherThreadWhileTheTimerTries)
{
    QueuedChanges changes;
    auto queue = std::make_unique<SettingsChangeQueue>();
    changes.locked = true;

    for (int id = 1; id <= 5; ++id)
        queue->submit (changes.change (id));

    std::atomic<bool> closed { false };
    std::thread host ([&]
    {
        juce::Thread::sleep (120);
        changes.locked = false;
        queue->flush();
        closed = true;
    });

    testenv::pumpMessagesUntil ([&] { return closed.load(); }, 3000);
    host.join();
    queue.reset();

    EXPECT_EQ (changes.madeSoFar(), QueuedChanges::inOrder (1, 5));
    EXPECT_FALSE (changes.overlapped);
}

// A change whose notice delivers messages can ask for another: that one is made after it, by the
// same round, not inside it.
TEST (SettingsChangeQueueTest, AChangeAskedFromWithinAChangeIsMadeAfterIt)
{
    QueuedChanges changes;
    SettingsChangeQueue queue;
    std::vector<int> order;

    queue.submit ([&] (bool)
    {
        order.push_back (1);
        queue.submit ([&] (bool) { order.push_back (3); return false; });
        order.push_back (2);
        return false;
    });

    EXPECT_EQ (order, QueuedChanges::inOrder (1, 3));
    EXPECT_EQ (queue.getNumWaiting(), 0u);
}

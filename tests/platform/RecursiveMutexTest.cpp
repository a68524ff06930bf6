/*
 * Takes the mutex three deep on one thread, expects a second thread to be refused meanwhile, and
 * expects it to be free after as many releases.
 */
#include "platform/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (RecursiveMutex, ReentersOnOneThreadAndExcludesOthers)
{
    RecursiveMutex mutex;
    // Starts as true, so the first check fails unless the other thread ran and was refused.
    std::atomic<bool> otherGotIt { true };

    {
        RecursiveMutex::ScopedLock outer (mutex);
        RecursiveMutex::ScopedLock inner (mutex); // the same thread again: no deadlock
        EXPECT_TRUE (mutex.tryLock());
        mutex.unlock();

        std::thread other ([&] {
            RecursiveMutex::ScopedTryLock attempt (mutex);
            otherGotIt = attempt.isLocked();
        });
        other.join();
    }
    EXPECT_FALSE (otherGotIt.load()) << "another thread took a held mutex";

    std::thread after ([&] {
        RecursiveMutex::ScopedTryLock attempt (mutex);
        otherGotIt = attempt.isLocked();
    });
    after.join();
    EXPECT_TRUE (otherGotIt.load()) << "the mutex stayed held after every scope released it";
}

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

// The zero-allocation checks of the audio path are only as good as this counter.
TEST (AllocationCounter, SeesAllocationsOnItsOwnThreadOnly)
{
    testenv::ScopedAllocationCounter counter;
    EXPECT_EQ (counter.count(), 0u);

    auto p = std::make_unique<int> (3);
    std::vector<double> v (100);
    EXPECT_EQ (counter.count(), 2u);

    std::thread ([] { std::vector<int> elsewhere (10); }).join();
    EXPECT_LE (counter.count(), 3u); // the thread object itself may allocate here; its body does not count
}

#pragma once

#include <cstddef>

namespace testenv
{
/** Counts the heap allocations made by the current thread while it is alive, through the test
    executable's own operator new. Used to prove that the audio path allocates nothing:

        ScopedAllocationCounter counter;
        engine.process (block);
        EXPECT_EQ (counter.count(), 0u);
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace testenv

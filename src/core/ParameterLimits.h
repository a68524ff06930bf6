#pragma once

#include <atomic>
#include <cstdint>

/** The ends of a parameter's range and of its visible range, as one set that any thread reads
    without a lock while one thread at a time re-ranges the parameter.

    A reader always gets a set that was stored as a whole. Ends taken from two different sets
    could describe no range at all (a minimum above the maximum, a span of zero that the mappings
    divide by) or let through a value that lies in neither range, so making each end atomic on its
    own would not be enough.

    Two slots: store() fills the slot that readers are not directed to, then directs them to it. A
    reader reads again only when its slot was filled anew while it read (two stores during one
    read), so it never waits for a writer and never takes a lock: the audio thread may read too.
    Stores must not overlap one another; Parameter re-ranges on one thread at a time (under its
    owner's lock, or on the message thread). Nothing allocates. */
class ParameterLimits
{
public:
    struct Values
    {
        double minimum = 0.0;
        double maximum = 1.0;
        double visibleMinimum = 0.0;
        double visibleMaximum = 1.0;
    };

    ParameterLimits() noexcept = default;

    ParameterLimits (const ParameterLimits&) = delete;
    ParameterLimits& operator= (const ParameterLimits&) = delete;

    Values load() const noexcept
    {
        for (;;)
        {
            const Slot& slot = slots[current.load (std::memory_order_acquire)];
            const uint32_t before = slot.version.load (std::memory_order_acquire);

            Values v;
            v.minimum = slot.minimum.load (std::memory_order_relaxed);
            v.maximum = slot.maximum.load (std::memory_order_relaxed);
            v.visibleMinimum = slot.visibleMinimum.load (std::memory_order_relaxed);
            v.visibleMaximum = slot.visibleMaximum.load (std::memory_order_relaxed);

            // Orders the loads above before the version check below: a value of a store that
            // had begun shows as a changed version.
            std::atomic_thread_fence (std::memory_order_acquire);

            if ((before & 1u) == 0 && slot.version.load (std::memory_order_relaxed) == before)
                return v;
        }
    }

    void store (const Values& v) noexcept
    {
        const uint32_t next = current.load (std::memory_order_relaxed) ^ 1u;
        Slot& slot = slots[next];
        const uint32_t version = slot.version.load (std::memory_order_relaxed);

        // An odd version marks the slot as being filled, before any of its values changes.
        slot.version.store (version + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        slot.minimum.store (v.minimum, std::memory_order_relaxed);
        slot.maximum.store (v.maximum, std::memory_order_relaxed);
        slot.visibleMinimum.store (v.visibleMinimum, std::memory_order_relaxed);
        slot.visibleMaximum.store (v.visibleMaximum, std::memory_order_relaxed);

        slot.version.store (version + 2, std::memory_order_release);
        current.store (next, std::memory_order_release);
    }

private:
    struct Slot
    {
        std::atomic<uint32_t> version { 0 }; // odd while the slot is being filled
        std::atomic<double> minimum { 0.0 }, maximum { 1.0 }, visibleMinimum { 0.0 }, visibleMaximum { 1.0 };
    };

    Slot slots[2];
    std::atomic<uint32_t> current { 0 };
};

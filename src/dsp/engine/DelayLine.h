#pragma once

#include "dsp/engine/SampleTypes.h"
#include "platform/AlignedBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

/** A fixed delay of `length` samples on sample type T: the engine's dry, base and alignment
    delays, the unprocessed half of the channel modes and the even phase of the half-band
    decimators.

    The ring is exchanged in place: each sample passing through swaps places with the entry at the
    position, so the entry there is the sample written `length` samples earlier. A length of 0
    passes samples unchanged.

    Only setLength allocates (at preparation); running, writing and reset allocate nothing and may
    run on the audio thread. Move-only.
*/
template <typename T>
class DelayLine
{
public:
    DelayLine() = default;

    /** Changes the delay, keeping the newest min (old, new) samples so that reading on continues
        the old delay without a gap: a line that grows puts zeros in front of the kept samples, one
        that shrinks drops its oldest. The same length again changes nothing (content and position
        stay). Returns false, and leaves the line as it was, when the memory cannot be had. */
    bool setLength (uint32_t newLength)
    {
        if (newLength == length)
            return true;

        AlignedBuffer<T, 16> fresh;

        if (newLength > 0 && ! fresh.allocate (roomFor (newLength)))
            return false;

        // Walk back from the newest old sample (the one before the position), filling the new
        // ring from its end.
        const uint32_t keep = std::min (newLength, length);
        uint32_t from = position;

        for (uint32_t k = 0; k < keep; ++k)
        {
            from = (from == 0 ? length : from) - 1;
            fresh[newLength - 1 - k] = storage[from];
        }

        storage = std::move (fresh);
        length = newLength;
        position = 0;
        return true;
    }

    uint32_t getLength() const noexcept { return length; }
    uint32_t getPosition() const noexcept { return position; }

    /** The samples come out delayed by the length, in place. */
    void process (T* samples, int count) noexcept
    {
        run (samples, count, [] (T& sample, T& entry) noexcept { std::swap (sample, entry); });
    }

    void process (SampleBlock<T>& block) noexcept { process (block.frames, block.count); }

    /** Stores the samples and advances, discarding what would come out: keeps a line fed while its
        output is not used. */
    void write (const T* samples, int count) noexcept
    {
        run (samples, count, [] (const T& sample, T& entry) noexcept { entry = sample; });
    }

    void write (const SampleBlock<T>& block) noexcept { write (block.frames, block.count); }

    /** True when every entry satisfies the predicate. */
    template <typename Predicate>
    bool allEntries (Predicate&& predicate) const noexcept
    {
        for (uint32_t i = 0; i < length; ++i)
            if (! predicate (storage[i]))
                return false;

        return true;
    }

    /** Every entry of the same signal at k times its level. */
    void scale (double k) noexcept
    {
        for (uint32_t i = 0; i < length; ++i)
            storage[i] = storage[i] * k;
    }

    /** Silence in every entry, position 0. */
    void reset() noexcept
    {
        storage.clear();
        position = 0;
    }

private:
    /** Entries allocated for a delay of n: rounded up to a multiple of 8. */
    static size_t roomFor (uint32_t n) noexcept { return ((size_t) n + 7u) & ~(size_t) 7u; }

    /** Visits the samples in order with the ring entries they meet, in runs up to the wrap. */
    template <typename Sample, typename Visit>
    void run (Sample* samples, int count, Visit&& visit) noexcept
    {
        if (length == 0 || count <= 0)
            return;

        T* const ring = storage.data();
        size_t done = 0;

        while (done < (size_t) count)
        {
            const size_t stretch = std::min ((size_t) count - done, (size_t) (length - position));
            T* entries = ring + position;
            Sample* chunk = samples + done;

            for (size_t i = 0; i < stretch; ++i)
                visit (chunk[i], entries[i]);

            position += (uint32_t) stretch;
            if (position == length)
                position = 0;

            done += stretch;
        }
    }

    AlignedBuffer<T, 16> storage;
    uint32_t length = 0;
    uint32_t position = 0; // the entry read and written next
};

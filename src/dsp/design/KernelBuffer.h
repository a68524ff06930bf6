#pragma once

#include "dsp/engine/FirSum.h"
#include "dsp/engine/SampleTypes.h"
#include "platform/AlignedBuffer.h"

#include <cstddef>
#include <cstdint>

/** An FIR kernel of doubles with its own input history, on sample type T (`double` or `S_Sample`).

    It serves as the "Live" correction kernel of each network slot and as the fixed kernels of the
    oversampling decimators. A tap multiplies both channels of an `S_Sample` alike.

    The history is newest-first: writing a sample decrements `position` and stores the sample
    there, so entry `position + k` of `historyHead` holds the sample k steps older. 32 spare entries
    lie in front of `historyHead`, so a whole block of up to 32 frames can be written below the
    position before the history is moved back up. `historyLength` (H) is at least the tap count.

    Memory: the taps are zero-padded to a multiple of 8 doubles, so tap loops read whole steps; the
    history holds 2H + 32 entries plus 8 zero entries at its end that those loops may read past the
    oldest sample. reserve() sizes both for the largest kernel a holder will see; from then on
    setTaps, copyFrom, copyHistoryFrom and process allocate nothing, so kernels can be handed over
    and run on the audio thread.

    A new KernelBuffer is empty: no taps, H = 0, a history of 32 zero entries. An empty kernel
    outputs zeros.
*/
template <typename T>
class KernelBuffer
{
public:
    KernelBuffer();

    KernelBuffer (const KernelBuffer&) = delete;
    KernelBuffer& operator= (const KernelBuffer&) = delete;

    /** Makes room for up to maxLength taps and a history length of up to maxHistoryLength,
        keeping the current taps, history and position. Allocates only when it grows. */
    void reserve (uint32_t maxLength, uint32_t maxHistoryLength);

    /** The taps from an array of `count` values, with history length `newHistoryLength` (raised to
        the tap count when smaller). When count is odd and the last value is exactly 0, that value
        is dropped. A change of history length starts a new zeroed history at position H; an equal
        one leaves history and position alone. */
    void setTaps (const double* taps, uint32_t count, uint32_t newHistoryLength);

    /** The kernel as a fixed filter of its own: taps as setTaps gives them, history length `count`,
        an empty history. */
    void init (const double* kernel, uint32_t count) { setTaps (kernel, count, count); }

    /** Takes over the other's taps. When the other's history length differs, the history becomes
        a new zeroed one of that length at position H; when it is equal, history and position are
        left alone, so a running filter continues on its own past input. */
    void copyFrom (const KernelBuffer& other);

    /** Takes over the other's history and position (and its history length), not its taps: the
        filter continues from exactly where the other one stands. */
    void copyHistoryFrom (const KernelBuffer& other);

    /** Zeroes the history and sets the position back to H. */
    void clearHistory() noexcept;

    /** The history of the same signal at k times its level. */
    void scaleHistory (double k) noexcept;

    /** Runs the kernel as a causal FIR over n samples in place, y[i] = sum over k of
        coefficients[k] x[i - k], the history carrying across calls. Any split of a signal into
        blocks gives the same output. */
    void process (T* samples, int n) noexcept;

    bool isEmpty() const noexcept { return length == 0; }

    //==============================================================================================
    // The steps of one block of process(), for filters that run their own loop over this history
    // and these taps (the oversampling filters): storeBlock, then any windows and sums, then
    // settleBlock. Nothing here allocates.

    /** Writes n <= 32 samples, every stride-th one of `samples`, below the position, the first
        (oldest) highest. The position stays where it is until settleBlock. */
    void storeBlock (const T* samples, uint32_t n, size_t stride = 1) noexcept
    {
        T* const below = historyHead + ((ptrdiff_t) position - 1);

        for (uint32_t i = 0; i < n; ++i)
            below[-(ptrdiff_t) i] = samples[i * stride];
    }

    /** The history as seen by the i-th sample of the stored block: entry k is the sample k steps
        older than that one. */
    const T* window (uint32_t i) const noexcept { return historyHead + ((ptrdiff_t) position - 1 - (ptrdiff_t) i); }

    /** The kernel applied to the windows of the first n samples of the stored block, rounded as
        a run (firSumRun): out[i x outStride] = sum over the taps of coefficients[k] x window (i)[k]. */
    void sumWindows (T* out, size_t outStride, uint32_t n) const noexcept
    {
        firSumRun (coefficients.data(), window (0), paddedLength (length), out, outStride, n);
    }

    /** The kernel applied to one window (firSum), for filters whose windows are not those of
        consecutive samples. A filter uses either this or sumWindows for all of its outputs. */
    T sumAt (const T* w) const noexcept { return firSum (coefficients.data(), w, paddedLength (length)); }

    /** Ends a stored block of n samples: the position moves below it, or, when the block reached
        into the spare entries, the newest H samples move back up to start at H. */
    void settleBlock (uint32_t n) noexcept;

    //==============================================================================================
    AlignedBuffer<double, 16> coefficients; // the taps, zero beyond `length` up to a multiple of 8
    T* historyHead = nullptr;               // history plus 32 entries
    AlignedBuffer<T, 16> history;
    uint32_t historyLength = 0;
    uint32_t position = 0;
    uint32_t length = 0;

    static constexpr uint32_t spareEntries = 32;

private:
    void growCoefficients (uint32_t minimumSize);
    void growHistory (uint32_t minimumSize);
    void startHistory (uint32_t newHistoryLength);

    // The whole used history region: spare entries, 2H entries and the zero tail.
    static size_t historyEntries (uint32_t h) noexcept { return 2 * (size_t) h + spareEntries + 8; }
    static uint32_t paddedLength (uint32_t n) noexcept { return (n + 7u) & ~7u; }
};

extern template class KernelBuffer<double>;
extern template class KernelBuffer<S_Sample>;

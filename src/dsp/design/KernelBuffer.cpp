/*
 * Holds the taps of a convolution kernel and the past input they are applied to. The history is
 * filled downwards: between blocks, position is the newest sample's offset from historyHead, and
 * it falls by each block's length until the window is copied back up. process must store a block,
 * sum its windows and then settle, in that order. The buffers are never replaced by smaller ones,
 * so after reserve, kernels within its limits do not allocate.
 */
#include "dsp/design/KernelBuffer.h"

#include <algorithm>
#include <cstddef>

template <typename T>
KernelBuffer<T>::KernelBuffer()
{
    startHistory (0);
}

template <typename T>
void KernelBuffer<T>::growCoefficients (uint32_t minimumSize)
{
    if (coefficients.size() >= minimumSize)
        return;

    AlignedBuffer<double, 16> grown (minimumSize);
    std::copy (coefficients.data(), coefficients.data() + paddedLength (length), grown.data());
    coefficients = std::move (grown);
}

template <typename T>
void KernelBuffer<T>::growHistory (uint32_t minimumSize)
{
    if (history.size() >= minimumSize)
        return;

    AlignedBuffer<T, 16> grown (minimumSize);

    if (! history.empty())
        std::copy (history.data(), history.data() + std::min (history.size(), historyEntries (historyLength)), grown.data());

    history = std::move (grown);
    // The head points into the buffer, so it must be set again whenever that is replaced; position
    // is an offset and stays valid.
    historyHead = history.data() + spareEntries;
}

template <typename T>
void KernelBuffer<T>::startHistory (uint32_t newHistoryLength)
{
    const size_t entries = historyEntries (newHistoryLength);
    growHistory ((uint32_t) entries);
    std::fill (history.data(), history.data() + entries, T());
    historyHead = history.data() + spareEntries;
    historyLength = newHistoryLength;
    position = newHistoryLength;
}

template <typename T>
void KernelBuffer<T>::reserve (uint32_t maxLength, uint32_t maxHistoryLength)
{
    growCoefficients (paddedLength (maxLength));
    growHistory ((uint32_t) historyEntries (std::max (maxHistoryLength, maxLength)));
}

template <typename T>
void KernelBuffer<T>::setTaps (const double* taps, uint32_t count, uint32_t newHistoryLength)
{
    // A zero last tap of an odd count adds nothing to the output: 5 taps ending in 0 are held as
    // 4.
    if (count % 2 == 1 && taps[count - 1] == 0.0)
        --count;

    growCoefficients (paddedLength (count));
    double* c = coefficients.data();

    if (count > 0)
        std::copy (taps, taps + count, c);

    // Clear what the old kernel left behind, so the padding up to a whole step stays zero.
    std::fill (c + count, c + paddedLength (std::max (count, length)), 0.0);
    // Set only now, because growing and clearing above still need the old length.
    length = count;

    newHistoryLength = std::max (newHistoryLength, count);

    // At an unchanged history length the past input and position stay, so the new taps carry on
    // over the same signal; otherwise the history restarts from zeros.
    if (newHistoryLength != historyLength)
        startHistory (newHistoryLength);
}

template <typename T>
void KernelBuffer<T>::copyFrom (const KernelBuffer& other)
{
    if (&other != this)
        setTaps (other.coefficients.data(), other.length, other.historyLength);
}

template <typename T>
void KernelBuffer<T>::copyHistoryFrom (const KernelBuffer& other)
{
    if (&other == this)
        return;

    if (other.historyLength != historyLength)
        startHistory (other.historyLength);

    std::copy (other.history.data(), other.history.data() + historyEntries (historyLength), history.data());
    position = other.position;
}

template <typename T>
void KernelBuffer<T>::clearHistory() noexcept
{
    std::fill (history.data(), history.data() + historyEntries (historyLength), T());
    position = historyLength;
}

template <typename T>
void KernelBuffer<T>::scaleHistory (double k) noexcept
{
    for (T* entry = history.data(), *end = history.data() + historyEntries (historyLength); entry != end; ++entry)
        *entry = *entry * k;
}

template <typename T>
void KernelBuffer<T>::process (T* samples, int n) noexcept
{
    // A long block runs as blocks of at most 32 frames: the same output as sample by sample.
    while (n > 0)
    {
        const uint32_t chunk = (uint32_t) std::min (n, (int) spareEntries);
        storeBlock (samples, chunk);
        sumWindows (samples, 1, chunk);

        settleBlock (chunk);
        samples += chunk;
        n -= (int) chunk;
    }
}

template <typename T>
void KernelBuffer<T>::settleBlock (uint32_t n) noexcept
{
    if (position >= n)
    {
        position -= n;
        return;
    }

    // With a history length of 100, blocks of 32 take position from 100 to 68, 36 and 4; the next
    // newest sample lies at -28, in the spare entries. The 100 entries from there end before 72,
    // so they do not overlap their destination, which begins at 100.
    const T* newest = historyHead + ((ptrdiff_t) position - (ptrdiff_t) n);
    std::copy (newest, newest + historyLength, historyHead + historyLength);
    position = historyLength;
}

template class KernelBuffer<double>;
template class KernelBuffer<S_Sample>;

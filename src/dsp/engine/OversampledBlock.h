#pragma once

#include "dsp/design/FilterSections.h"
#include "dsp/engine/SampleTypes.h"
#include "dsp/engine/SectionProcessing.h"

#include <algorithm>
#include <cstdint>

/** A block at `factor` (1 to 4) times its rate, held as `factor` sub-blocks of the host block's
    frame count n, so that the network's stages, which work on SampleBlocks, can run over it in
    order: stream sample s is frame s % n of sub-block s / n. Lives on the stack of the audio
    thread; nothing here allocates. */
template <typename T>
struct OversampledBlock
{
    static constexpr uint32_t maxFactor = 4;
    static constexpr int maxSamples = (int) maxFactor * SampleBlock<T>::maxFrames;

    SampleBlock<T> parts[maxFactor];
    uint32_t factor = 1;

    /** The block zero-stuffed: f x x[k] at stream position f k, zeros between. */
    void zeroStuff (const SampleBlock<T>& block, uint32_t f) noexcept
    {
        const int n = block.count;
        setShape (f, n);

        for (uint32_t j = 0; j < factor; ++j)
            std::fill (parts[j].frames, parts[j].frames + n, T());

        // Walks the stream positions f k by part and index, without a division per sample.
        uint32_t part = 0;
        int index = 0;

        for (int k = 0; k < n; ++k)
        {
            parts[part][index] = block[k] * (double) f;
            index += (int) factor;

            while (index >= n)
            {
                index -= n;
                ++part;
            }
        }
    }

    /** Every f-th sample of the stream from position 0 (the first of each group), added to the
        block's frames. */
    void addEveryFactorthTo (SampleBlock<T>& block) const noexcept
    {
        const int n = block.count;
        uint32_t part = 0;
        int index = 0;

        for (int k = 0; k < n; ++k)
        {
            block[k] = block[k] + parts[part][index];
            index += (int) factor;

            while (index >= n)
            {
                index -= n;
                ++part;
            }
        }
    }

    /** out[s] = stream[s] - other[s] for the whole stream; other and out are contiguous. */
    void subtractInto (T* out, const T* other) const noexcept
    {
        const int n = parts[0].count;

        for (uint32_t j = 0; j < factor; ++j)
            for (int i = 0; i < n; ++i)
                out[(int) j * n + i] = parts[j][i] - other[(int) j * n + i];
    }

    /** f x n samples of a contiguous stream. */
    void load (const T* stream, uint32_t f, int n) noexcept
    {
        setShape (f, n);

        for (uint32_t j = 0; j < f; ++j)
            std::copy (stream + j * (uint32_t) n, stream + (j + 1) * (uint32_t) n, parts[j].frames);
    }

    /** A copy of another stream of the same shape or smaller. */
    void load (const OversampledBlock& other) noexcept
    {
        setShape (other.factor, other.parts[0].count);

        for (uint32_t j = 0; j < factor; ++j)
            parts[j].copyFrom (other.parts[j]);
    }

    /** The stream into a contiguous buffer of factor x n samples. */
    void store (T* stream) const noexcept
    {
        for (uint32_t j = 0; j < factor; ++j)
            std::copy (parts[j].frames, parts[j].frames + parts[j].count, stream + j * (uint32_t) parts[j].count);
    }

    /** Runs a cascade over the whole stream, in order. */
    void filter (BiquadCascade<T>& cascade) noexcept
    {
        for (uint32_t j = 0; j < factor; ++j)
            processCascade (cascade, parts[j]);
    }

    void setShape (uint32_t f, int n) noexcept
    {
        factor = std::min (f, maxFactor);

        for (uint32_t j = 0; j < factor; ++j)
            parts[j].count = n;
    }
};

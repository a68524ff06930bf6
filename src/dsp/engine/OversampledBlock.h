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

    int frameCount() const noexcept { return parts[0].count; }
    int size() const noexcept { return (int) factor * parts[0].count; }

    T& at (int s) noexcept { return parts[s / parts[0].count][s % parts[0].count]; }
    const T& at (int s) const noexcept { return parts[s / parts[0].count][s % parts[0].count]; }

    /** The block zero-stuffed: f x x[k] at stream position f k, zeros between. */
    void zeroStuff (const SampleBlock<T>& block, uint32_t f) noexcept
    {
        setShape (f, block.count);

        for (uint32_t j = 0; j < f; ++j)
            std::fill (parts[j].frames, parts[j].frames + block.count, T());

        for (int k = 0; k < block.count; ++k)
            at ((int) f * k) = block[k] * (double) f;
    }

    /** f x n samples of a contiguous stream. */
    void load (const T* stream, uint32_t f, int n) noexcept
    {
        setShape (f, n);

        for (uint32_t j = 0; j < f; ++j)
            std::copy (stream + j * (uint32_t) n, stream + (j + 1) * (uint32_t) n, parts[j].frames);
    }

    /** The stream into a contiguous buffer of size() samples. */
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

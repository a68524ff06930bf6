#include "dsp/design/LiveEngine.h"
#include "dsp/engine/SectionProcessing.h"

#include <algorithm>

/*  The "Live" path on the audio thread: one network slot over a block at the host rate. */

namespace
{
constexpr uint32_t maxFactor = 4;

/** A block at `factor` times its rate, held as `factor` sub-blocks of the block's frame count:
    sample s of the stream is frame s % n of sub-block s / n. */
template <typename T>
struct OversampledBlock
{
    SampleBlock<T> parts[maxFactor];

    /** The block zero-stuffed: factor x x[k] at stream position factor k, zeros between. */
    void zeroStuff (const SampleBlock<T>& block, uint32_t factor) noexcept
    {
        const int n = block.count;

        for (uint32_t j = 0; j < factor; ++j)
        {
            parts[j].count = n;
            std::fill (parts[j].frames, parts[j].frames + n, T());
        }

        for (int k = 0; k < n; ++k)
        {
            const int s = (int) factor * k;
            parts[s / n][s % n] = block[k] * (double) factor;
        }
    }

    /** The sample at stream position s. */
    const T& at (int s) const noexcept { return parts[s / parts[0].count][s % parts[0].count]; }

    /** Runs a cascade over the whole stream, in order. */
    void filter (BiquadCascade<T>& cascade, uint32_t factor) noexcept
    {
        for (uint32_t j = 0; j < factor; ++j)
            processCascade (cascade, parts[j]);
    }
};
} // namespace

template <typename T>
void LiveEngine<T>::processNetwork (EQFilterNetwork<T>& network, KernelBuffer<T>& kernel, SampleBlock<T>& block) noexcept
{
    network.processLag (block);

    // Decided before the bands run: with neither saturation stage active the path is linear.
    const auto& saturation = network.saturation;
    const bool outputStageOn = saturation.outputModel != saturationLinear;
    const bool linear = ! saturation.eqSaturationOn && ! outputStageOn;

    SampleBlock<T> feed;
    bool feedMade = false;
    network.processBands (block, feed, feedMade);

    kernel.process (block.frames, block.count);

    if (! linear && block.count > 0)
    {
        if (factor <= 1)
        {
            if (outputStageOn)
                network.processOutStage (block);

            network.processEqSaturation (block, feed, feedMade);
        }
        else
        {
            addOversampledSaturation (network, block, feed, feedMade);
        }
    }

    network.processFilters (block);
}

template <typename T>
void LiveEngine<T>::addOversampledSaturation (EQFilterNetwork<T>& network,
                                              SampleBlock<T>& block,
                                              const SampleBlock<T>& feed,
                                              bool feedMade) noexcept
{
    const uint32_t f = std::min (factor, maxFactor);
    const bool outputStageOn = network.saturation.outputModel != saturationLinear;

    // W: what the stages add at the oversampled rate.
    OversampledBlock<T> added;
    OversampledBlock<T> feedStream;

    if (feedMade)
    {
        feedStream.zeroStuff (feed, f);
        feedStream.filter (feedFilter, f);
    }

    if (! outputStageOn && feedMade)
    {
        // Only the EQ saturation works: its residue alone, added to silence.
        for (uint32_t j = 0; j < f; ++j)
        {
            auto& part = added.parts[j];
            part.count = block.count;
            std::fill (part.frames, part.frames + part.count, T());
            network.processEqSaturation (part, feedStream.parts[j], true);
        }
    }
    else
    {
        OversampledBlock<T> upsampled;
        upsampled.zeroStuff (block, f);
        upsampled.filter (upFilter, f);

        for (uint32_t j = 0; j < f; ++j)
            added.parts[j].copyFrom (upsampled.parts[j]);

        if (outputStageOn)
            for (uint32_t j = 0; j < f; ++j)
                network.processOutStage (added.parts[j]);

        if (feedMade)
            for (uint32_t j = 0; j < f; ++j)
                network.processEqSaturation (added.parts[j], feedStream.parts[j], true);

        // The residual of the stages: exactly zero where they changed nothing.
        for (uint32_t j = 0; j < f; ++j)
            for (int i = 0; i < block.count; ++i)
                added.parts[j][i] = added.parts[j][i] - upsampled.parts[j][i];
    }

    added.filter (downFilter, f);

    for (int k = 0; k < block.count; ++k)
        block[k] = block[k] + added.at ((int) f * k);
}

template void LiveEngine<double>::processNetwork (EQFilterNetwork<double>&, KernelBuffer<double>&, SampleBlock<double>&) noexcept;
template void LiveEngine<S_Sample>::processNetwork (EQFilterNetwork<S_Sample>&, KernelBuffer<S_Sample>&, SampleBlock<S_Sample>&) noexcept;
template void LiveEngine<double>::addOversampledSaturation (EQFilterNetwork<double>&, SampleBlock<double>&, const SampleBlock<double>&, bool) noexcept;
template void LiveEngine<S_Sample>::addOversampledSaturation (EQFilterNetwork<S_Sample>&, SampleBlock<S_Sample>&, const SampleBlock<S_Sample>&, bool) noexcept;

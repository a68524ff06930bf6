#pragma once

#include "dsp/engine/SampleTypes.h"

#include <cstdint>

/** Runs a switch fade of the given length over the block: for each frame the weight
    r = position / length, taken before the position moves, mixes block = r * block + (1 - r) * other;
    then the position steps one frame towards its target, the length when towardsBlock, else 0.
    A reversal in mid-fade simply continues from where the position stands. */
template <typename T>
inline void runSwitchFade (SampleBlock<T>& block,
                           const SampleBlock<T>& other,
                           uint32_t length,
                           uint32_t& position,
                           bool towardsBlock) noexcept
{
    uint32_t p = position;
    const double l = (double) length;

    for (int i = 0; i < block.count; ++i)
    {
        const double r = (double) p / l;
        block[i] = block[i] * r + other[i] * (1.0 - r);

        if (towardsBlock)
        {
            if (p < length)
                ++p;
        }
        else if (p > 0)
        {
            --p;
        }
    }

    position = p;
}

#pragma once

#include "dsp/design/OperatingLimits.h"
#include "dsp/engine/SampleTypes.h"
#include "dsp/engine/SaturationMath.h"

#include <cmath>

/*  What the engine checks its signals against (operatingLimits): a sample that is not a number or
    lies beyond the runaway level is a fault, and no output sample passes the ceiling. */

inline bool isSoundSample (double x) noexcept
{
    return std::abs (x) <= operatingLimits::runawayLevel; // false for a NaN
}

inline bool isSoundSample (S_Sample x) noexcept
{
    return isSoundSample (x.left()) && isSoundSample (x.right());
}

/** True when none of the n samples is a fault. */
template <typename T>
bool allSound (const T* samples, int n) noexcept
{
    bool sound = true;

    for (int i = 0; i < n; ++i)
        sound &= isSoundSample (samples[i]);

    return sound;
}

/** Every sample of the block limited to +-outputCeiling. */
template <typename T>
void limitToCeiling (SampleBlock<T>& block) noexcept
{
    for (auto& x : block)
        x = limitedTo (x, -operatingLimits::outputCeiling, operatingLimits::outputCeiling);
}

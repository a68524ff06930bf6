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
inline bool allSound (const double* samples, int n) noexcept
{
    bool sound = true;

    for (int i = 0; i < n; ++i)
        sound &= isSoundSample (samples[i]);

    return sound;
}

inline bool allSound (const S_Sample* samples, int n) noexcept
{
#if FERROWIN_SAMPLE_SSE2
    // Both channels per compare; the ordered compare is false for a NaN.
    const __m128d level = _mm_set1_pd (operatingLimits::runawayLevel);
    __m128d sound = _mm_castsi128_pd (_mm_set1_epi32 (-1));

    for (int i = 0; i < n; ++i)
        sound = _mm_and_pd (sound, _mm_cmple_pd (absOf (samples[i]).v, level));

    return _mm_movemask_pd (sound) == 3;
#else
    return allSound (reinterpret_cast<const double*> (samples), 2 * n);
#endif
}

/** Every sample of the block limited to +-outputCeiling. */
template <typename T>
void limitToCeiling (SampleBlock<T>& block) noexcept
{
    for (auto& x : block)
        x = limitedTo (x, -operatingLimits::outputCeiling, operatingLimits::outputCeiling);
}

#pragma once

#include "dsp/engine/SampleTypes.h"

#include <cstdint>

/** The tap loop of every FIR filter of the engine: sum over k < count of taps[k] x window[k].

    `count` is a multiple of 8 (kernels are zero-padded to whole steps, so the loop needs no tail);
    `taps` is 16-byte aligned, `window` need not be. Eight taps per step into eight partial sums,
    added in the same order for both sample types, so that each channel of an S_Sample gets exactly
    the result of the double version on that channel alone. On x86 the double version keeps the
    eight sums as four SSE2 pairs. */
template <typename T>
inline T firSum (const double* taps, const T* window, uint32_t count) noexcept
{
    T s0 {}, s1 {}, s2 {}, s3 {}, s4 {}, s5 {}, s6 {}, s7 {};

    for (uint32_t k = 0; k < count; k += 8)
    {
        s0 += window[k] * taps[k];
        s1 += window[k + 1] * taps[k + 1];
        s2 += window[k + 2] * taps[k + 2];
        s3 += window[k + 3] * taps[k + 3];
        s4 += window[k + 4] * taps[k + 4];
        s5 += window[k + 5] * taps[k + 5];
        s6 += window[k + 6] * taps[k + 6];
        s7 += window[k + 7] * taps[k + 7];
    }

    return ((s0 + s2) + (s4 + s6)) + ((s1 + s3) + (s5 + s7));
}

#if FERROWIN_SAMPLE_SSE2
template <>
inline double firSum<double> (const double* taps, const double* window, uint32_t count) noexcept
{
    // Pair j holds the partial sums of taps 2j and 2j + 1 of each step: the same sums as above.
    __m128d p0 = _mm_setzero_pd(), p1 = _mm_setzero_pd(), p2 = _mm_setzero_pd(), p3 = _mm_setzero_pd();

    for (uint32_t k = 0; k < count; k += 8)
    {
        p0 = _mm_add_pd (p0, _mm_mul_pd (_mm_loadu_pd (window + k), _mm_load_pd (taps + k)));
        p1 = _mm_add_pd (p1, _mm_mul_pd (_mm_loadu_pd (window + k + 2), _mm_load_pd (taps + k + 2)));
        p2 = _mm_add_pd (p2, _mm_mul_pd (_mm_loadu_pd (window + k + 4), _mm_load_pd (taps + k + 4)));
        p3 = _mm_add_pd (p3, _mm_mul_pd (_mm_loadu_pd (window + k + 6), _mm_load_pd (taps + k + 6)));
    }

    const __m128d sum = _mm_add_pd (_mm_add_pd (p0, p1), _mm_add_pd (p2, p3));
    return _mm_cvtsd_f64 (sum) + _mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum));
}
#endif

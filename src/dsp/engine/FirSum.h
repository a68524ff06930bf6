#pragma once

#include "dsp/engine/SampleTypes.h"

#include <cstdint>

/*  The tap loop of every FIR filter of the engine: sum over k < count of taps[k] x window[k],
    on both sample types.

    `count` is a multiple of 8 (kernels are zero-padded to whole steps, so the loops need no tail);
    `taps` is 16-byte aligned, `window` need not be. A tap multiplies both channels of an S_Sample
    alike, and each channel's result is bit-identical to the double form's on that channel alone.

    Two forms exist. The portable one runs eight taps per step into eight partial sums (four SSE2
    pairs for double on x86). Where the processor has AVX2 and fused multiply-adds, a wide form
    runs sixteen taps per step in 256-bit vectors: the stereo engine then does four channel-taps
    per instruction instead of one. The wide form rounds differently (fused multiply-adds), so the
    choice is made once, when the library loads, and holds for every filter of the process.
*/

/** One form of the tap loop, for both sample types. */
struct FirSumForm
{
    double (*mono) (const double* taps, const double* window, uint32_t count) noexcept;
    S_Sample (*stereo) (const double* taps, const S_Sample* window, uint32_t count) noexcept;

    /** The form every machine runs. */
    static const FirSumForm portable;

    /** The AVX2 and FMA form, or nullptr where the processor (or the build) lacks it. */
    static const FirSumForm* wide() noexcept;

    /** The form in use: wide() where available, otherwise portable. */
    static const FirSumForm& chosen() noexcept { return *current; }

private:
    static const FirSumForm* current;
    friend struct FirSumChoice;
};

inline double firSum (const double* taps, const double* window, uint32_t count) noexcept
{
    return FirSumForm::chosen().mono (taps, window, count);
}

inline S_Sample firSum (const double* taps, const S_Sample* window, uint32_t count) noexcept
{
    return FirSumForm::chosen().stereo (taps, window, count);
}

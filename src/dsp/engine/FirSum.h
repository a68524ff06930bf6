#pragma once

#include "dsp/engine/SampleTypes.h"
#include "platform/InstructionForms.h"

#include <cstddef>
#include <cstdint>

/*  The tap loops of every FIR filter of the engine: sum over k < count of taps[k] x window[k],
    on both sample types.

    `count` is a multiple of 8 (kernels are zero-padded to whole steps, so the loops need no tail);
    `taps` is 16-byte aligned, `window` need not be. A tap multiplies both channels of an S_Sample
    alike, and each channel's result is bit-identical to the double form's on that channel alone.

    Two loops: firSum for one window anywhere, and firSumRun for the windows of consecutive
    samples of a newest-first history (each one entry below the one before), as interpolators,
    decimators and the correction kernel compute them block by block. A run shares its loads
    between neighbouring windows. The two may round differently: a filter uses one of them for all
    of its outputs, so that any split of its signal into blocks gives the same output.

    Two forms exist. The portable one runs eight taps per step into eight partial sums (four SSE2
    pairs for double on x86); its run is its single loop repeated. In the wide instruction form
    (platform/InstructionForms.h: AVX2 with fused multiply-adds) the loops use 256-bit vectors:
    the stereo engine then does four channel-taps per instruction instead of one. The wide form
    rounds differently (fused multiply-adds); like every other loop of the engine it runs where
    that form was chosen at load. Where AVX-512 runs at full clock, the wide form's runs use
    512-bit vectors for the same sums (eight stereo channel-taps per instruction).
*/

/** One form of the tap loops, for both sample types. */
struct FirSumForm
{
    double (*mono) (const double* taps, const double* window, uint32_t count) noexcept;
    S_Sample (*stereo) (const double* taps, const S_Sample* window, uint32_t count) noexcept;

    /** out[j x outStride] = the sum over window - j, for j < n. */
    void (*monoRun) (const double* taps, const double* window, uint32_t count, double* out, size_t outStride, uint32_t n) noexcept;
    void (*stereoRun) (const double* taps, const S_Sample* window, uint32_t count, S_Sample* out, size_t outStride, uint32_t n) noexcept;

    /** The form every machine runs. */
    static const FirSumForm portable;

    /** The wide form (AVX2 and FMA) on 256-bit vectors, or nullptr where the processor (or the
        build) lacks it. */
    static const FirSumForm* wide256() noexcept;

    /** The same sums on 512-bit vectors where wide512Available(), else nullptr. Every result
        equals wide256()'s bit for bit. */
    static const FirSumForm* wide512() noexcept;

    /** The wide form as this processor runs it (wide512() where available, else wide256()), or
        nullptr. */
    static const FirSumForm* wide() noexcept;

    /** The form in use: the wide one where that instruction form was chosen, otherwise portable. */
    static const FirSumForm& chosen() noexcept
    {
#if FERROWIN_WIDE_FORM
        if (wideFormChosen())
            return wide512Chosen() ? wide512Form : wide256Form;
#endif
        return portable;
    }

#if FERROWIN_WIDE_FORM
private:
    static const FirSumForm wide256Form, wide512Form;
#endif
};

inline double firSum (const double* taps, const double* window, uint32_t count) noexcept
{
    return FirSumForm::chosen().mono (taps, window, count);
}

inline S_Sample firSum (const double* taps, const S_Sample* window, uint32_t count) noexcept
{
    return FirSumForm::chosen().stereo (taps, window, count);
}

/** out[j x outStride] = firSum over (window - j), j < n, rounded as a run: the windows of n
    consecutive samples of a newest-first history, `window` the oldest sample's. Every window
    must be readable (count entries from window - n + 1 up). */
inline void firSumRun (const double* taps, const double* window, uint32_t count, double* out, size_t outStride, uint32_t n) noexcept
{
    FirSumForm::chosen().monoRun (taps, window, count, out, outStride, n);
}

inline void firSumRun (const double* taps, const S_Sample* window, uint32_t count, S_Sample* out, size_t outStride, uint32_t n) noexcept
{
    FirSumForm::chosen().stereoRun (taps, window, count, out, outStride, n);
}

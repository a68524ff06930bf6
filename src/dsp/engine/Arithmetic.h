#pragma once

#include "dsp/engine/SampleTypes.h"
#include "platform/InstructionForms.h"

#include <cmath>

#if FERROWIN_WIDE_FORM
 #include <immintrin.h>
#endif

/*  How the engine rounds a product that is added to a sum, in each of the two instruction forms
    (platform/InstructionForms.h). Filters and shaping functions take the arithmetic as a template
    argument and write multiplyAdd (a, b, c) for a b + c wherever the fused form is worth having:

    - PlainArithmetic, the portable form: the product, then the sum, each rounded. Exactly the
      plain expression a * b + c.
    - FusedArithmetic, the wide form: one fused multiply-add, rounded once.

    Everything else (products alone, sums alone) is the same in both. On S_Sample both channels
    are computed alike, so a channel's result equals the double form's bit for bit in either. */

/** Which compilation of the engine's loops an arithmetic stands for, for the few loops whose
    best shape depends on the registers the form has (16 vectors, or 32 on AVX-512). */
enum class LoopForm
{
    portable,
    avx2,
    avx512
};

struct PlainArithmetic
{
    static constexpr LoopForm loopForm = LoopForm::portable;

    static double multiplyAdd (double a, double b, double c) noexcept { return a * b + c; }
    static S_Sample multiplyAdd (S_Sample a, double b, S_Sample c) noexcept { return a * b + c; }
    static S_Sample multiplyAdd (S_Sample a, S_Sample b, S_Sample c) noexcept { return a * b + c; }

    /** Both square roots at once where one instruction can take them (mono on SSE2); exact, so
        every form gives the same roots. */
    static void squareRoots (double& a, double& b) noexcept
    {
#if FERROWIN_SAMPLE_SSE2
        const __m128d roots = _mm_sqrt_pd (_mm_set_pd (b, a));
        a = _mm_cvtsd_f64 (roots);
        b = _mm_cvtsd_f64 (_mm_unpackhi_pd (roots, roots));
#else
        a = std::sqrt (a);
        b = std::sqrt (b);
#endif
    }

    static void squareRoots (S_Sample& a, S_Sample& b) noexcept
    {
#if FERROWIN_SAMPLE_SSE2
        a = S_Sample (_mm_sqrt_pd (a.v));
        b = S_Sample (_mm_sqrt_pd (b.v));
#else
        squareRoots (a.v[0], a.v[1]);
        squareRoots (b.v[0], b.v[1]);
#endif
    }
};

#if FERROWIN_WIDE_FORM
struct FusedArithmetic
{
    static constexpr LoopForm loopForm = LoopForm::avx2;

    FERROWIN_WIDE_TARGET static double multiplyAdd (double a, double b, double c) noexcept { return std::fma (a, b, c); }

    FERROWIN_WIDE_TARGET static S_Sample multiplyAdd (S_Sample a, double b, S_Sample c) noexcept
    {
        return S_Sample (_mm_fmadd_pd (a.v, _mm_set1_pd (b), c.v));
    }

    FERROWIN_WIDE_TARGET static S_Sample multiplyAdd (S_Sample a, S_Sample b, S_Sample c) noexcept
    {
        return S_Sample (_mm_fmadd_pd (a.v, b.v, c.v));
    }

    static void squareRoots (double& a, double& b) noexcept { PlainArithmetic::squareRoots (a, b); }

    /** Both stereo roots in one 256-bit instruction: the square-root unit takes four lanes in
        the time of two, and the saturation stages wait on it. */
    FERROWIN_WIDE_TARGET static void squareRoots (S_Sample& a, S_Sample& b) noexcept
    {
        const __m256d roots = _mm256_sqrt_pd (_mm256_set_m128d (b.v, a.v));
        a = S_Sample (_mm256_castpd256_pd128 (roots));
        b = S_Sample (_mm256_extractf128_pd (roots, 1));
    }
};

/** The same arithmetic, in the loops compiled for AVX-512's 32 registers. */
struct FusedArithmetic512 : FusedArithmetic
{
    static constexpr LoopForm loopForm = LoopForm::avx512;
};
#endif

// Where the loop nests are compiled flattened in the wide form (GCC). A tree that only looks for
// data races (the thread sanitizer's) may leave them out: flattened, one file's nests cost its
// compiler minutes, and the portable form runs the same code on the same threads.
#ifndef FERROWIN_FLATTENED_FORMS
 #if FERROWIN_WIDE_FORM && ! defined (__clang__)
  #define FERROWIN_FLATTENED_FORMS 1
 #else
  #define FERROWIN_FLATTENED_FORMS 0
 #endif
#endif

#if FERROWIN_FLATTENED_FORMS
namespace instructionFormDetail
{
/** The body in the wide form: compiled for AVX2 and FMA with everything it calls inlined, so the
    whole loop nest is wide code. Reached only when that form was chosen. */
template <typename Body>
FERROWIN_WIDE_TARGET __attribute__ ((flatten)) void runWide (Body& body) noexcept
{
    body (FusedArithmetic());
}

/** The same on AVX-512 machines: the same instructions and results, in the 32 registers of
    AVX-512 (vectors of up to 256 bits), so the long per-frame loops keep their state out of
    memory. */
template <typename Body>
__attribute__ ((target ("avx2,fma,avx512f,avx512vl,prefer-vector-width=256"), flatten)) void runWide512 (Body& body) noexcept
{
    body (FusedArithmetic512());
}
} // namespace instructionFormDetail
#endif

/** Runs body (arithmetic) with the arithmetic of the form chosen at load: a PlainArithmetic, or a
    FusedArithmetic in code compiled for the wide form. The body is a generic lambda that passes
    decltype (arithmetic) on to the templates it calls.

    Use it only in the library's own source files (compiled with -ffp-contract=off): a header
    inline that reaches it from other code would compile the wide body under other rules. */
template <typename Body>
inline void runInChosenForm (Body&& body) noexcept
{
    // Clang's flatten inlines only the calls written in the function itself, which would leave
    // the loops beneath in the portable form calling fused multiply-adds one by one: a Clang
    // build runs these loops in the portable form (its FIR tap loops still run wide).
#if FERROWIN_FLATTENED_FORMS
    if (wideFormChosen())
    {
        if (wide512Chosen())
            instructionFormDetail::runWide512 (body);
        else
            instructionFormDetail::runWide (body);

        return;
    }
#endif

    body (PlainArithmetic());
}

#include "dsp/engine/FirSum.h"

#if FERROWIN_WIDE_FORM
 #include <immintrin.h>
#endif

namespace
{
//==================================================================================================
// Portable: eight partial sums s0 ... s7 (s_j over the taps k = j mod 8), added as
// ((s0 + s2) + (s4 + s6)) + ((s1 + s3) + (s5 + s7)).

template <typename T>
T portableSum (const double* taps, const T* window, uint32_t count) noexcept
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

double portableMono (const double* taps, const double* window, uint32_t count) noexcept
{
#if FERROWIN_SAMPLE_SSE2
    // Pair j holds s_2j and s_2j+1: the same sums, added in the same order.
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
#else
    return portableSum (taps, window, count);
#endif
}

S_Sample portableStereo (const double* taps, const S_Sample* window, uint32_t count) noexcept
{
#if FERROWIN_SAMPLE_SSE2
    // The same sums in the same order, with the taps loaded two at a time and spread to both
    // channels by one shuffle each, and pointers that step instead of indices the compiler
    // recomputes for every tap.
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    const double* t = taps;
    const S_Sample* w = window;

    for (const double* const end = taps + count; t != end; t += 8, w += 8)
    {
        const __m128d t01 = _mm_load_pd (t), t23 = _mm_load_pd (t + 2), t45 = _mm_load_pd (t + 4), t67 = _mm_load_pd (t + 6);
        s0 = _mm_add_pd (s0, _mm_mul_pd (w[0].v, _mm_unpacklo_pd (t01, t01)));
        s1 = _mm_add_pd (s1, _mm_mul_pd (w[1].v, _mm_unpackhi_pd (t01, t01)));
        s2 = _mm_add_pd (s2, _mm_mul_pd (w[2].v, _mm_unpacklo_pd (t23, t23)));
        s3 = _mm_add_pd (s3, _mm_mul_pd (w[3].v, _mm_unpackhi_pd (t23, t23)));
        s4 = _mm_add_pd (s4, _mm_mul_pd (w[4].v, _mm_unpacklo_pd (t45, t45)));
        s5 = _mm_add_pd (s5, _mm_mul_pd (w[5].v, _mm_unpackhi_pd (t45, t45)));
        s6 = _mm_add_pd (s6, _mm_mul_pd (w[6].v, _mm_unpacklo_pd (t67, t67)));
        s7 = _mm_add_pd (s7, _mm_mul_pd (w[7].v, _mm_unpackhi_pd (t67, t67)));
    }

    return S_Sample (_mm_add_pd (_mm_add_pd (_mm_add_pd (s0, s2), _mm_add_pd (s4, s6)), _mm_add_pd (_mm_add_pd (s1, s3), _mm_add_pd (s5, s7))));
#else
    return portableSum (taps, window, count);
#endif
}

template <typename T, T (*sum) (const double*, const T*, uint32_t) noexcept>
void portableRun (const double* taps, const T* window, uint32_t count, T* out, size_t outStride, uint32_t n) noexcept
{
    for (uint32_t j = 0; j < n; ++j)
        out[j * outStride] = sum (taps, window - j, count);
}

#if FERROWIN_SAMPLE_SSE2
/** Stereo runs four windows at a time: each pass over the taps gathers two of the eight partial
    sums (s_2p and s_2p+1) of all four, so a tap pair is loaded and spread to both channels once
    for four windows, and eight accumulators stay in registers. Every partial sum still adds its
    taps in order: the results equal portableStereo's bit for bit. */
void portableStereoRun (const double* taps, const S_Sample* window, uint32_t count, S_Sample* out, size_t outStride, uint32_t n) noexcept
{
    uint32_t j = 0;

    for (; j + 4 <= n; j += 4)
    {
        __m128d sums[4][8];

        for (uint32_t p = 0; p < 8; p += 2)
        {
            __m128d even[4], odd[4];

            for (int q = 0; q < 4; ++q)
                even[q] = odd[q] = _mm_setzero_pd();

            for (uint32_t k = p; k < count; k += 8)
            {
                const __m128d t = _mm_load_pd (taps + k);
                const __m128d evenTap = _mm_unpacklo_pd (t, t), oddTap = _mm_unpackhi_pd (t, t);

                for (int q = 0; q < 4; ++q)
                {
                    const S_Sample* const w = window - j - q + k;
                    even[q] = _mm_add_pd (even[q], _mm_mul_pd (w[0].v, evenTap));
                    odd[q] = _mm_add_pd (odd[q], _mm_mul_pd (w[1].v, oddTap));
                }
            }

            for (int q = 0; q < 4; ++q)
            {
                sums[q][p] = even[q];
                sums[q][p + 1] = odd[q];
            }
        }

        for (int q = 0; q < 4; ++q)
        {
            const __m128d* const s = sums[q];
            out[(j + (uint32_t) q) * outStride] = S_Sample (_mm_add_pd (_mm_add_pd (_mm_add_pd (s[0], s[2]), _mm_add_pd (s[4], s[6])),
                                                                        _mm_add_pd (_mm_add_pd (s[1], s[3]), _mm_add_pd (s[5], s[7]))));
        }
    }

    for (; j < n; ++j)
        out[j * outStride] = portableStereo (taps, window - j, count);
}
#else
void portableStereoRun (const double* taps, const S_Sample* window, uint32_t count, S_Sample* out, size_t outStride, uint32_t n) noexcept
{
    portableRun<S_Sample, portableStereo> (taps, window, count, out, outStride, n);
}
#endif

//==================================================================================================
// Wide, one window: sixteen partial sums s0 ... s15 by fused multiply-adds (s_j over the taps
// k = j mod 16; a last half step of 8 taps goes to s0 ... s7), added as
//   [((s0 + s4) + (s8 + s12)) + ((s2 + s6) + (s10 + s14))]
//     + [((s1 + s5) + (s9 + s13)) + ((s3 + s7) + (s11 + s15))].
// Both sample types keep this order, so a stereo channel equals the mono result bit for bit.

#if FERROWIN_WIDE_FORM
FERROWIN_WIDE_TARGET double wideMono (const double* taps, const double* window, uint32_t count) noexcept
{
    // Vector m holds s_4m ... s_4m+3.
    __m256d v0 = _mm256_setzero_pd(), v1 = _mm256_setzero_pd(), v2 = _mm256_setzero_pd(), v3 = _mm256_setzero_pd();
    uint32_t k = 0;

    for (; k + 16 <= count; k += 16)
    {
        v0 = _mm256_fmadd_pd (_mm256_loadu_pd (window + k), _mm256_loadu_pd (taps + k), v0);
        v1 = _mm256_fmadd_pd (_mm256_loadu_pd (window + k + 4), _mm256_loadu_pd (taps + k + 4), v1);
        v2 = _mm256_fmadd_pd (_mm256_loadu_pd (window + k + 8), _mm256_loadu_pd (taps + k + 8), v2);
        v3 = _mm256_fmadd_pd (_mm256_loadu_pd (window + k + 12), _mm256_loadu_pd (taps + k + 12), v3);
    }

    if (k < count)
    {
        v0 = _mm256_fmadd_pd (_mm256_loadu_pd (window + k), _mm256_loadu_pd (taps + k), v0);
        v1 = _mm256_fmadd_pd (_mm256_loadu_pd (window + k + 4), _mm256_loadu_pd (taps + k + 4), v1);
    }

    // Lanes j = 0 ... 3: (s_j + s_j+4) + (s_j+8 + s_j+12).
    const __m256d c = _mm256_add_pd (_mm256_add_pd (v0, v1), _mm256_add_pd (v2, v3));
    const __m128d pair = _mm_add_pd (_mm256_castpd256_pd128 (c), _mm256_extractf128_pd (c, 1));
    return _mm_cvtsd_f64 (pair) + _mm_cvtsd_f64 (_mm_unpackhi_pd (pair, pair));
}

/** Taps k and k + 1 as (t_k, t_k, t_k+1, t_k+1). */
FERROWIN_WIDE_TARGET inline __m256d tapPairAt (const double* taps, uint32_t k) noexcept
{
    return _mm256_permute_pd (_mm256_broadcast_pd (reinterpret_cast<const __m128d*> (taps + k)), 0b1100);
}

FERROWIN_WIDE_TARGET S_Sample wideStereo (const double* taps, const S_Sample* window, uint32_t count) noexcept
{
    // Vector m holds s_2m and s_2m+1, each for left and right. Two taps (t, u) become (t, t, u, u).
    const double* w = reinterpret_cast<const double*> (window);
    __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();
    __m256d a4 = _mm256_setzero_pd(), a5 = _mm256_setzero_pd(), a6 = _mm256_setzero_pd(), a7 = _mm256_setzero_pd();

    uint32_t k = 0;

    for (; k + 16 <= count; k += 16)
    {
        a0 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k), tapPairAt (taps, k), a0);
        a1 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 4), tapPairAt (taps, k + 2), a1);
        a2 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 8), tapPairAt (taps, k + 4), a2);
        a3 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 12), tapPairAt (taps, k + 6), a3);
        a4 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 16), tapPairAt (taps, k + 8), a4);
        a5 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 20), tapPairAt (taps, k + 10), a5);
        a6 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 24), tapPairAt (taps, k + 12), a6);
        a7 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 28), tapPairAt (taps, k + 14), a7);
    }

    if (k < count)
    {
        a0 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k), tapPairAt (taps, k), a0);
        a1 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 4), tapPairAt (taps, k + 2), a1);
        a2 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 8), tapPairAt (taps, k + 4), a2);
        a3 = _mm256_fmadd_pd (_mm256_loadu_pd (w + 2 * k + 12), tapPairAt (taps, k + 6), a3);
    }

    // (s0 + s4) + (s8 + s12) and its odd neighbour; then the same from s2 and s3.
    const __m256d e0 = _mm256_add_pd (_mm256_add_pd (a0, a2), _mm256_add_pd (a4, a6));
    const __m256d e1 = _mm256_add_pd (_mm256_add_pd (a1, a3), _mm256_add_pd (a5, a7));
    const __m256d f = _mm256_add_pd (e0, e1);
    const __m128d sum = _mm_add_pd (_mm256_castpd256_pd128 (f), _mm256_extractf128_pd (f, 1));
    return S_Sample (sum);
}

//==================================================================================================
// Wide runs: four partial sums per window, s_r over the taps k = r mod 4 by fused multiply-adds
// in tap order, added as (s0 + s2) + (s1 + s3). One 256-bit load holds neighbouring windows'
// entries at the same tap (two stereo or four mono windows); a second group of windows, two or
// four entries further down, meets the same load at a later tap, so each load feeds two
// multiply-adds. Windows left over at the end of a run go one at a time, with the same sums.

FERROWIN_WIDE_TARGET double wideMonoSingle4 (const double* taps, const double* window, uint32_t count) noexcept
{
    __m256d s = _mm256_setzero_pd(); // lanes s0 ... s3

    for (uint32_t k = 0; k < count; k += 4)
        s = _mm256_fmadd_pd (_mm256_loadu_pd (window + k), _mm256_loadu_pd (taps + k), s);

    const __m128d pair = _mm_add_pd (_mm256_castpd256_pd128 (s), _mm256_extractf128_pd (s, 1));
    return _mm_cvtsd_f64 (pair) + _mm_cvtsd_f64 (_mm_unpackhi_pd (pair, pair));
}

FERROWIN_WIDE_TARGET S_Sample wideStereoSingle4 (const double* taps, const S_Sample* window, uint32_t count) noexcept
{
    const double* w = reinterpret_cast<const double*> (window);
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();

    for (uint32_t k = 0; k < count; k += 4)
    {
        s0 = _mm_fmadd_pd (_mm_loadu_pd (w + 2 * k), _mm_set1_pd (taps[k]), s0);
        s1 = _mm_fmadd_pd (_mm_loadu_pd (w + 2 * k + 2), _mm_set1_pd (taps[k + 1]), s1);
        s2 = _mm_fmadd_pd (_mm_loadu_pd (w + 2 * k + 4), _mm_set1_pd (taps[k + 2]), s2);
        s3 = _mm_fmadd_pd (_mm_loadu_pd (w + 2 * k + 6), _mm_set1_pd (taps[k + 3]), s3);
    }

    return S_Sample (_mm_add_pd (_mm_add_pd (s0, s2), _mm_add_pd (s1, s3)));
}

/** (a0 + a2) + (a1 + a3), lane by lane. */
FERROWIN_WIDE_TARGET inline __m256d addPartialSums (const __m256d (&a)[4]) noexcept
{
    return _mm256_add_pd (_mm256_add_pd (a[0], a[2]), _mm256_add_pd (a[1], a[3]));
}

FERROWIN_WIDE_TARGET void wideMonoRun (const double* taps,
                                                        const double* window,
                                                        uint32_t count,
                                                        double* out,
                                                        size_t outStride,
                                                        uint32_t n) noexcept
{
    uint32_t j = 0;

    // Eight windows: lanes of `a` are windows j + 3 ... j (entries from window - j - 3), lanes of
    // `b` windows j + 7 ... j + 4, whose tap k is the entry `a` loaded at tap k - 4.
    for (; j + 8 <= n; j += 8)
    {
        const double* w = window - j - 3;
        __m256d a[4], b[4], previous[4];

        for (int r = 0; r < 4; ++r)
        {
            a[r] = b[r] = _mm256_setzero_pd();
            previous[r] = _mm256_loadu_pd (w - 4 + r);
        }

        for (uint32_t k = 0; k < count; k += 4)
        {
            for (int r = 0; r < 4; ++r)
            {
                const __m256d tap = _mm256_broadcast_sd (taps + k + r);
                const __m256d entries = _mm256_loadu_pd (w + k + r);
                a[r] = _mm256_fmadd_pd (entries, tap, a[r]);
                b[r] = _mm256_fmadd_pd (previous[r], tap, b[r]);
                previous[r] = entries;
            }
        }

        alignas (32) double sums[8];
        _mm256_store_pd (sums, addPartialSums (b));
        _mm256_store_pd (sums + 4, addPartialSums (a));

        for (int i = 0; i < 8; ++i)
            out[(j + (uint32_t) i) * outStride] = sums[7 - i];
    }

    // Four windows.
    for (; j + 4 <= n; j += 4)
    {
        const double* w = window - j - 3;
        __m256d a[4] = { _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd() };

        for (uint32_t k = 0; k < count; k += 4)
            for (int r = 0; r < 4; ++r)
                a[r] = _mm256_fmadd_pd (_mm256_loadu_pd (w + k + r), _mm256_broadcast_sd (taps + k + r), a[r]);

        alignas (32) double sums[4];
        _mm256_store_pd (sums, addPartialSums (a));

        for (int i = 0; i < 4; ++i)
            out[(j + (uint32_t) i) * outStride] = sums[3 - i];
    }

    for (; j < n; ++j)
        out[j * outStride] = wideMonoSingle4 (taps, window - j, count);
}

/** Four windows in one pass: `a` holds windows j + 1 (low half) and j, `b` windows j + 3 and
    j + 2 (`w` points at window j + 1, as doubles). b's pair at tap k is the one a met at tap
    k - 2, kept in a register, so each pair is loaded once; the four taps of a step come in one
    load and are spread by permutes. Eight accumulators, the step's four pairs, two carried pairs
    and the taps stay within the 16 registers of AVX2 (measured faster than passes of six windows
    that load more). */
FERROWIN_WIDE_TARGET inline void wideStereoPass (const double* taps, const double* w, uint32_t count, S_Sample* out, size_t outStride) noexcept
{
    __m256d a[4], b[4];

    for (int r = 0; r < 4; ++r)
        a[r] = b[r] = _mm256_setzero_pd();

    // The pairs b meets at taps 0 and 1.
    __m256d twoBack = _mm256_loadu_pd (w - 4), oneBack = _mm256_loadu_pd (w - 2);

    for (uint32_t k = 0; k < count; k += 4)
    {
        const double* const e = w + 2 * (size_t) k;
        const __m256d four = _mm256_loadu_pd (taps + k);
        const __m256d firstTwo = _mm256_permute2f128_pd (four, four, 0x00), lastTwo = _mm256_permute2f128_pd (four, four, 0x11);
        const __m256d tap[4] = { _mm256_permute_pd (firstTwo, 0b0000), _mm256_permute_pd (firstTwo, 0b1111),
                                 _mm256_permute_pd (lastTwo, 0b0000), _mm256_permute_pd (lastTwo, 0b1111) };
        const __m256d pair[4] = { _mm256_loadu_pd (e), _mm256_loadu_pd (e + 2), _mm256_loadu_pd (e + 4), _mm256_loadu_pd (e + 6) };

        a[0] = _mm256_fmadd_pd (pair[0], tap[0], a[0]);
        b[0] = _mm256_fmadd_pd (twoBack, tap[0], b[0]);
        a[1] = _mm256_fmadd_pd (pair[1], tap[1], a[1]);
        b[1] = _mm256_fmadd_pd (oneBack, tap[1], b[1]);
        a[2] = _mm256_fmadd_pd (pair[2], tap[2], a[2]);
        b[2] = _mm256_fmadd_pd (pair[0], tap[2], b[2]);
        a[3] = _mm256_fmadd_pd (pair[3], tap[3], a[3]);
        b[3] = _mm256_fmadd_pd (pair[1], tap[3], b[3]);
        twoBack = pair[2];
        oneBack = pair[3];
    }

    const __m256d sums[2] = { addPartialSums (a), addPartialSums (b) };

    for (size_t g = 0; g < 2; ++g)
    {
        out[2 * g * outStride] = S_Sample (_mm256_extractf128_pd (sums[g], 1));
        out[(2 * g + 1) * outStride] = S_Sample (_mm256_castpd256_pd128 (sums[g]));
    }
}

FERROWIN_WIDE_TARGET void wideStereoRun (const double* taps,
                                                          const S_Sample* window,
                                                          uint32_t count,
                                                          S_Sample* out,
                                                          size_t outStride,
                                                          uint32_t n) noexcept
{
    uint32_t j = 0;

    for (; j + 4 <= n; j += 4)
        wideStereoPass (taps, reinterpret_cast<const double*> (window - j - 1), count, out + j * outStride, outStride);

    for (; j < n; ++j)
        out[j * outStride] = wideStereoSingle4 (taps, window - j, count);
}

//==================================================================================================
// The runs on 512-bit vectors (where wide512Available()): the same four partial sums per window
// as the 256-bit runs, each added in tap order by fused multiply-adds and combined as
// (s0 + s2) + (s1 + s3), so every window's result is bit for bit the 256-bit one. A vector holds
// eight mono or four stereo windows; a stereo pass takes sixteen windows, so that each load and
// each tap feed four multiply-adds. Windows left over at the end go to the 256-bit run.

FERROWIN_WIDE512_TARGET inline __m512d addPartialSums512 (const __m512d (&a)[4]) noexcept
{
    return _mm512_add_pd (_mm512_add_pd (a[0], a[2]), _mm512_add_pd (a[1], a[3]));
}

FERROWIN_WIDE512_TARGET void wideMonoRun512 (const double* taps,
                                             const double* window,
                                             uint32_t count,
                                             double* out,
                                             size_t outStride,
                                             uint32_t n) noexcept
{
    uint32_t j = 0;

    // Sixteen windows: lanes of `a` are windows j + 7 ... j (entries from window - j - 7), lanes
    // of `b` windows j + 15 ... j + 8, whose tap k is the entry `a` loaded at tap k - 8.
    for (; j + 16 <= n; j += 16)
    {
        const double* w = window - j - 7;
        __m512d a[4], b[4], fourBack[4], eightBack[4];

        for (int r = 0; r < 4; ++r)
        {
            a[r] = b[r] = _mm512_setzero_pd();
            eightBack[r] = _mm512_loadu_pd (w - 8 + r);
            fourBack[r] = _mm512_loadu_pd (w - 4 + r);
        }

        for (uint32_t k = 0; k < count; k += 4)
        {
            for (int r = 0; r < 4; ++r)
            {
                const __m512d tap = _mm512_set1_pd (taps[k + (uint32_t) r]);
                const __m512d entries = _mm512_loadu_pd (w + k + (uint32_t) r);
                a[r] = _mm512_fmadd_pd (entries, tap, a[r]);
                b[r] = _mm512_fmadd_pd (eightBack[r], tap, b[r]);
                eightBack[r] = fourBack[r];
                fourBack[r] = entries;
            }
        }

        alignas (64) double sums[16];
        _mm512_store_pd (sums, addPartialSums512 (b));
        _mm512_store_pd (sums + 8, addPartialSums512 (a));

        for (int i = 0; i < 16; ++i)
            out[(j + (uint32_t) i) * outStride] = sums[15 - i];
    }

    if (j < n)
        wideMonoRun (taps, window - j, count, out + j * outStride, outStride, n - j);
}

FERROWIN_WIDE512_TARGET void wideStereoRun512 (const double* taps,
                                               const S_Sample* window,
                                               uint32_t count,
                                               S_Sample* out,
                                               size_t outStride,
                                               uint32_t n) noexcept
{
    uint32_t j = 0;

    // Sixteen windows: the pairs of acc[0] are windows j + 3 ... j (entries from window - j - 3),
    // those of acc[g] windows j + 4g + 3 ... j + 4g, whose tap k is the pair acc[0] loaded at tap
    // k - 4g.
    for (; j + 16 <= n; j += 16)
    {
        const double* w = reinterpret_cast<const double*> (window - j - 3);
        __m512d acc[4][4], back[3][4];

        for (int r = 0; r < 4; ++r)
        {
            for (int g = 0; g < 4; ++g)
                acc[g][r] = _mm512_setzero_pd();

            for (int g = 0; g < 3; ++g)
                back[g][r] = _mm512_loadu_pd (w + 2 * (r - 4 * (g + 1)));
        }

        for (uint32_t k = 0; k < count; k += 4)
        {
            for (int r = 0; r < 4; ++r)
            {
                const __m512d tap = _mm512_set1_pd (taps[k + (uint32_t) r]);
                const __m512d entries = _mm512_loadu_pd (w + 2 * (k + (uint32_t) r));
                acc[0][r] = _mm512_fmadd_pd (entries, tap, acc[0][r]);
                acc[1][r] = _mm512_fmadd_pd (back[0][r], tap, acc[1][r]);
                acc[2][r] = _mm512_fmadd_pd (back[1][r], tap, acc[2][r]);
                acc[3][r] = _mm512_fmadd_pd (back[2][r], tap, acc[3][r]);
                back[2][r] = back[1][r];
                back[1][r] = back[0][r];
                back[0][r] = entries;
            }
        }

        alignas (64) S_Sample sums[16];

        for (int g = 0; g < 4; ++g)
            _mm512_store_pd (reinterpret_cast<double*> (sums + 12 - 4 * g), addPartialSums512 (acc[g]));

        for (int i = 0; i < 16; ++i)
            out[(j + (uint32_t) i) * outStride] = sums[15 - i];
    }

    // Eight windows: the pairs of `a` are windows j + 3 ... j (entries from window - j - 3), those
    // of `b` windows j + 7 ... j + 4, whose tap k is the pair `a` loaded at tap k - 4.
    for (; j + 8 <= n; j += 8)
    {
        const double* w = reinterpret_cast<const double*> (window - j - 3);
        __m512d a[4], b[4], fourBack[4];

        for (int r = 0; r < 4; ++r)
        {
            a[r] = b[r] = _mm512_setzero_pd();
            fourBack[r] = _mm512_loadu_pd (w + 2 * (r - 4));
        }

        for (uint32_t k = 0; k < count; k += 4)
        {
            for (int r = 0; r < 4; ++r)
            {
                const __m512d tap = _mm512_set1_pd (taps[k + (uint32_t) r]);
                const __m512d entries = _mm512_loadu_pd (w + 2 * (k + (uint32_t) r));
                a[r] = _mm512_fmadd_pd (entries, tap, a[r]);
                b[r] = _mm512_fmadd_pd (fourBack[r], tap, b[r]);
                fourBack[r] = entries;
            }
        }

        alignas (64) S_Sample sums[8];
        _mm512_store_pd (reinterpret_cast<double*> (sums), addPartialSums512 (b));
        _mm512_store_pd (reinterpret_cast<double*> (sums + 4), addPartialSums512 (a));

        for (int i = 0; i < 8; ++i)
            out[(j + (uint32_t) i) * outStride] = sums[7 - i];
    }

    if (j < n)
        wideStereoRun (taps, window - j, count, out + j * outStride, outStride, n - j);
}
#endif
} // namespace

const FirSumForm FirSumForm::portable { portableMono,
                                        portableStereo,
                                        portableRun<double, portableMono>,
                                        portableStereoRun };

#if FERROWIN_WIDE_FORM
const FirSumForm FirSumForm::wide256Form { wideMono, wideStereo, wideMonoRun, wideStereoRun };
const FirSumForm FirSumForm::wide512Form { wideMono, wideStereo, wideMonoRun512, wideStereoRun512 };
#endif

const FirSumForm* FirSumForm::wide256() noexcept
{
#if FERROWIN_WIDE_FORM
    return wideFormAvailable() ? &wide256Form : nullptr;
#else
    return nullptr;
#endif
}

const FirSumForm* FirSumForm::wide512() noexcept
{
#if FERROWIN_WIDE_FORM
    return wide512Available() ? &wide512Form : nullptr;
#else
    return nullptr;
#endif
}

const FirSumForm* FirSumForm::wide() noexcept
{
    const auto* widest = wide512();
    return widest != nullptr ? widest : wide256();
}

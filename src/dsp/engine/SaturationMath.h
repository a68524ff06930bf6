#pragma once

#include "dsp/engine/Arithmetic.h"
#include "dsp/engine/SampleTypes.h"

#include <cmath>

/*  The nonlinear functions of the saturation stages, on double and on S_Sample (each channel on
    its own, with the same result as the double form on that channel). */

//==================================================================================================
// Element-wise helpers.

inline double absOf (double x) noexcept { return std::abs (x); }
inline double squareRootOf (double x) noexcept { return std::sqrt (x); }

/** x, or floor where x is below it (or not a number). */
inline double atLeast (double x, double floor) noexcept { return x > floor ? x : floor; }

/** x limited to [low, high]; not a number gives low. */
inline double limitedTo (double x, double low, double high) noexcept
{
    return x > low ? (x < high ? x : high) : low;
}

/** +1 where a > b, -1 where a < b, else 0. */
inline double signOfDifference (double a, double b) noexcept
{
    return a > b ? 1.0 : (a < b ? -1.0 : 0.0);
}

template <typename Function>
inline double eachChannel (double x, Function&& f) noexcept
{
    return f (x);
}

template <typename Function>
inline S_Sample eachChannel (S_Sample x, Function&& f) noexcept
{
    return S_Sample (f (x.left()), f (x.right()));
}

#if FERROWIN_SAMPLE_SSE2
inline S_Sample absOf (S_Sample x) noexcept { return S_Sample (_mm_andnot_pd (_mm_set1_pd (-0.0), x.v)); }
inline S_Sample squareRootOf (S_Sample x) noexcept { return S_Sample (_mm_sqrt_pd (x.v)); }
inline S_Sample atLeast (S_Sample x, double floor) noexcept { return S_Sample (_mm_max_pd (x.v, _mm_set1_pd (floor))); }

inline S_Sample limitedTo (S_Sample x, double low, double high) noexcept
{
    return S_Sample (_mm_min_pd (_mm_max_pd (x.v, _mm_set1_pd (low)), _mm_set1_pd (high)));
}

inline S_Sample signOfDifference (S_Sample a, S_Sample b) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d up = _mm_and_pd (_mm_cmpgt_pd (a.v, b.v), one);
    const __m128d down = _mm_and_pd (_mm_cmplt_pd (a.v, b.v), one);
    return S_Sample (_mm_sub_pd (up, down));
}
#else
inline S_Sample absOf (S_Sample x) noexcept { return eachChannel (x, [] (double c) { return absOf (c); }); }
inline S_Sample squareRootOf (S_Sample x) noexcept { return eachChannel (x, [] (double c) { return squareRootOf (c); }); }

inline S_Sample atLeast (S_Sample x, double floor) noexcept
{
    return eachChannel (x, [floor] (double c) { return atLeast (c, floor); });
}

inline S_Sample limitedTo (S_Sample x, double low, double high) noexcept
{
    return eachChannel (x, [low, high] (double c) { return limitedTo (c, low, high); });
}

inline S_Sample signOfDifference (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (signOfDifference (a.left(), b.left()), signOfDifference (a.right(), b.right()));
}
#endif

/** The larger of the two; b where either is not a number. */
inline double largerOf (double a, double b) noexcept { return a > b ? a : b; }

#if FERROWIN_SAMPLE_SSE2
inline S_Sample largerOf (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_max_pd (a.v, b.v)); }
#else
inline S_Sample largerOf (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (largerOf (a.left(), b.left()), largerOf (a.right(), b.right()));
}
#endif

//==================================================================================================
// The shaping functions.

/** True where every channel of x lies strictly between low and high (false for not a number). */
inline bool allWithin (double x, double low, double high) noexcept { return x > low && x < high; }

#if FERROWIN_SAMPLE_SSE2
inline bool allWithin (S_Sample x, double low, double high) noexcept
{
    const __m128d inside = _mm_and_pd (_mm_cmpgt_pd (x.v, _mm_set1_pd (low)), _mm_cmplt_pd (x.v, _mm_set1_pd (high)));
    return _mm_movemask_pd (inside) == 3;
}
#else
inline bool allWithin (S_Sample x, double low, double high) noexcept
{
    return allWithin (x.left(), low, high) && allWithin (x.right(), low, high);
}
#endif

/** The saturation polynomial, on v limited to [-1.927384823613229, 1.925547073273503] (where its
    slope ends). Its even terms make it asymmetric: P(1) = 0.92194, P(-1) = -0.93794; near 0 its
    gain is 1.043653138515045 (+0.37 dB).

    Evaluated in pairs of terms (Estrin's scheme) rather than term after term: the EQ saturation
    feeds each output back into the next input, so the length of this chain of operations is
    what a frame costs there. For the same reason an input within the limits (nearly every one)
    goes straight to the terms: the limiting, which changes nothing there, is taken only on the
    other branch, so the chain does not wait for it. */
template <typename Arith = PlainArithmetic, typename T>
inline T saturationPolynomial (T v) noexcept
{
    constexpr double low = -1.927384823613229, high = 1.925547073273503;

    if (! allWithin (v, low, high))
        v = limitedTo (v, low, high);

    const T v2 = v * v;
    const T v4 = v2 * v2;
    const T p12 = Arith::multiplyAdd (v, 0.051012188210767, T (1.043653138515045));
    const T p34 = Arith::multiplyAdd (v, -0.076851680685586, T (-0.048182108389193));
    const T p56 = Arith::multiplyAdd (v, 0.019456557521838, T (-0.076851680685586));
    const T p78 = Arith::multiplyAdd (v, -0.001614452827801, T (0.011322488095808));
    const T lowTerms = Arith::multiplyAdd (p34, v2, p12);
    const T highTerms = Arith::multiplyAdd (p78, v2, p56);
    return Arith::multiplyAdd (highTerms, v4, lowTerms) * v;
}

/** The soft gain law tanh(u) / u for u >= 1e-18, with tanh by its rational approximation
    u (u^6 + 378 u^4 + 17325 u^2 + 135135) / (28 u^6 + 3150 u^4 + 62370 u^2 + 135135), so the
    quotient of the two polynomials: 1 at rest, falling towards 0 as the level u grows. */
template <typename Arith = PlainArithmetic, typename T>
inline T softGain (T u) noexcept
{
    const T u2 = u * u;
    const T numerator = Arith::multiplyAdd (Arith::multiplyAdd (u2 + T (378.0), u2, T (17325.0)), u2, T (135135.0));
    const T denominator = Arith::multiplyAdd (Arith::multiplyAdd (Arith::multiplyAdd (u2, 28.0, T (3150.0)), u2, T (62370.0)), u2, T (135135.0));
    return numerator / denominator;
}

/** tanh (x) as (1 - t) / (1 + t) with t = exp (-2 x), where t overflows (x below about -355)
    the limit -1 instead of inf / inf. */
inline double overflowSafeTanh (double x) noexcept
{
    const double t = std::exp (-2.0 * x);
    return std::isinf (t) ? -1.0 : (1.0 - t) / (1.0 + t);
}

inline S_Sample overflowSafeTanh (S_Sample x) noexcept
{
    return eachChannel (x, [] (double c) { return overflowSafeTanh (c); });
}

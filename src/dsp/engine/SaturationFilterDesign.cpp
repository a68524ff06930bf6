/*
 * Turns a normalised frequency, with a q or linear gain where needed, into one biquad's
 * coefficients. The smoothing low-pass and the low shelf compute them directly from sine and
 * cosine; the other two describe an analogue prototype, highest power of s first, and leave the
 * transform to designFromPrototype. No function here keeps state, so they can be called in any
 * order.
 */
#include "dsp/engine/SaturationFilterDesign.h"
#include "dsp/design/Angles.h"

#include "dsp/design/FilterDesign.h"

#include <cmath>

namespace
{
using angles::twoPi;
constexpr double sqrt2 = 1.4142135623730951;
} // namespace

void designSmoothingLowPass (BiquadCoefficients& c, double f) noexcept
{
    // Negated so that a NaN frequency also takes the identity branch.
    if (! (f < 0.5))
    {
        c.setIdentity();
        return;
    }

    const double w = twoPi * f;
    const double cs = std::cos (w), sn = std::sin (w);
    const double d = 4.0 - 2.0 * cs + 3.0 * sn;
    c.a0 = 1.0;
    c.b0 = 3.0 * (1.0 - cs) / d;
    c.b1 = 2.0 * c.b0;
    c.b2 = c.b0;
    c.minusA1 = -(4.0 - 8.0 * cs) / d;
    c.minusA2 = -(4.0 - 2.0 * cs - 3.0 * sn) / d;
}

void designResonantLowPass (BiquadCoefficients& c, double f, double q) noexcept
{
    designFromPrototype (c, 0.0, 0.0, 1.0, 1.0, 1.0 / q, 1.0, f);
}

void designCookbookLowShelf (BiquadCoefficients& c, double f, double gain) noexcept
{
    if (! (f < 0.5))
    {
        c.setGain (gain);
        return;
    }

    const double w = twoPi * f;
    const double cs = std::cos (w), sn = std::sin (w);
    // The root, because the gain at 0 Hz works out as a * a: gain 4 gives a = 2.
    const double a = std::sqrt (gain);
    const double alpha = sn / sqrt2;
    const double e = 2.0 * std::sqrt (a) * alpha;
    const double a0 = (a + 1.0) + (a - 1.0) * cs + e;
    c.a0 = 1.0;
    c.b0 = a * ((a + 1.0) - (a - 1.0) * cs + e) / a0;
    c.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cs) / a0;
    c.b2 = a * ((a + 1.0) - (a - 1.0) * cs - e) / a0;
    c.minusA1 = 2.0 * ((a - 1.0) + (a + 1.0) * cs) / a0;
    c.minusA2 = -((a + 1.0) + (a - 1.0) * cs - e) / a0;
}

void designFixedShelf (BiquadCoefficients& c, double f, double gain) noexcept
{
    // The analogue shelf for g >= 1: (g / d^2 s^2 + sqrt 2 t / d s + 1) / (s / d + 1)^2.
    const double g = gain >= 1.0 ? gain : 1.0 / gain;
    // This t and d make the squared magnitude at s = j equal g, half the shelf's decibels: g = 3
    // gives t = 2, d = 1 and 12 / 4 = 3.
    const double t = std::sqrt (g + 1.0);
    const double d = std::sqrt (g / (t + 1.0));
    const double boost[3] = { g / (d * d), sqrt2 * t / d, 1.0 };
    const double poles[3] = { 1.0 / (d * d), 2.0 / d, 1.0 };
    const double* num = gain >= 1.0 ? boost : poles;
    const double* den = gain >= 1.0 ? poles : boost;
    designFromPrototype (c, num[0], num[1], num[2], den[0], den[1], den[2], f);
}

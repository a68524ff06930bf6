#include "dsp/design/FilterSections.h"

#include <cmath>

/*  The direct-form coefficients mapped back through the bilinear transform (with s = (1 - z^-1) /
    (1 + z^-1), so no frequency is needed), then realised by trapezoidal integrators: for a
    denominator D2 s^2 + D1 s + D0 the integrators run at g = sqrt (D0 / D2) with damping
    k = D1 / sqrt (D0 D2), and the numerator becomes a mix of the high-, band- and low-pass
    outputs. All of D0, D1 and D2 are positive exactly when both poles lie inside the unit circle. */

void StateVariableForm::makeFrom (const BiquadCoefficients& c) noexcept
{
    from[0] = c.b0;
    from[1] = c.b1;
    from[2] = c.b2;
    from[3] = c.minusA1;
    from[4] = c.minusA2;

    const double d2 = 1.0 + c.minusA1 - c.minusA2;
    const double d1 = 2.0 * (1.0 + c.minusA2);
    const double d0 = 1.0 - c.minusA1 - c.minusA2;
    const double n2 = c.b0 - c.b1 + c.b2;
    const double n1 = 2.0 * (c.b0 - c.b2);
    const double n0 = c.b0 + c.b1 + c.b2;

    if (! (d0 > 0.0 && d1 > 0.0 && d2 > 0.0 && std::isfinite (d0 + d1 + d2)))
    {
        // The pole pair at z = -1 of a plain-gain design cancels with its zeros: the DC gain.
        a11 = a12 = a21 = a22 = in1 = out1 = out2 = 0.0;
        in2 = 1.0;
        direct = d0 != 0.0 ? n0 / d0 : c.b0;
        return;
    }

    const double g = std::sqrt (d0 / d2);
    const double k = d1 / std::sqrt (d0 * d2);

    // The numerator as high-, band- and low-pass parts, then as taps on input, band and low.
    const double highPart = n2 / d2, bandPart = n1 / (d2 * g), lowPart = n0 / d0;
    const double m0 = highPart, m1 = bandPart - k * highPart, m2 = lowPart - highPart;

    const double h1 = 1.0 / (1.0 + g * (g + k));
    const double h2 = g * h1;
    const double h3 = g * h2;

    a11 = 2.0 * h1 - 1.0;
    a12 = -2.0 * h2;
    a21 = 2.0 * h2;
    a22 = 1.0 - 2.0 * h3;
    in1 = 2.0 * h2;
    in2 = 2.0 * h3;
    out1 = m1 * h1 + m2 * h2;
    out2 = m2 - m1 * h2 - m2 * h3;
    direct = m0 + m1 * h2 + m2 * h3;
}

void FirstOrderForm::makeFrom (const FirstOrderCoefficients& c) noexcept
{
    from[0] = c.b0;
    from[1] = c.b1;
    from[2] = c.feedback;

    const double d1 = 1.0 + c.feedback;
    const double d0 = 1.0 - c.feedback;
    const double n1 = c.b0 - c.b1;
    const double n0 = c.b0 + c.b1;

    if (! (d0 > 0.0 && d1 > 0.0 && std::isfinite (d0 + d1)))
    {
        a = out = 0.0;
        in = 1.0;
        direct = d0 != 0.0 ? n0 / d0 : c.b0;
        return;
    }

    // low = g / (s + g) of the input; y = highPart x + (lowPart - highPart) low.
    const double g = d0 / d1;
    const double h = g / (1.0 + g);
    const double highPart = n1 / d1, lowPart = n0 / d0;
    const double mix = lowPart - highPart;

    a = 1.0 - 2.0 * h;
    in = 2.0 * h;
    out = mix * (1.0 - h);
    direct = highPart + mix * h;
}

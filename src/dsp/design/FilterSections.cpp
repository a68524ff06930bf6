#include "dsp/design/FilterSections.h"

#include <algorithm>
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
        runsDirect = false;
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

    makeHistoryMaps (c);
}

/*  The direct form's next outputs depend on its history through two sums only:
        t1 = b1 x1 + b2 x2 - a1 y1 - a2 y2   (y = b0 x + t1)
        t2 = b2 x1 - a2 y1                   (the next t1 = b1 x - a1 y + t2),
    and the integrators give the same outputs exactly when t1 = C s and t2 = C (A + a1) s, with
    s = (band, low), A the integrators' update and C = (out1, out2). Both maps go through that
    2 x 2 matrix. A history's rounding reaches the integrators multiplied by the row sums of
    fromHistory: where these are large (C nearly zero near unity, or the two rows nearly alike),
    the block runs on the integrators instead. */
void StateVariableForm::makeHistoryMaps (const BiquadCoefficients& c) noexcept
{
    // Past this the integrators would take more than about 1e-10 of the signal in rounding per
    // block; a pole this close to z = 0 would need outputs a million times the signal.
    constexpr double maxRoundingGain = 1.0e6;
    constexpr double minPoleProduct = 1.0e-6;

    runsDirect = false;

    const double c1 = c.minusA1, c2 = c.minusA2;

    if (! (std::abs (c2) >= minPoleProduct))
        return;

    const double o11 = out1, o12 = out2;
    const double o21 = out1 * (a11 - c1) + out2 * a21;
    const double o22 = out1 * a12 + out2 * (a22 - c1);
    const double det = o11 * o22 - o12 * o21;

    if (! (std::abs (det) > 0.0 && std::isfinite (det)))
        return;

    const double inverseDet = 1.0 / det;
    const double i11 = o22 * inverseDet, i12 = -o12 * inverseDet, i21 = -o21 * inverseDet, i22 = o11 * inverseDet;
    const double t1[4] = { c.b1, c.b2, c1, c2 };
    const double t2[4] = { c.b2, 0.0, c2, 0.0 };
    double rowSums[2] = { 0.0, 0.0 };

    for (int j = 0; j < 4; ++j)
    {
        fromHistory[0][j] = i11 * t1[j] + i12 * t2[j];
        fromHistory[1][j] = i21 * t1[j] + i22 * t2[j];
        rowSums[0] += std::abs (fromHistory[0][j]);
        rowSums[1] += std::abs (fromHistory[1][j]);
    }

    if (! (std::max (rowSums[0], rowSums[1]) <= maxRoundingGain))
        return;

    // y1 = t2 / c2, then y2 = (t1 - c1 y1) / c2, with x1 = x2 = 0.
    const double inverseC2 = 1.0 / c2;
    toHistory[0][0] = o21 * inverseC2;
    toHistory[0][1] = o22 * inverseC2;
    toHistory[1][0] = (o11 - c1 * toHistory[0][0]) * inverseC2;
    toHistory[1][1] = (o12 - c1 * toHistory[0][1]) * inverseC2;
    runsDirect = std::isfinite (toHistory[1][0] + toHistory[1][1]);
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

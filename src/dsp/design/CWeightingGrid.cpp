/*
 * Integrates a squared response over frequency by the trapezoid rule, weighted by the C curve. The
 * constructor fills the grid and keeps the root of a flat response's sum in norm. weightedRms
 * builds the same sum for a given response and divides by norm, so the two loops must stay alike.
 */
#include "dsp/design/CWeightingGrid.h"
#include "dsp/design/Angles.h"

#include <algorithm>
#include <cmath>

namespace
{
using angles::twoPi;

/** |H|^2, infinite when either part is infinite (even if the other is NaN). */
double squaredMagnitude (Complex h) noexcept
{
    if (std::isinf (h.real()) || std::isinf (h.imag()))
        return HUGE_VAL;

    return h.real() * h.real() + h.imag() * h.imag();
}
} // namespace

CWeightingGrid::CWeightingGrid() : frequencies (31), count (31), weights (31)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The divisor is count - 1, so the last point lands on 20 * 1024 Hz; i = 15 gives 20 * 32
        // = 640 Hz.
        const double f = std::exp (std::log (20.0) + (i / 30.0) * std::log (1024.0));

        // IEC 61672 C-weighting: 0 dB at 1 kHz, poles at 20.6 Hz and 12.2 kHz (in rad/s).
        const Complex s (0.0, twoPi * f);
        const Complex lowPole = s + 129.4;
        const Complex highPole = s + 76655.0;
        const Complex c = 5917970000.0 * s * s / (lowPole * lowPole * highPole * highPole);

        frequencies[i] = f;
        weights[i] = std::norm (c) / f;
    }

    double sum = 0.0;

    for (uint32_t k = 1; k < count; ++k)
        sum += (frequencies[k] - frequencies[k - 1]) / 2.0 * (weights[k - 1] + weights[k]);

    norm = std::sqrt (sum);
}

double CWeightingGrid::weightedRms (const Complex* response) const noexcept
{
    double previous = squaredMagnitude (response[0]) * weights[0];
    double sum = 0.0;

    for (uint32_t k = 1; k < count; ++k)
    {
        const double p = squaredMagnitude (response[k]) * weights[k];
        sum += (frequencies[k] - frequencies[k - 1]) / 2.0 * (previous + p);
        previous = p;
    }

    // Tested before the floor below, since std::max would return a NaN or infinite first argument
    // unchanged.
    if (! std::isfinite (sum))
        return 1.0;

    // An all-zero response gives 1e-6, not 0.
    return std::max (std::sqrt (sum) / norm, 1e-6);
}

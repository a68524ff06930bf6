#pragma once

#include <cmath>
#include <cstddef>

namespace testenv
{
inline constexpr double pi = 3.141592653589793;

/** The linear gain of a level in dB. */
inline double gainOf (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

/** The level in dB of a linear gain. */
inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The amplitude of the sine at `hz` in `count` samples from `x` at `rate`, through a Hann
    window: exact for a steady sine when the stretch holds whole periods of `hz` and of the
    other tones in it, which then leave nothing in its bin. */
template <typename Sample>
double toneAmplitude (const Sample* x, size_t count, double hz, double rate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) count);
        const double phase = 2.0 * pi * hz * (double) i / rate;
        re += w * (double) x[i] * std::cos (phase);
        im += w * (double) x[i] * std::sin (phase);
        windowSum += w;
    }

    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}
} // namespace testenv

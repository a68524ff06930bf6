#pragma once

#include <cmath>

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
} // namespace testenv

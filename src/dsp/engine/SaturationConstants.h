#pragma once

#include <cmath>

/** ln 10 / 20, stored as this double: a level of x dB is the linear gain exp (x * nepersPerDecibel). */
constexpr double nepersPerDecibel = 0.1151292546497023;

inline double gainFromDecibels (double decibels) noexcept
{
    return std::exp (decibels * nepersPerDecibel);
}

/** The fixed gains of the output stage and the EQ saturation, computed once at start-up from their
    levels in dB (exp (dB * nepersPerDecibel), so they are the computed doubles, not the rounded
    decimals). Never changed afterwards. */
struct SaturationGainConstants
{
    double minus80Db; // "Silky" term scale per unit of drive
    double minus20Db; // level detector of the gain units, "Seven" envelope scale
    double plus50Db;  // headroom of the EQ saturation's polynomial
    double plus38Db;  // "Funky" input scale
    double minus40Db; // "Excited" waveshaper scale
};

extern const SaturationGainConstants saturationGainConstants;

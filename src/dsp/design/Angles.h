#pragma once

/** The circle's constants, shared by the filter designs and the analyser. */
namespace angles
{
inline constexpr double pi = 3.141592653589793;
inline constexpr double twoPi = 6.283185307179586;
} // namespace angles

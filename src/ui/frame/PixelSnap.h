#pragma once

#include <cmath>

/** The centre of the device pixel a position falls in: a 1-pixel line drawn through it covers
    exactly one row or column at every interface scale instead of two half-bright ones. A position
    already on a pixel centre keeps its place. */
inline float pixelCentre (float position) noexcept
{
    return std::floor (position) + 0.5f;
}

#pragma once

#include <vector>

/** Tangents (dy/dx) at the knots (x[k], y[k]) for a monotone cubic interpolation: each starts as
    the mean of the neighbouring secants (0 where they change sign; the end knots take their one
    secant), and tangent pairs steep enough to overshoot a segment are scaled back onto the circle
    of radius 3 (Fritsch-Carlson), so the curve never swings beyond its knots. A flat segment
    gets flat tangents at both ends.

    `out` is resized to x.size(). x must rise strictly and y must hold as many values; with fewer
    than two knots every tangent is 0. The curve plot and the repair of reference files share it. */
void computeMonotoneTangents (const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& out);

/** The cubic Hermite segment from (0, y0) to (h, y1) with end tangents m0 and m1, at distance d
    from its start (d outside 0 .. h extrapolates the same cubic). */
inline double evaluateCubicHermite (double y0, double y1, double m0, double m1, double h, double d) noexcept
{
    const double delta = y1 - y0;
    const double hh = h * h;
    return y0 + m0 * d + (3.0 * delta - (2.0 * m0 + m1) * h) * d * d / hh + (m0 + m1 - 2.0 * delta / h) * d * d * d / hh;
}

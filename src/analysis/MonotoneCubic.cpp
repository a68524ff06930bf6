/*
 * Computes the secants first, then averages them into tangents, then limits those tangents segment
 * by segment from left to right.
 */
#include "analysis/MonotoneCubic.h"

#include <cmath>

void computeMonotoneTangents (const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& out)
{
    const size_t n = x.size();
    out.assign (n, 0.0);

    // With a single knot, secants[n - 2] below would index out of range.
    if (n < 2 || y.size() < n)
        return;

    std::vector<double> secants (n);

    for (size_t k = 0; k + 1 < n; ++k)
        secants[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);

    secants[n - 1] = secants[n - 2];

    for (size_t k = 1; k + 1 < n; ++k)
        out[k] = secants[k - 1] * secants[k] < 0.0 ? 0.0 : (secants[k - 1] + secants[k]) * 0.5;

    out[0] = secants[0];
    out[n - 1] = secants[n - 1];

    // Each pass sees the tangents as the previous segment left them.
    for (size_t k = 0; k + 1 < n; ++k)
    {
        // The divisions below need a non-zero secant.
        if (secants[k] == 0.0)
        {
            out[k] = 0.0;
            out[k + 1] = 0.0;
            continue;
        }

        const double a = out[k] / secants[k];
        const double b = out[k + 1] / secants[k];
        const double s = a * a + b * b;

        // With secants 1 and 10, the first segment's tangents 1 and 5.5 give s = 31.25 and t of
        // about 0.54, so they shrink to about 0.54 and 2.95.
        if (s > 9.0)
        {
            const double t = 3.0 / std::sqrt (s);
            out[k] = t * a * secants[k];
            out[k + 1] = t * b * secants[k];
        }
    }
}

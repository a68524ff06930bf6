/*
 * Builds logarithmic frequency axes and turns the bin powers of an FFT into band powers on such an
 * axis. Once a grid is built, integratePowerOverLogBands takes its log positions and step to find
 * the edges of each band, converts them to fractional bin positions and integrates the line
 * through the bins between them.
 */
#include "analysis/FrequencyGrids.h"

#include <algorithm>
#include <cmath>

void LogFrequencyGrid::build (int numPoints)
{
    const size_t n = (size_t) std::max (0, numPoints);
    step = numPoints > 1 ? logSpan / (double) (numPoints - 1) : 0.0;
    frequencies.resize (n);
    logFrequencies.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        // Computed from the index rather than by adding step repeatedly, so rounding errors do not
        // pile up along the axis.
        logFrequencies[i] = lowestLog + (double) i * step;
        frequencies[i] = std::exp (logFrequencies[i]);
    }
}

const LearnGrid& LearnGrid::shared()
{
    static const LearnGrid grid;
    return grid;
}

const DisplayGrid& DisplayGrid::shared()
{
    static const DisplayGrid grid;
    return grid;
}

namespace
{
// The bin powers joined by straight lines, zero beyond the last bin.
struct PiecewiseLinearPower
{
    const double* powers;
    int count;

    double at (int j) const noexcept { return j < count ? powers[j] : 0.0; }

    // x must not be negative: only the upper end is checked, and the caller clamps its band edges
    // to 0 for this reason.
    double at (double x) const noexcept
    {
        const double whole = std::floor (x);
        const int j = (int) whole;
        return at (j) + (x - whole) * (at (j + 1) - at (j));
    }
};
} // namespace

void integratePowerOverLogBands (const double* binPowers,
                                 int numBins,
                                 const LogFrequencyGrid& grid,
                                 double sampleRate,
                                 double* bandPowers) noexcept
{
    const PiecewiseLinearPower line { binPowers, numBins };
    const double binsPerHertz = (double) numBins / (sampleRate * 0.5);
    const double halfStep = grid.getStep() * 0.5;

    for (int i = 0; i < grid.size(); ++i)
    {
        const double a = std::max (0.0, std::exp (grid.getLogFrequency (i) - halfStep) * binsPerHertz);
        // Cutting the upper edge at numBins leaves a band that starts beyond it with a >= b, which
        // the next test turns into 0.
        const double b = std::min ((double) numBins, std::exp (grid.getLogFrequency (i) + halfStep) * binsPerHertz);

        if (! (a < b))
        {
            bandPowers[i] = 0.0;
            continue;
        }

        const double firstWhole = std::ceil (a);
        const double lastWhole = std::floor (b);

        // No whole bin lies in the band, as with a = 2.3 and b = 2.8 (ceil 3, floor 2), so the
        // line has no bend there and one trapezoid is exact.
        if (firstWhole > lastWhole)
        {
            bandPowers[i] = (b - a) * 0.5 * (line.at (a) + line.at (b));
            continue;
        }

        // Edge pieces, then the whole bins between: each inner bin counts fully except the two
        // ends, which count half (trapezoids of width 1).
        double sum = (firstWhole - a) * 0.5 * (line.at (a) + line.at ((int) firstWhole))
                   + (b - lastWhole) * 0.5 * (line.at ((int) lastWhole) + line.at (b));

        const int first = (int) firstWhole;
        const int last = (int) lastWhole;
        // With a = 2.3 and b = 5.6 the edge pieces are 0.7 and 0.6 wide, and this adds half of
        // bins 3 and 5 plus all of bin 4.
        if (last > first)
        {
            double inner = 0.5 * (line.at (first) + line.at (last));
            for (int j = first + 1; j < last; ++j)
                inner += line.at (j);
            sum += inner;
        }

        bandPowers[i] = sum;
    }
}

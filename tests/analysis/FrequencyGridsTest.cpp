/*
 * Checks the two logarithmic frequency grids and the integration of a bin power spectrum over
 * their bands. The expected values come from closed forms: end points and step for the grids, band
 * widths in bins and conservation of total power for the integration. The tests share no state, so
 * they run in any order.
 */
#include "analysis/FrequencyGrids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

TEST (FrequencyGrids, LearnAndDisplayGridsSpanTheSameRange)
{
    const auto& learn = LearnGrid::shared();
    ASSERT_EQ (learn.size(), 63);
    EXPECT_NEAR (learn.getFrequency (0), 8.27, 1e-9);
    EXPECT_NEAR (learn.getFrequency (30), 641.0, 0.01);
    EXPECT_NEAR (learn.getFrequency (62), 66400.0, 1e-6);
    // The step is the natural log of the end ratio over the intervals, not the points: ln(66400 /
    // 8.27) / 62 here, / 399 for the display grid.
    EXPECT_DOUBLE_EQ (learn.getStep(), 0.14501319074885363);

    const auto& display = DisplayGrid::shared();
    ASSERT_EQ (display.size(), 400);
    EXPECT_NEAR (display.getFrequency (0), 8.27, 1e-9);
    EXPECT_NEAR (display.getFrequency (399), 66400.0, 1e-6);
    EXPECT_DOUBLE_EQ (display.getStep(), 0.02253337801110006);

    // Equally spaced on a log axis.
    for (int i = 1; i < display.size(); ++i)
        ASSERT_NEAR (std::log (display.getFrequency (i) / display.getFrequency (i - 1)), display.getStep(), 1e-12);

    // With fewer than two points there is no interval to derive a step from, so only the size is
    // checked.
    EXPECT_EQ (LogFrequencyGrid (0).size(), 0);
    EXPECT_EQ (LogFrequencyGrid (1).size(), 1);
}

TEST (FrequencyGrids, BandIntegrationCountsFractionalBinsAndNothingAboveNyquist)
{
    const double rate = 48000.0;
    const int numBins = 2881; // N = 5760
    const auto& grid = DisplayGrid::shared();
    // Half the rate maps to numBins, not numBins - 1, so each bin is 24000 / 2881, about 8.33 Hz,
    // wide.
    const double binsPerHertz = numBins / (rate / 2);

    // Flat unit power: a band inside the spectrum collects exactly its width in bins.
    std::vector<double> flat ((size_t) numBins, 1.0), bands ((size_t) grid.size());
    integratePowerOverLogBands (flat.data(), numBins, grid, rate, bands.data());
    for (int i = 0; i < grid.size(); ++i)
    {
        const double lo = std::exp (grid.getLogFrequency (i) - grid.getStep() / 2) * binsPerHertz;
        const double hi = std::exp (grid.getLogFrequency (i) + grid.getStep() / 2) * binsPerHertz;
        // Bands that reach into the last bin or straddle the upper end are left unchecked.
        if (hi < numBins - 1)
        {
            ASSERT_NEAR (bands[(size_t) i], hi - lo, 1e-9) << "band " << i;
        }
        if (lo >= numBins)
        {
            ASSERT_EQ (bands[(size_t) i], 0.0) << "band " << i << " lies above half the rate";
        }
    }
    EXPECT_EQ (bands.back(), 0.0);

    // One bin of power: the bands tile the axis, so together they collect exactly that bin.
    for (int bin : { 3, 40, 700, 2000 })
    {
        // At bin 3 a band is only about 0.07 bins wide, so many bands share the spike; at bin 2000
        // one spans about 45 bins.
        std::vector<double> spike ((size_t) numBins, 0.0);
        spike[(size_t) bin] = 1.0;
        integratePowerOverLogBands (spike.data(), numBins, grid, rate, bands.data());
        EXPECT_NEAR (std::accumulate (bands.begin(), bands.end(), 0.0), 1.0, 1e-9) << "bin " << bin;
    }
}

#pragma once

#include <cstddef>
#include <vector>

/** n frequencies equally spaced on a logarithmic axis from 8.27 Hz to 66,400 Hz (12.97 octaves),
    with their natural logarithms and the step between neighbouring logarithms. The same range
    serves every grid, so curves on different grids line up. */
class LogFrequencyGrid
{
public:
    static constexpr double lowestLog = 2.1126345090356;  // ln 8.27 Hz
    static constexpr double logSpan = 8.990817826428925;  // ln (66400 / 8.27)

    LogFrequencyGrid() = default;
    explicit LogFrequencyGrid (int numPoints) { build (numPoints); }

    /** ln f(i) = lowestLog + i * step, step = logSpan / (n - 1). A grid of one point holds 8.27 Hz
        alone; n <= 0 gives an empty grid. */
    void build (int numPoints);

    int size() const noexcept { return (int) frequencies.size(); }
    double getStep() const noexcept { return step; }
    double getFrequency (int i) const noexcept { return frequencies[(size_t) i]; }
    double getLogFrequency (int i) const noexcept { return logFrequencies[(size_t) i]; }
    const std::vector<double>& getFrequencies() const noexcept { return frequencies; }

private:
    std::vector<double> frequencies;
    std::vector<double> logFrequencies;
    double step = 0.0;
};

/** The 63 points (4.78 per octave) on which learned spectra and reference curves are stored. */
class LearnGrid : public LogFrequencyGrid
{
public:
    static constexpr int numPoints = 63;
    LearnGrid() : LogFrequencyGrid (numPoints) {}

    /** One grid for the whole process, built on first use. */
    static const LearnGrid& shared();
};

/** The 400 points (about 1/31 octave) on which the analyser is displayed. */
class DisplayGrid : public LogFrequencyGrid
{
public:
    static constexpr int numPoints = 400;
    DisplayGrid() : LogFrequencyGrid (numPoints) {}

    static const DisplayGrid& shared();
};

/** Sums bin powers into the bands of a grid: band i runs from half a step below grid point i to
    half a step above it. `binPowers` holds `numBins` = N/2 + 1 values for bins 0 .. N/2 of an FFT
    at `sampleRate`; bin positions are numBins per half sample rate. The bins are joined by straight
    lines (zero beyond the last) and the line is integrated over each band, so a band collects
    fractional bins at its edges. The result is a band power (a sum over bins), not a density; a
    band above half the sample rate gets 0. `bandPowers` receives grid.size() values. */
void integratePowerOverLogBands (const double* binPowers,
                                 int numBins,
                                 const LogFrequencyGrid& grid,
                                 double sampleRate,
                                 double* bandPowers) noexcept;

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** "Dual Mono*" runs the left and the right channel through two mono engines whose settings are
    not identical: each band's gain and frequency and the high- and low-pass frequencies pass
    through a pair of calibration curves, one per channel, so the channels deviate from the
    nominal setting and from each other by a small, repeatable amount. The processor's seed picks
    the pair of every set.

    Plain C++: the curves are built once when an instance is made and only read afterwards, so
    evaluation needs no lock and allocates nothing. */

/** Seeds run from 0 to dualMonoSeedRange - 1. */
constexpr int32_t dualMonoSeedRange = 9999999;

/** One calibration curve: cubic Hermite interpolation through (x, y) with the given slopes. */
struct CalibrationSpline
{
    /** One step at 0 with value 0 and slope 0. */
    CalibrationSpline();

    /** The curve through values[k] at steps[k]: each inner slope is the mean of its two secants,
        the end slopes are the end secants (no monotonicity limiting). */
    CalibrationSpline (const std::vector<double>& steps, const double* values);

    /** The curve at u. Below the second step the first segment's cubic, at or beyond the last
        step the last segment's; 0 with fewer than two steps. */
    double evaluate (double u) const noexcept;

    std::vector<double> x;      // the nominal steps, strictly ascending
    std::vector<double> y;      // the curve's value at each step
    std::vector<double> slopes; // its derivative at each step
};

/** The product's eight curve sets, in the order the processor keeps them. */
enum CalibrationSetIndex : int
{
    calibrationLowGain = 0,
    calibrationLowFrequency,
    calibrationMidGain,
    calibrationMidFrequency,
    calibrationHighGain,
    calibrationHighFrequency,
    calibrationHighPassFrequency,
    calibrationLowPassFrequency,
    calibrationSetCount
};

/** The static calibration tables: for each set its step list and its curves (one value per step,
    each curve strictly increasing). Built once, on first use, alive for the whole process. */
struct CalibrationCurves
{
    struct Set
    {
        const std::vector<double>* steps = nullptr;
        std::vector<std::vector<double>> curves;
    };

    static const CalibrationCurves& get();

    std::array<Set, calibrationSetCount> sets;

private:
    CalibrationCurves();
};

using CalibrationSets = std::array<std::vector<CalibrationSpline>, calibrationSetCount>;

/** Resizes out to count curves and builds curve i from steps and curves[i]. */
void buildCalibrationSplines (const std::vector<double>& steps,
                              const std::vector<double>* curves,
                              size_t count,
                              std::vector<CalibrationSpline>& out);

/** The eight sets of the product, built from the static tables. Allocates. */
void buildProductCalibrationSets (CalibrationSets& sets);

/** The curves of the two channels in a set of curveCount curves (at least two): the first is
    seed mod n, the second (seed div n) mod n, or the next one (wrapping) when both are equal, so
    the channels never share a curve. A seed outside 0 ... dualMonoSeedRange - 1 is reduced into it
    first. */
struct CalibrationPair
{
    int first = 0;
    int second = 1;
};

CalibrationPair chooseCalibrationPair (int curveCount, int64_t seed) noexcept;

/** The two channel values of a nominal value in [minimum, maximum] through curves a and b.

    The value is mapped onto a's step axis (linearly, or logarithmically), both curves are
    evaluated there and referred to the mean of the two curves' first and last values.
    Linear domain: each result is its curve's own value rescaled onto [minimum, maximum].
    Logarithmic domain: the results lie symmetrically around the nominal value (their product is
    its square), apart by the two curves' difference. Allocates nothing. */
void evaluateCalibrationPair (double& first,
                              double& second,
                              const CalibrationSpline& a,
                              const CalibrationSpline& b,
                              bool logarithmic,
                              double value,
                              double minimum,
                              double maximum) noexcept;

/** The pair of set chosen by the seed, evaluated (chooseCalibrationPair, then
    evaluateCalibrationPair). A set of fewer than two curves gives the value unchanged twice. */
void evaluateCalibrationSet (double& first,
                             double& second,
                             const std::vector<CalibrationSpline>& set,
                             int64_t seed,
                             bool logarithmic,
                             double value,
                             double minimum,
                             double maximum) noexcept;

/** Any integer reduced into the seed range 0 ... dualMonoSeedRange - 1 (the mathematical
    remainder, so -1 becomes dualMonoSeedRange - 1 and seeds in range stay as they are). */
int32_t reduceDualMonoSeed (int64_t seed) noexcept;
